#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Orvane
{
/** Draws an EQ graph handle as nothing but its dot: a circle as wide as the
    handle, centred on the height the graph gives the handle (its curve
    position), never on the slider's value. Message thread only. */
class EqGraphHandleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Colour of the dot while the handle is disabled or the master bypass
        is on. */
    static constexpr int inactiveThumbColourId = juce::Slider::thumbColourId + 1;

    /** The dot of a slider whose dot is size pixels wide: x 0, centred
        vertically on the handle's curve position (on y = 0 for a slider that
        is not an EqGraphHandle). The handle's hit test uses it too. */
    static juce::Rectangle<float> getDotBounds (const juce::Slider& slider, float size);

    /** Fills the dot in the thumb colour, or in the inactive colour when the
        handle is master-bypassed or disabled. Track, background and slider
        position are not drawn. */
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle style, juce::Slider& slider) override;
};
} // namespace Orvane
