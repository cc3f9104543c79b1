/*
 * Builds the master panel from SVG artwork and parameter-bound controls, and keeps the save button
 * lit while the processor's current state differs from its stored default. The gain knob binds
 * itself to the parameter tree, while the bypass switch is bound here and only if "Bypass" exists.
 * The timer tick and the click handler both end in timerCallback, so a save shows its result
 * without waiting for the next tick. All layout is proportional to the panel's size.
 */
#include "MasterControlsAreaComponent.h"

#include "BinaryData.h"
#include "engine/EQProcessor.h"
#include "svgkit/SetBoundsFloat.h"

namespace Orvane
{
MasterControlsAreaComponent::MasterControlsAreaComponent (EQProcessor& processorToUse)
    : backdrop (BinaryData::masterBackdrop_svg, BinaryData::masterBackdrop_svgSize),
      masterGainSlider (processorToUse.apvts),
      saveButton ("Save as Default",
                  BinaryData::saveOffUp_svg, BinaryData::saveOffUp_svgSize,
                  BinaryData::saveOffDown_svg, BinaryData::saveOffDown_svgSize,
                  BinaryData::saveOnUp_svg, BinaryData::saveOnUp_svgSize,
                  BinaryData::saveOnDown_svg, BinaryData::saveOnDown_svgSize),
      processor (processorToUse)
{
    setOpaque (false);

    addAndMakeVisible (backdrop);
    addAndMakeVisible (masterGainSlider);
    addAndMakeVisible (bypassToggle);
    addAndMakeVisible (saveButton);

    // The toggle state is the comparison's answer, never the click's.
    saveButton.setClickingTogglesState (false);

    // Fits the value ring and text to the master knob's artwork.
    masterGainSlider.arcRadius = 0.26481f;
    masterGainSlider.arcThickness = 0.1f;
    masterGainSlider.arcStartDegrees = 219.0f;
    masterGainSlider.arcSweepDegrees = 282.0f;
    masterGainSlider.textScaleY = 1.04f;

    // Without a "Bypass" parameter the switch stays unattached and moves no parameter.
    if (processor.apvts.getParameter ("Bypass") != nullptr)
        bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, "Bypass", bypassToggle);

    saveButton.onClick = [this] { onSaveAsDefaultClicked(); };

    // The first comparison runs only after one second; until then the button keeps whatever toggle
    // state it was built with.
    startTimer (1000);
}

MasterControlsAreaComponent::~MasterControlsAreaComponent()
{
    stopTimer();
}

void MasterControlsAreaComponent::onSaveAsDefaultClicked()
{
    processor.saveCurrentStateAsDefault();
    // Asking again straight after the save turns the button off at once instead of on the next
    // tick.
    timerCallback();
}

void MasterControlsAreaComponent::timerCallback()
{
    saveButton.setToggleState (! processor.isCurrentStateDefault(), juce::dontSendNotification);
}

void MasterControlsAreaComponent::enablementChanged()
{
    // Passing isEnabled() as the child flag means a disabled panel's controls get no clicks even
    // while their own enabled flags are set.
    setInterceptsMouseClicks (false, isEnabled());
}

void MasterControlsAreaComponent::resized()
{
    using Tessarine::SVGComponents::setBoundsFloat;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The backdrop fills the panel; every other box is a fraction of the same width and height,
    // e.g. at 400 by 200 the knob box starts at about (172.1, 6.1) and is about 228.7 by 183.4.
    setBoundsFloat (backdrop, { 0.0f, 0.0f, w, h });
    setBoundsFloat (masterGainSlider, { 0.43017259f * w, 0.030657893f * h, 0.57171595f * w, 0.91685188f * h });
    setBoundsFloat (bypassToggle, { 0.067673124f * w, 0.21947369f * h, 0.38752872f * w, 0.33684212f * h });
    setBoundsFloat (saveButton, { 0.067673124f * w, 0.61494738f * h, 0.38726616f * w, 0.2736842f * h });
}
} // namespace Orvane
