/*
 * Sets up the graph handle as a slider drawn by its own look-and-feel, with relative dragging and
 * a placeholder range, and limits its mouse area to the dot that look-and-feel draws, so presses
 * and cursor follow the curve position rather than the slider's value.
 */
#include "EqGraphHandle.h"

namespace Orvane
{
EqGraphHandle::EqGraphHandle()
    : juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox)
{
    // Track and background are fully transparent, so only the dot's two colours are ever seen.
    lookAndFeel.setColour (juce::Slider::backgroundColourId, juce::Colour (0x00000000));
    lookAndFeel.setColour (juce::Slider::trackColourId, juce::Colour (0x00000000));
    lookAndFeel.setColour (juce::Slider::thumbColourId, juce::Colour (0xffdfff1b));
    lookAndFeel.setColour (EqGraphHandleLookAndFeel::inactiveThumbColourId, juce::Colour (0xff929292));

    setLookAndFeel (&lookAndFeel);

    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (160);

    // The attachment replaces this range, step and value once it binds the handle to its
    // parameter.
    setRange (-6.0, 6.0, 0.1);
    setValue (0.0, juce::sendNotificationAsync);

    setOpaque (false);
    // The dot may stand above or below the handle when the curve leaves the
    // plot, and must still be seen there.
    setPaintingIsUnclipped (true);
}

EqGraphHandle::~EqGraphHandle()
{
    setLookAndFeel (nullptr);
}

void EqGraphHandle::mouseEnter (const juce::MouseEvent&)
{
    if (isEnabled())
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

void EqGraphHandle::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

bool EqGraphHandle::hitTest (int x, int y)
{
    const auto dot = EqGraphHandleLookAndFeel::getDotBounds (*this, (float) getWidth());
    const auto cx = dot.getX() + dot.getWidth() * 0.5f;
    const auto cy = dot.getY() + dot.getHeight() * 0.5f;
    const auto dx = (float) x - cx;
    const auto dy = (float) y - cy;

    // The test compares squared distances: radius squared is width squared over four, so a
    // 20-pixel handle accepts points within 10 pixels of the dot centre.
    return dot.getWidth() * dot.getWidth() * 0.25f >= dx * dx + dy * dy;
}
} // namespace Orvane
