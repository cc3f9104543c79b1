// Real mouse input on the knobs (their drag only counts while a button is
// really held): 0.1 value units per pixel upwards, held at the range ends,
// no snapping on release; the output knob refuses the mouse while bypassed.

#include "KnobTestSupport.h"
#include "OnScreen.h"
#include "TestHelpers.h"

#include "BinaryData.h"
#include "editor/GainSlider.h"
#include "editor/MasterGainSlider.h"

#include <gtest/gtest.h>

using namespace KnobTestSupport;

namespace
{
/** A window holding one knob at (20, 20), on the desktop. */
template <typename Knob>
struct KnobWindow
{
    // Forwards the arguments to the knob's constructor, lays the knob out with a 20-pixel margin
    // inside the window, puts the window on the desktop and pumps messages so it is showing before
    // any mouse input is sent.
    template <typename... Args>
    explicit KnobWindow (int w, int h, Args&&... args) : knob (std::forward<Args> (args)...)
    {
        // The 40 extra pixels are the 20-pixel margin on each side, so a knob of 100 by 108 gets a
        // window of 140 by 148.
        window.setBounds (100, 60, w + 40, h + 40);
        window.addAndMakeVisible (knob);
        knob.setBounds (20, 20, w, h);
        window.addToDesktop (0);
        window.setVisible (true);
        TestHelpers::pumpMessages (50);
    }

    // The window leaves the desktop here; the knob, declared after it, is destroyed before it.
    ~KnobWindow() { window.removeFromDesktop(); }

    // The press point for every drag, in the knob's own coordinates.
    juce::Point<float> centre() const { return knob.getKnobBounds().getCentre(); }

    juce::Component window;
    Knob knob;
};

// Held for presses and drags; an empty ModifierKeys stands for a plain move or a release.
const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
} // namespace

TEST (GainSliderOnScreen, DragChangesTheValueByATenthPerPixelWithinTheRange)
{
    TONVEIL_REQUIRE_SCREEN();

    // Only the vertical part of a move counts, 0.1 per pixel upwards: starting at -1 and moving
    // (-30, -12) gives -1 + 1.2 = 0.2, -200 pixels would give 20 but is held at 6, and -2.34
    // pixels gives 0.234, which rounds to 0.2.
    struct Case { float start; juce::Point<float> move; float expected; } cases[] = {
        { 0.0f, { 0.0f, -10.0f }, 1.0f },
        { 0.0f, { 0.0f, -35.0f }, 3.5f },
        { 0.0f, { 0.0f, 23.0f }, -2.3f },
        { 2.0f, { 0.0f, -5.0f }, 2.5f },
        { 0.0f, { 0.0f, -200.0f }, 6.0f },  // held at the top
        { 0.0f, { 0.0f, 200.0f }, -6.0f },  // held at the bottom
        { 0.0f, { 40.0f, 0.0f }, 0.0f },    // sideways: no change, and the release does not snap
        { -1.0f, { -30.0f, -12.0f }, 0.2f },
        { 0.0f, { 0.0f, -2.34f }, 0.2f },   // rounded to the interval
    };

    for (const auto& c : cases)
    {
        // A fresh host and window for each case, so each drag starts from its own start value.
        ParameterHost host;
        host.set ("Sub", c.start);
        KnobWindow<Orvane::GainSlider> w (100, 108, BinaryData::knobSub_svg, BinaryData::knobSub_svgSize);
        // Binding the knob makes it show the host's start value before the drag.
        juce::AudioProcessorValueTreeState::SliderAttachment attachment (host.apvts, "Sub", w.knob);

        OnScreen::drag (w.knob, w.centre(), w.centre() + c.move);
        TestHelpers::pumpMessages (20);

        SCOPED_TRACE (juce::String (c.start) + " moved " + c.move.toString());
        EXPECT_NEAR (w.knob.getValue(), c.expected, 1e-5);
        // Polls until the host's parameter has followed the knob, within 1e-4.
        EXPECT_TRUE (TestHelpers::waitFor ([&] { return std::abs (host.value ("Sub") - c.expected) < 1e-4f; }));
    }
}

TEST (GainSliderOnScreen, ReleaseAfterADragBackKeepsTheLastDraggedValue)
{
    TONVEIL_REQUIRE_SCREEN();

    ParameterHost host;
    KnobWindow<Orvane::GainSlider> w (100, 108, BinaryData::knobBass_svg, BinaryData::knobBass_svgSize);
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (host.apvts, "Sub", w.knob);

    // Up 30, back down to 12 above the press, released on the ring.
    const auto from = w.centre();
    // A move with no button to the press point comes first; then the press, the drag up 30 (3.0),
    // the drag back to 12 above (1.2) and a release with no button at that point.
    OnScreen::sendMouse (w.knob, from, {});
    OnScreen::sendMouse (w.knob, from, leftButton);
    OnScreen::sendMouse (w.knob, from.translated (0.0f, -30.0f), leftButton);
    EXPECT_NEAR (w.knob.getValue(), 3.0, 1e-5);
    OnScreen::sendMouse (w.knob, from.translated (0.0f, -12.0f), leftButton);
    OnScreen::sendMouse (w.knob, from.translated (0.0f, -12.0f), {});
    TestHelpers::pumpMessages (20);

    EXPECT_NEAR (w.knob.getValue(), 1.2, 1e-5);
}

TEST (GainSliderOnScreen, DoubleClickEndsAtTheDefault)
{
    TONVEIL_REQUIRE_SCREEN();

    ParameterHost host;
    host.set ("Sub", 3.0f);
    KnobWindow<Orvane::GainSlider> w (100, 108, BinaryData::knobMid_svg, BinaryData::knobMid_svgSize);
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (host.apvts, "Sub", w.knob);
    GestureCounter gestures (host.parameter ("Sub"));
    w.knob.resized(); // the ring of the parameter's range, as when bound before the first layout

    const auto onRing = w.knob.getSnapPoints()[100]; // +4.0
    const juce::Point<float> at { onRing.x, onRing.y };
    OnScreen::click (w.knob, at);
    TestHelpers::pumpMessages (5);
    EXPECT_NEAR (w.knob.getValue(), 4.0, 1e-5);
    OnScreen::click (w.knob, at);
    TestHelpers::pumpMessages (20);

    EXPECT_EQ (w.knob.getValue(), 0.0);
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return host.value ("Sub") == 0.0f; }));
    EXPECT_EQ (gestures.begun.load(), 1); // only the double-click is a gesture
    EXPECT_EQ (gestures.ended.load(), 1);
}

TEST (MasterGainSliderOnScreen, DragsOverItsWholeRange)
{
    TONVEIL_REQUIRE_SCREEN();

    // The range is +-12 dB: -100 pixels gives 10, -150 would give 15 and is held at 12, 77 pixels
    // down gives -7.7, and 300 down is held at -12.
    struct Case { float move; float expected; } cases[] = { { -100.0f, 10.0f }, { -150.0f, 12.0f }, { 77.0f, -7.7f }, { 300.0f, -12.0f } };

    for (const auto& c : cases)
    {
        ParameterHost host;
        // This knob is built from the tree itself, with no attachment in the test, and the checks
        // read "gain".
        KnobWindow<Orvane::MasterGainSlider> w (87, 87, host.apvts);
        OnScreen::drag (w.knob, w.centre(), w.centre().translated (0.0f, c.move));
        TestHelpers::pumpMessages (20);

        SCOPED_TRACE (c.move);
        EXPECT_NEAR (w.knob.getValue(), c.expected, 1e-5);
        EXPECT_TRUE (TestHelpers::waitFor ([&] { return std::abs (host.value ("gain") - c.expected) < 1e-4f; }));
    }
}

TEST (MasterGainSliderOnScreen, RefusesTheMouseWhileBypassed)
{
    TONVEIL_REQUIRE_SCREEN();

    ParameterHost host;
    host.set ("gain", 2.0f);
    KnobWindow<Orvane::MasterGainSlider> w (87, 87, host.apvts);

    // Bypass is set as a host would set it, and the knob's enablement follows, so the test waits
    // for it.
    host.set ("Bypass", 1.0f);
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return ! w.knob.isEnabled(); }));

    // Both a click on the ring and a drag are tried while disabled; neither may move gain away
    // from 2.
    const auto onRing = w.knob.getSnapPoints()[20]; // -10.0
    OnScreen::click (w.knob, { onRing.x, onRing.y });
    OnScreen::drag (w.knob, w.centre(), w.centre().translated (0.0f, -50.0f));
    TestHelpers::pumpMessages (50);
    EXPECT_NEAR (host.value ("gain"), 2.0f, 1e-5f);
    EXPECT_NEAR (w.knob.getValue(), 2.0, 1e-5);

    host.set ("Bypass", 0.0f);
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return w.knob.isEnabled(); }));
    // Once enabled, the same click on the ring sets gain to -10; adding 10 must come to within
    // 1e-4 of zero.
    OnScreen::click (w.knob, { onRing.x, onRing.y });
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return std::abs (host.value ("gain") + 10.0f) < 1e-4f; }));
}
