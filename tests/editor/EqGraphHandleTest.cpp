// Orvane::EqGraphHandle and its look-and-feel: the dot, its colours, the hit
// test on the dot's circle and the slider settings the drag relies on.

#include "editor/EqGraphHandle.h"

#include <gtest/gtest.h>

namespace
{
// Tests an EQ graph handle, a slider whose look-and-feel draws only a dot placed by curveYNorm,
// not by the slider's value. Two helpers render a handle into a transparent image and compare
// exact pixel colours. The tests cover the drag settings, the look-and-feel's colours and dot
// geometry, a circular hit test whose boundary counts as inside, and the dot's colour under the
// enabled, parent-enabled and masterBypassed states. They also cover painting beyond the handle's
// bounds and a resize cursor that shows only while the handle is enabled.
juce::Image renderHandle (Orvane::EqGraphHandle& handle, int imageWidth, int imageHeight)
{
    // Clearing the image to transparent makes every pixel the paint leaves alone read as
    // 0x00000000, the value the tests expect around the dot.
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
    juce::Graphics g (image);
    handle.paintEntireComponent (g, true);
    return image;
}

void expectColour (const juce::Image& image, int x, int y, juce::uint32 argb)
{
    // Exact ARGB comparison with no tolerance; the streamed coordinates name the failing pixel.
    EXPECT_EQ (image.getPixelAt (x, y).getARGB(), argb) << "at " << x << ", " << y;
}
} // namespace

TEST (EqGraphHandle, SliderSettingsGiveARelativeDragOf160PixelsOverTheRange)
{
    Orvane::EqGraphHandle handle;

    EXPECT_EQ (handle.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (handle.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (handle.getSliderSnapsToMousePosition());
    // A vertical, non-snapping slider with this sensitivity sweeps the whole -6 to 6 range in a
    // 160-pixel drag, 0.075 per pixel, snapped to steps of 0.1.
    EXPECT_EQ (handle.getMouseDragSensitivity(), 160);
    EXPECT_DOUBLE_EQ (handle.getMinimum(), -6.0);
    EXPECT_DOUBLE_EQ (handle.getMaximum(), 6.0);
    EXPECT_DOUBLE_EQ (handle.getInterval(), 0.1);
    EXPECT_DOUBLE_EQ (handle.getValue(), 0.0);
    EXPECT_FALSE (handle.isOpaque());
    // Unclipped painting lets the dot reach past the handle's own bounds, which
    // DotOutsideTheBoundsIsStillDrawn relies on.
    EXPECT_TRUE (handle.isPaintingUnclipped());
    EXPECT_FLOAT_EQ (handle.curveYNorm, 0.0f);
    EXPECT_FALSE (handle.masterBypassed);
}

TEST (EqGraphHandle, LookAndFeelHoldsTheDotColours)
{
    Orvane::EqGraphHandle handle;
    auto& lf = handle.getLookAndFeel();

    // The handle carries its own look-and-feel, so the colours below are read from that class.
    EXPECT_NE (dynamic_cast<Orvane::EqGraphHandleLookAndFeel*> (&lf), nullptr);
    EXPECT_EQ (Orvane::EqGraphHandleLookAndFeel::inactiveThumbColourId, 0x1001301);
    EXPECT_EQ (lf.findColour (juce::Slider::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (lf.findColour (juce::Slider::trackColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (lf.findColour (juce::Slider::thumbColourId).getARGB(), 0xffdfff1bu);
    EXPECT_EQ (lf.findColour (Orvane::EqGraphHandleLookAndFeel::inactiveThumbColourId).getARGB(), 0xff929292u);
}

TEST (EqGraphHandle, DotBoundsFollowTheCurvePositionOnlyForHandles)
{
    Orvane::EqGraphHandle handle;
    handle.setBounds (0, 0, 16, 200);
    handle.curveYNorm = 0.25f;

    // The centre's y is the height times curveYNorm: 200 * 0.25 = 50, so a 16-pixel dot spans y 42
    // to 58.
    EXPECT_EQ (Orvane::EqGraphHandleLookAndFeel::getDotBounds (handle, 16.0f), juce::Rectangle<float> (0.0f, 42.0f, 16.0f, 16.0f));

    // Beyond the plot the dot leaves the handle's bounds.
    handle.curveYNorm = -0.1f;
    // -0.1 * 200 = -20 and 1.2 * 200 = 240: curveYNorm is not clamped to 0..1.
    EXPECT_FLOAT_EQ (Orvane::EqGraphHandleLookAndFeel::getDotBounds (handle, 16.0f).getCentreY(), -20.0f);
    handle.curveYNorm = 1.2f;
    EXPECT_FLOAT_EQ (Orvane::EqGraphHandleLookAndFeel::getDotBounds (handle, 16.0f).getCentreY(), 240.0f);

    juce::Slider other;
    other.setBounds (0, 0, 16, 200);
    // A plain slider has no curveYNorm, and its dot is centred on y 0, so a 10-pixel dot spans y
    // -5 to 5.
    EXPECT_EQ (Orvane::EqGraphHandleLookAndFeel::getDotBounds (other, 10.0f), juce::Rectangle<float> (0.0f, -5.0f, 10.0f, 10.0f));
}

TEST (EqGraphHandle, HitTestTakesTheDotsCircleBoundaryAsInside)
{
    Orvane::EqGraphHandle handle;
    handle.setBounds (0, 0, 10, 200);
    handle.curveYNorm = 0.5f; // centre (5, 100), radius 5

    struct Case
    {
        int x, y;
        bool inside;
    };

    // Points exactly one radius away count as inside; (9, 104) lies sqrt(32), about 5.66, from the
    // centre and is out.
    const Case cases[] = {
        { 5, 100, true },  // centre
        { 10, 100, true }, // on the circle, right
        { 0, 100, true },  // on the circle, left
        { 5, 95, true },   // on the circle, top
        { 5, 105, true },  // on the circle, bottom
        { 8, 104, true },  // on the circle, 3-4-5
        { 2, 96, true },   // on the circle, 3-4-5
        { 9, 104, false }, // just outside
        { 5, 106, false },
        { 5, 94, false },
        { 5, 10, false },  // in the column, far from the dot
        { 5, 0, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (handle.hitTest (c.x, c.y), c.inside) << c.x << ", " << c.y;
}

TEST (EqGraphHandle, DotOnTheTopEdgeBeforeItIsPositioned)
{
    Orvane::EqGraphHandle handle;
    handle.setBounds (0, 0, 10, 200);

    // curveYNorm starts at 0, so the centre is (5, 0): a point 4 px below it is inside, one 6 px
    // below is not.
    EXPECT_TRUE (handle.hitTest (5, 0));
    EXPECT_TRUE (handle.hitTest (5, 4));
    EXPECT_FALSE (handle.hitTest (5, 6));
}

TEST (EqGraphHandle, DrawsOnlyTheDotInItsStateColour)
{
    juce::Component parent;
    parent.setBounds (0, 0, 20, 100);
    Orvane::EqGraphHandle handle;
    parent.addAndMakeVisible (handle);
    handle.setBounds (0, 0, 20, 100);
    handle.curveYNorm = 0.5f;
    handle.setValue (6.0); // the slider's value must not move the dot

    // The slider's own colour overrides are not the dot's.
    handle.setColour (juce::Slider::thumbColourId, juce::Colours::red);

    struct Case
    {
        const char* name;
        bool enabled, parentEnabled, masterBypassed;
        juce::uint32 dot;
    };

    // Each case sets all three flags, so nothing left by one case carries into the next.
    const Case cases[] = {
        { "active", true, true, false, 0xffdfff1b },
        { "master bypassed", true, true, true, 0xff929292 },
        { "disabled", false, true, false, 0xff929292 },
        { "parent disabled", true, false, false, 0xff929292 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        handle.setEnabled (c.enabled);
        parent.setEnabled (c.parentEnabled);
        handle.masterBypassed = c.masterBypassed;

        const auto image = renderHandle (handle, 20, 100);
        // With the centre at (10, 50), the points (10, 42) and (3, 50) lie 8 and 7 px from it,
        // inside the dot.
        expectColour (image, 10, 50, c.dot);
        expectColour (image, 10, 42, c.dot);
        expectColour (image, 3, 50, c.dot);
        // No track, no thumb at the value's end, nothing beside the dot.
        expectColour (image, 10, 5, 0x00000000);
        expectColour (image, 10, 95, 0x00000000);
        // (0, 40) lies about 14 px from the centre, inside the handle but outside the dot.
        expectColour (image, 0, 40, 0x00000000);
    }
}

TEST (EqGraphHandle, DotOutsideTheBoundsIsStillDrawn)
{
    juce::Component parent;
    parent.setBounds (0, 0, 20, 140);
    Orvane::EqGraphHandle handle;
    parent.addAndMakeVisible (handle);
    handle.setBounds (0, 20, 20, 100);
    handle.curveYNorm = -0.1f; // centre 10 px above the handle

    juce::Image image (juce::Image::ARGB, 20, 140, true);
    {
        juce::Graphics g (image);
        // The parent is painted so that the part of the dot above the handle's top edge, at parent
        // y 20, can show.
        parent.paintEntireComponent (g, true);
    }

    // The centre lies at parent y 20 + (-0.1 * 100) = 10, and y 12 is 2 px below it, inside the
    // dot.
    EXPECT_EQ (image.getPixelAt (10, 12).getARGB(), 0xffdfff1bu);
}

TEST (EqGraphHandle, ResizeCursorOnlyWhileEnabled)
{
    juce::Component parent;
    parent.setBounds (0, 0, 20, 100);
    Orvane::EqGraphHandle handle;
    parent.addAndMakeVisible (handle);
    handle.setBounds (0, 0, 20, 100);

    auto event = [&handle]
    {
        // A synthetic event on the main mouse source, with the handle as both its event and
        // originating component and all positions and pressures zero.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &handle, &handle, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    };

    handle.mouseEnter (event());
    EXPECT_TRUE (handle.getMouseCursor() == juce::MouseCursor::UpDownResizeCursor);
    handle.mouseExit (event());
    EXPECT_TRUE (handle.getMouseCursor() == juce::MouseCursor::NormalCursor);

    // Master-bypassed but enabled: still draggable, so still the resize cursor.
    handle.masterBypassed = true;
    handle.mouseEnter (event());
    EXPECT_TRUE (handle.getMouseCursor() == juce::MouseCursor::UpDownResizeCursor);
    handle.mouseExit (event());

    // Disabled through its parent: entering leaves the cursor alone.
    parent.setEnabled (false);
    // A distinct cursor is set first, so the next check can tell that mouseEnter left it
    // untouched.
    handle.setMouseCursor (juce::MouseCursor::CrosshairCursor);
    handle.mouseEnter (event());
    EXPECT_TRUE (handle.getMouseCursor() == juce::MouseCursor::CrosshairCursor);
    handle.mouseExit (event());
    // Leaving restores the normal cursor even while the handle is disabled.
    EXPECT_TRUE (handle.getMouseCursor() == juce::MouseCursor::NormalCursor);
}
