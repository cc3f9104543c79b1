/*
 * Places and fills the handle's dot. Drawing and the handle's hit test use the same bounds, so the
 * dot that is drawn is the area that can be pressed.
 */
#include "EqGraphHandleLookAndFeel.h"

#include "EqGraphHandle.h"

namespace Orvane
{
juce::Rectangle<float> EqGraphHandleLookAndFeel::getDotBounds (const juce::Slider& slider, float size)
{
    float centreY = 0.0f;

    if (auto* handle = dynamic_cast<const EqGraphHandle*> (&slider))
        centreY = (float) slider.getHeight() * handle->curveYNorm;

    // For example, height 100, curveYNorm 0.4 and size 12 give a dot from y 34 to 46.
    return { 0.0f, centreY - size * 0.5f, size, size };
}

void EqGraphHandleLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int, int width, int,
                                                 float, float, float,
                                                 juce::Slider::SliderStyle, juce::Slider& slider)
{
    auto dot = getDotBounds (slider, (float) width);
    // The bounds start at x 0, so drawing moves them to the x the framework passes.
    dot.setX ((float) x);

    auto* handle = dynamic_cast<const EqGraphHandle*> (&slider);
    // The master bypass only greys the dot; a disabled slider greys it as well.
    const bool inactive = (handle != nullptr && handle->masterBypassed) || ! slider.isEnabled();

    // The look-and-feel's own table, so that colours set on the slider
    // itself never change the dot.
    g.setColour (findColour (inactive ? inactiveThumbColourId : juce::Slider::thumbColourId));
    g.fillEllipse (dot);
}
} // namespace Orvane
