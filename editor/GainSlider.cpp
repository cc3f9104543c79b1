/*
 * Fits the shared gain-knob behaviour to the knob artwork: it sets the default range, stacks the
 * artwork under the overlay, and derives the knob circle from the component size.
 */
#include "GainSlider.h"

#include "svgkit/SetBoundsFloat.h"

namespace Orvane
{
GainSlider::GainSlider (const void* svgData, int svgSize)
    : GainKnobBase (1.04f, 1.07f),
      knobImage (svgData, svgSize)
{
    setWantsKeyboardFocus (true);
    setOpaque (false);
    setInterceptsMouseClicks (true, true);

    setRange (-12.0, 12.0, 0.1);
    setValue (0.0, juce::sendNotificationAsync);

    addAndMakeVisible (knobImage);
    // The artwork ignores the mouse so every press reaches the slider's handlers.
    knobImage.setInterceptsMouseClicks (false, false);
}

GainSlider::~GainSlider() = default;

void GainSlider::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    Tessarine::SVGComponents::setBoundsFloat (knobImage, { 0.0f, 0.0f, w, h });

    // The artwork is 100 x 108 units; the knob circle's centre is at
    // (50, 44.9141) units and its radius 27.5 units of the smaller scale.
    const auto sx = w * 0.01f;
    const auto sy = h * 0.009259259f;
    // Using the smaller scale keeps the circle round: at 100 x 108 pixels both scales are 1, r is
    // 27.5 and knobBounds is (22.5, 17.4141, 55, 55).
    const auto r = std::min (sy, sx) * 27.5f;
    knobBounds = { sx * 50.0f - r, sy * 44.9141f - r, 2.0f * r, 2.0f * r };

    updateSnapPoints();
}

juce::Rectangle<float> GainSlider::getValueTextArea (float w, float h) const
{
    return { (0.2544f * w + 0.069299996f * w) * textScaleX,
             (0.27305555f * h + 0.069299996f * w) * textScaleY,
             0.31f * w,
             0.14814815f * h };
}

float GainSlider::getValueTextHeight (float w) const
{
    return w * 0.12f;
}
} // namespace Orvane
