/*
 * Wraps GainKnobBase with two artworks and ties its enablement to the master "Bypass" parameter.
 * The constructor attaches to "gain" when present, listens for "Bypass" and applies its current
 * value at once. Later bypass changes arrive on any thread in parameterChanged and reach
 * applyBypassState on the message thread through a posted call holding the safe pointer;
 * setEnabled then leads to enablementChanged, which swaps the artworks. resized places the
 * artworks, works out the knob square and rebuilds the snap points from it.
 */
#include "MasterGainSlider.h"

#include "BinaryData.h"
#include "svgkit/SetBoundsFloat.h"

namespace Orvane
{
namespace
{
    const juce::String bypassParameterId { "Bypass" };
}

MasterGainSlider::MasterGainSlider (juce::AudioProcessorValueTreeState& parametersToUse)
    : GainKnobBase (1.0f, 1.0f),
      knobImage (BinaryData::masterKnob_svg, BinaryData::masterKnob_svgSize),
      knobImageDisabled (BinaryData::masterKnobDisabled_svg, BinaryData::masterKnobDisabled_svgSize),
      parameters (parametersToUse),
      safeThis (this)
{
    // The attachment brings the parameter's range, value and default; a
    // tree without "gain" leaves the slider's own default range.
    if (parameters.getParameter ("gain") != nullptr)
        gainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, "gain", *this);

    setWantsKeyboardFocus (true);
    setOpaque (false);
    setInterceptsMouseClicks (true, true);

    addAndMakeVisible (knobImage);
    addAndMakeVisible (knobImageDisabled);
    // The artworks ignore clicks so every press and drag lands on the slider itself.
    knobImage.setInterceptsMouseClicks (false, false);
    knobImageDisabled.setInterceptsMouseClicks (false, false);

    parameters.addParameterListener (bypassParameterId, this);

    const auto* bypass = parameters.getParameter (bypassParameterId);
    // A tree without "Bypass" counts as bypass off, so the knob starts enabled.
    applyBypassState (bypass != nullptr ? bypass->getValue() : 0.0f);

    // setEnabled only reports a change of its flag, so a knob that starts enabled would never get
    // enablementChanged; the artworks are set here directly.
    updateImages();
}

MasterGainSlider::~MasterGainSlider()
{
    // Removal takes the parameter's listener lock, so a callback running on
    // another thread finishes before the knob's members start to go.
    parameters.removeParameterListener (bypassParameterId, this);
}

void MasterGainSlider::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != bypassParameterId)
        return;

    juce::MessageManager::callAsync ([knob = safeThis, newValue]
    {
        // If the knob is destroyed before the posted call runs, the safe pointer is null and the
        // call does nothing.
        if (auto* target = knob.getComponent())
            target->applyBypassState (newValue);
    });
}

void MasterGainSlider::applyBypassState (float bypassValue)
{
    // 0.5 is the cut-off: a value of 1 disables the knob and 0 enables it.
    const auto enable = bypassValue < 0.5f;
    setEnabled (enable);
    setInterceptsMouseClicks (enable, false);
}

void MasterGainSlider::updateImages()
{
    const auto enabled = isEnabled();
    knobImage.setVisible (enabled);
    knobImageDisabled.setVisible (! enabled);
}

void MasterGainSlider::enablementChanged()
{
    updateImages();
    repaint();
}

void MasterGainSlider::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    Tessarine::SVGComponents::setBoundsFloat (knobImage, { 0.0f, 0.0f, w, h });
    Tessarine::SVGComponents::setBoundsFloat (knobImageDisabled, { 0.0f, 0.0f, w, h });

    const auto m = std::min (h, w);
    // A square of side min(w, h) centred at 51.2775% of the width and 51.5% of the height, e.g. at
    // 200 by 180 it is 180 wide at (12.555, 2.7).
    knobBounds = { 0.512775f * w - m * 0.5f, 0.515f * h - m * 0.5f, m, m };

    // The snap points are built from knobBounds, so they must be rebuilt after it is set.
    updateSnapPoints();
}

juce::Rectangle<float> MasterGainSlider::getValueTextArea (float w, float h) const
{
    // Centred in the largest square centred in the knob, then scaled.
    const auto m = std::min (w, h);
    const auto tw = 0.42f * m;
    const auto th = 0.15f * m;
    // The scale factors move the box but do not resize it, e.g. w = 200, h = 100 and both scales 1
    // give a 42 by 15 box at (79, 42.5).
    return { ((m - tw) * 0.5f + (w * 0.5f - m * 0.5f)) * textScaleX,
             ((m - th) * 0.5f + (h * 0.5f - m * 0.5f)) * textScaleY,
             tw,
             th };
}

float MasterGainSlider::getValueTextHeight (float w) const
{
    // The text height follows the width alone, whatever the height.
    return w * 0.14528549f;
}
} // namespace Orvane
