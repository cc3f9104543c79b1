// The bypass switch bound to a real bool parameter through the framework's
// slider attachment: whatever moves the switch (click, drag, wheel, keys),
// the parameter is 1 - position, and a parameter change made elsewhere shows
// as the opposite position.

#include "KnobTestSupport.h"
#include "TestHelpers.h"

#include "editor/EqToggleComponent.h"

#include <gtest/gtest.h>

#include <thread>

using namespace KnobTestSupport;
using Orvane::EqToggleComponent;
using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

namespace
{
// These are the three images the switch can show. The middle one is the on look used while the
// master bypass is set.
enum class Shown { on, onMasterBypassed, off };

/** Exactly the expected image is visible. */
::testing::AssertionResult shows (EqToggleComponent& toggle, Shown expected)
{
    const bool on = toggle.getOnImage()->isVisible();
    const bool onBypassed = toggle.getOnMasterBypassedImage()->isVisible();
    const bool off = toggle.getOffImage()->isVisible();

    // This succeeds only when the one expected image is visible and the other two are hidden. For
    // example, both the on and off images being visible fails.
    if (on == (expected == Shown::on) && onBypassed == (expected == Shown::onMasterBypassed) && off == (expected == Shown::off))
        return ::testing::AssertionSuccess();

    // The failure message lists all three visibility flags, so a wrong mix can be seen at once.
    return ::testing::AssertionFailure() << "visible: on " << on << ", on (master bypassed) " << onBypassed << ", off " << off;
}

/** A 60 x 33 switch bound to "PresetEQBypass". */
struct BoundSwitch
{
    // The parameter is set before the attachment exists, so the attachment's first sync carries
    // this value into the switch. The default 0 means not bypassed, which shows the switch on.
    explicit BoundSwitch (float initialParameter = 0.0f)
    {
        host.set ("PresetEQBypass", initialParameter);
        attachment = std::make_unique<Attachment> (host.apvts, "PresetEQBypass", toggle);
        // A width of 60 makes the click threshold 0.15 x 60 = 9 pixels, which the threshold test
        // relies on.
        toggle.setSize (60, 33);
    }

    float parameter() { return host.value ("PresetEQBypass"); }

    /** The parameter, once the switch's notifications have arrived. */
    bool parameterBecomes (float expected)
    {
        // The attachment hears the switch through notifications that are not delivered at once, so
        // the value is polled instead of read a single time.
        return TestHelpers::waitFor ([&] { return parameter() == expected; });
    }

    // The fields are declared in the order host, toggle, attachment, so they are destroyed in
    // reverse. The attachment goes first, while the switch and the parameter it refers to still
    // exist.
    ParameterHost host;
    EqToggleComponent toggle;
    std::unique_ptr<Attachment> attachment;
};

// This point is near the centre of the 60 x 33 switch. Pressing and releasing on it is a
// zero-distance click.
const juce::Point<float> middle { 30.0f, 16.0f };
} // namespace

TEST (EqToggleComponentTest, StartsOnWithItsThreeImagesBehindAnythingElse)
{
    EqToggleComponent toggle;
    // Position and value are separate quantities: the position is 1 minus the value. An unbound
    // switch therefore reads position 1 and value 0.
    EXPECT_EQ (toggle.getPosition(), 1.0);
    EXPECT_EQ (toggle.getValue(), 0.0);
    ASSERT_NE (toggle.getOnImage(), nullptr);
    ASSERT_NE (toggle.getOnMasterBypassedImage(), nullptr);
    ASSERT_NE (toggle.getOffImage(), nullptr);
    EXPECT_TRUE (shows (toggle, Shown::on));

    // None of the images take mouse clicks, so every press lands on the switch itself.
    for (auto* image : { toggle.getOnImage(), toggle.getOnMasterBypassedImage(), toggle.getOffImage() })
    {
        bool self = true, children = true;
        image->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
        EXPECT_EQ (image->getParentComponent(), &toggle);
    }

    toggle.setSize (60, 33);
    // After a resize, the off image fills the whole switch.
    EXPECT_EQ (toggle.getOffImage()->getBoundsInParent(), juce::Rectangle<int> (0, 0, 60, 33));
}

TEST (EqToggleComponentTest, PositionIsTheParametersOpposite)
{
    // A parameter of 0 gives position 1 and the on image; a parameter of 1 gives position 0 and
    // the off image.
    struct Case { float parameter; double position; Shown shown; } cases[] = {
        { 0.0f, 1.0, Shown::on }, { 1.0f, 0.0, Shown::off },
    };

    for (const auto& c : cases)
    {
        BoundSwitch s (c.parameter);
        SCOPED_TRACE (c.parameter);
        EXPECT_EQ (s.toggle.getPosition(), c.position);
        EXPECT_EQ (s.toggle.getValue(), (double) c.parameter);
        EXPECT_TRUE (shows (s.toggle, c.shown));
        EXPECT_EQ (s.parameter(), c.parameter); // binding wrote nothing back
    }
}

TEST (EqToggleComponentTest, HostChangesShowTheOppositePosition)
{
    BoundSwitch s;

    // The thread is joined before waiting, so the change must still pass to the switch through the
    // message loop, which the poll allows for.
    std::thread host ([&] { s.host.set ("PresetEQBypass", 1.0f); });
    host.join();
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return s.toggle.getPosition() == 0.0; }));
    EXPECT_TRUE (shows (s.toggle, Shown::off));

    s.host.set ("PresetEQBypass", 0.0f); // on the message thread
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return s.toggle.getPosition() == 1.0; }));
    EXPECT_TRUE (shows (s.toggle, Shown::on));
}

TEST (EqToggleComponentTest, MasterBypassedChangesOnlyTheOnLook)
{
    for (float parameter : { 0.0f, 1.0f })
    {
        BoundSwitch s (parameter);
        // masterBypassed is a plain field, so updateImages has to be called before the look
        // changes.
        s.toggle.masterBypassed = true;
        s.toggle.updateImages();
        // The master bypass swaps only the on look; a switch that is off keeps showing off.
        EXPECT_TRUE (shows (s.toggle, parameter == 0.0f ? Shown::onMasterBypassed : Shown::off));

        s.toggle.masterBypassed = false;
        s.toggle.updateImages();
        EXPECT_TRUE (shows (s.toggle, parameter == 0.0f ? Shown::on : Shown::off));
    }
}

TEST (EqToggleComponentTest, ClickFlipsTheParameterBothWays)
{
    BoundSwitch s;
    // This counts gesture begins and ends on the parameter.
    GestureCounter gestures (s.host.parameter ("PresetEQBypass"));

    click (s.toggle, middle);
    // The position changes as soon as the click is handled, but the parameter follows only after
    // notification, so it is waited for.
    EXPECT_EQ (s.toggle.getPosition(), 0.0);
    EXPECT_TRUE (s.parameterBecomes (1.0f));
    EXPECT_TRUE (shows (s.toggle, Shown::off));

    click (s.toggle, middle);
    EXPECT_EQ (s.toggle.getPosition(), 1.0);
    EXPECT_TRUE (s.parameterBecomes (0.0f));
    EXPECT_TRUE (shows (s.toggle, Shown::on));

    // Each click is one complete host gesture, none left open.
    EXPECT_EQ (gestures.begun.load(), 2);
    // Equal begin and end counts mean no gesture was left open.
    EXPECT_EQ (gestures.ended.load(), 2);
}

TEST (EqToggleComponentTest, ClickThresholdIsOnTheRoundedDistance)
{
    // 60 pixels wide: releases nearer than 0.15 x 60 = 9 pixels (after
    // rounding, halves to even) are clicks.
    struct Case { juce::Point<float> offset; bool toggles; } cases[] = {
        { { 8.5f, 0.0f }, true },   // rounds to 8
        { { 8.6f, 0.0f }, false },  // rounds to 9
        { { 0.0f, -8.5f }, true },
        { { 6.0f, 6.0f }, true },   // 8.49
        { { 6.1f, 6.1f }, false },  // 8.63 rounds to 9
        { { 9.0f, 0.0f }, false },
        { { 0.0f, 0.0f }, true },
    };

    for (const auto& c : cases)
    {
        BoundSwitch s;
        // The press is at the middle and the release is moved by the offset. The rounded distance
        // of that offset decides whether it counts as a click.
        pressAndRelease (s.toggle, middle, middle + c.offset);
        SCOPED_TRACE (c.offset.toString());
        EXPECT_EQ (s.toggle.getPosition(), c.toggles ? 0.0 : 1.0);
        // Messages are pumped before reading, so a parameter left unchanged is not simply a change
        // still on its way.
        TestHelpers::pumpMessages (20);
        EXPECT_EQ (s.parameter(), c.toggles ? 1.0f : 0.0f);
    }
}

TEST (EqToggleComponentTest, DisabledOrZeroWidthSwitchNeverTogglesOnClick)
{
    {
        BoundSwitch s;
        s.toggle.setEnabled (false);
        click (s.toggle, middle);
        TestHelpers::pumpMessages (20);
        EXPECT_EQ (s.toggle.getPosition(), 1.0);
        EXPECT_EQ (s.parameter(), 0.0f);
    }
    {
        // Starting at 1 (off) shows that a disabled parent keeps the switch off, as well as
        // keeping it on.
        BoundSwitch s (1.0f);
        juce::Component parent;
        parent.addAndMakeVisible (s.toggle);
        parent.setEnabled (false);
        click (s.toggle, middle);
        TestHelpers::pumpMessages (20);
        EXPECT_EQ (s.toggle.getPosition(), 0.0);
        EXPECT_EQ (s.parameter(), 1.0f);
    }
    {
        BoundSwitch s;
        // At width 0 the threshold is 0.15 x 0 = 0 pixels. Even a zero-distance release is not
        // nearer than that, so nothing toggles.
        s.toggle.setSize (0, 33);
        click (s.toggle, {});
        TestHelpers::pumpMessages (20);
        EXPECT_EQ (s.toggle.getPosition(), 1.0);
        EXPECT_EQ (s.parameter(), 0.0f);
    }
}

TEST (EqToggleComponentTest, DragRightSwitchesOnAndLeftSwitchesOff)
{
    // The framework drags the position: 100 pixels span the whole range.
    struct Case { float startParameter; float dx; float endParameter; } cases[] = {
        { 1.0f, 60.0f, 0.0f },   // off, dragged right: on
        { 1.0f, 40.0f, 1.0f },   // not far enough
        { 0.0f, -60.0f, 1.0f },  // on, dragged left: off
        { 0.0f, 60.0f, 0.0f },   // already at the end
        { 1.0f, -60.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        BoundSwitch s (c.startParameter);
        // At 200 pixels the threshold is 0.15 x 200 = 30 pixels, so a 40-pixel move counts as a
        // drag, not a click.
        s.toggle.setSize (200, 33); // wide enough that a 40-pixel move is no click
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const juce::Point<float> from { 100.0f, 16.0f };

        // The press and each drag carry the left-button modifier. The drag moves in four equal
        // quarters of dx.
        s.toggle.mouseDown (mouseEvent (s.toggle, from, from, left));

        for (int step = 1; step <= 4; ++step)
            s.toggle.mouseDrag (mouseEvent (s.toggle, from.translated (c.dx * (float) step / 4.0f, 0.0f), from, left));

        // The release has no button modifier, since the button is up. From off, 60 pixels (0.6 of
        // the range) ends on, while 40 pixels (0.4) stays off.
        s.toggle.mouseUp (mouseEvent (s.toggle, from.translated (c.dx, 0.0f), from));

        SCOPED_TRACE (juce::String (c.startParameter) + " by " + juce::String (c.dx));
        EXPECT_TRUE (s.parameterBecomes (c.endParameter));
        EXPECT_EQ (s.toggle.getPosition(), 1.0 - c.endParameter);
        EXPECT_TRUE (shows (s.toggle, c.endParameter == 0.0f ? Shown::on : Shown::off));
    }
}

TEST (EqToggleComponentTest, WheelAndArrowKeysMoveThePosition)
{
    // Each case pairs a starting parameter with an action on the switch and the parameter that
    // should result.
    struct Case { const char* name; float startParameter; std::function<void (EqToggleComponent&)> act; float endParameter; };

    const auto wheel = [] (float deltaY)
    {
        return [deltaY] (EqToggleComponent& toggle)
        {
            // All wheel details are zeroed except deltaY, whose sign sets the direction.
            juce::MouseWheelDetails details {};
            details.deltaY = deltaY;
            toggle.mouseWheelMove (mouseEvent (toggle, middle, middle), details);
        };
    };

    const auto key = [] (int code)
    {
        // A key counts only if keyPressed reports it as handled, even when the position is already
        // at its end.
        return [code] (EqToggleComponent& toggle) { EXPECT_TRUE (toggle.keyPressed (juce::KeyPress (code))); };
    };

    // Up, right and wheel up move toward on (parameter 0); down, left and wheel down move toward
    // off. A step past an end stays there.
    const Case cases[] = {
        { "wheel up turns on", 1.0f, wheel (0.5f), 0.0f },
        { "wheel down turns off", 0.0f, wheel (-0.5f), 1.0f },
        { "up key turns on", 1.0f, key (juce::KeyPress::upKey), 0.0f },
        { "right key turns on", 1.0f, key (juce::KeyPress::rightKey), 0.0f },
        { "down key turns off", 0.0f, key (juce::KeyPress::downKey), 1.0f },
        { "left key turns off", 0.0f, key (juce::KeyPress::leftKey), 1.0f },
        { "up key at on stays on", 0.0f, key (juce::KeyPress::upKey), 0.0f },
        { "down key at off stays off", 1.0f, key (juce::KeyPress::downKey), 1.0f },
    };

    for (const auto& c : cases)
    {
        BoundSwitch s (c.startParameter);
        c.act (s.toggle);
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (s.parameterBecomes (c.endParameter));
        EXPECT_EQ (s.toggle.getPosition(), 1.0 - c.endParameter);
    }
}

TEST (EqToggleComponentTest, DoubleClickReturnsTheParameterToItsDefault)
{
    BoundSwitch s (1.0f);
    // A double-click from off sets the parameter back to its default of 0, and the position
    // becomes 1.
    s.toggle.mouseDoubleClick (mouseEvent (s.toggle, middle, middle));
    EXPECT_TRUE (s.parameterBecomes (0.0f));
    EXPECT_EQ (s.toggle.getPosition(), 1.0);
}

TEST (EqToggleComponentTest, AltClickEndsOnWithTheParameterAtItsDefault)
{
    // The framework returns the switch to its default at an Alt press; the
    // release of that press must not flip it away again. From either state
    // the switch ends on, the parameter at 0, in one complete gesture.
    const auto altLeft = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);

    for (float start : { 0.0f, 1.0f })
    {
        BoundSwitch s (start);
        GestureCounter gestures (s.host.parameter ("PresetEQBypass"));

        s.toggle.mouseDown (mouseEvent (s.toggle, middle, middle, altLeft));
        // The release carries only Alt because the button is up. It must not count as a click that
        // flips the switch back.
        s.toggle.mouseUp (mouseEvent (s.toggle, middle, middle, juce::ModifierKeys (juce::ModifierKeys::altModifier)));
        TestHelpers::pumpMessages (20);

        SCOPED_TRACE (start);
        EXPECT_EQ (s.toggle.getPosition(), 1.0);
        EXPECT_EQ (s.parameter(), 0.0f);
        EXPECT_TRUE (shows (s.toggle, Shown::on));
        // Whatever gestures the Alt press opened, each one is closed.
        EXPECT_EQ (gestures.begun.load(), gestures.ended.load());
    }
}

TEST (EqToggleComponentTest, DrawsTheKnobOnTheSideOfItsPosition)
{
    // The artwork's dark knob sits right when on, left when off.
    for (float parameter : { 0.0f, 1.0f })
    {
        BoundSwitch s (parameter);
        // The switch is drawn at twice its normal size, 120 x 66.
        s.toggle.setSize (120, 66);
        const auto image = snapshot (s.toggle);
        // The samples sit at 20 % and 80 % of the width, at mid-height, over the two ends where
        // the knob can sit.
        const auto left = image.getPixelAt (24, 33).getBrightness();
        const auto right = image.getPixelAt (96, 33).getBrightness();

        SCOPED_TRACE (parameter);
        // The darker side must differ by more than 0.3 in brightness. When on (parameter 0), the
        // right side is the dark one.
        if (parameter == 0.0f)
            EXPECT_LT (right + 0.3f, left);
        else
            EXPECT_LT (left + 0.3f, right);
    }
}
