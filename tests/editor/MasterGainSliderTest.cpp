// The output-gain knob: bound to "gain" by itself, following the master
// "Bypass" on the message thread whatever thread changes it, with its ring
// and drawing checked against numbers computed here from its placement rule
// (knob circle centred at (0.512775 w, 0.515 h), as wide as the smaller side)
// and the arc settings the master panel gives it.

#include "KnobTestSupport.h"
#include "TestHelpers.h"

#include "editor/MasterGainSlider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace KnobTestSupport;
using Orvane::MasterGainSlider;

namespace
{
/** The settings the master panel writes into its knob. */
void fitToMasterArtwork (MasterGainSlider& knob)
{
    knob.arcRadius = 0.26481f;
    knob.arcThickness = 0.1f;
    knob.arcStartDegrees = 219.0f;
    knob.arcSweepDegrees = 282.0f;
    knob.textScaleY = 1.04f;
}

struct MasterGeometry
{
    MasterGeometry (double w, double h)
    {
        m = std::min (w, h);
        cx = 0.512775 * w;
        cy = 0.515 * h;
        ringRadius = 0.26481 * m;
    }

    juce::Point<float> pointFor (double value, double radialOffset = 0.0) const
    {
        return pointOnRing (cx, cy, ringRadius + radialOffset, 219.0 + 282.0 * (value + 12.0) / 24.0);
    }

    double m, cx, cy, ringRadius;
};

bool isBypassedLook (MasterGainSlider& knob)
{
    bool self = true, children = true;
    knob.getInterceptsMouseClicks (self, children);
    return ! knob.isEnabled() && ! self && ! children
        && ! knob.getKnobImage().isVisible() && knob.getKnobImageDisabled().isVisible();
}

bool isActiveLook (MasterGainSlider& knob)
{
    bool self = false, children = true;
    knob.getInterceptsMouseClicks (self, children);
    return knob.isEnabled() && self && ! children
        && knob.getKnobImage().isVisible() && ! knob.getKnobImageDisabled().isVisible();
}
} // namespace

TEST (MasterGainSliderTest, BindsItselfToGain)
{
    ParameterHost host;
    host.set ("gain", -7.3f);
    MasterGainSlider knob (host.apvts);

    EXPECT_EQ (knob.getMinimum(), -12.0);
    EXPECT_EQ (knob.getMaximum(), 12.0);
    EXPECT_NEAR (knob.getInterval(), 0.1, 1e-6);
    EXPECT_NEAR (knob.getValue(), -7.3, 1e-5);
    EXPECT_EQ (knob.getDoubleClickReturnValue(), 0.0);

    fitToMasterArtwork (knob);
    knob.setSize (87, 87);
    click (knob, MasterGeometry (87, 87).pointFor (5.0, 2.0));
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return std::abs (host.value ("gain") - 5.0f) < 1e-4f; }));
}

TEST (MasterGainSliderTest, RingHas241PointsAroundItsOwnCircle)
{
    for (auto size : { juce::Point<int> (87, 87), juce::Point<int> (131, 87), juce::Point<int> (87, 140) })
    {
        ParameterHost host;
        MasterGainSlider knob (host.apvts);
        fitToMasterArtwork (knob);
        knob.setSize (size.x, size.y);
        const MasterGeometry geometry (size.x, size.y);

        const auto& points = knob.getSnapPoints();
        ASSERT_EQ (points.size(), 241u);

        for (size_t k = 0; k < points.size(); ++k)
        {
            const auto value = -12.0 + 0.1 * (double) k;
            const auto expected = geometry.pointFor (value);
            SCOPED_TRACE (k);
            EXPECT_FLOAT_EQ (points[k].value, (float) value);
            EXPECT_NEAR (points[k].x, expected.x, 1e-3);
            EXPECT_NEAR (points[k].y, expected.y, 1e-3);
        }

        const auto bounds = knob.getKnobBounds();
        EXPECT_NEAR (bounds.getCentreX(), geometry.cx, 1e-4);
        EXPECT_NEAR (bounds.getCentreY(), geometry.cy, 1e-4);
        EXPECT_NEAR (bounds.getWidth(), geometry.m, 1e-4);
    }
}

TEST (MasterGainSliderTest, ClickStraightAboveTheCentreIsExactlyZero)
{
    ParameterHost host;
    MasterGainSlider knob (host.apvts);
    fitToMasterArtwork (knob);
    knob.setSize (200, 200);
    knob.setValue (-4.0);
    const MasterGeometry geometry (200, 200);

    click (knob, { (float) geometry.cx, (float) (geometry.cy - geometry.ringRadius) });
    EXPECT_EQ (knob.getValue(), 0.0);

    // And either side of 12 o'clock, the neighbours.
    click (knob, geometry.pointFor (0.1));
    EXPECT_NEAR (knob.getValue(), 0.1, 1e-5);
    click (knob, geometry.pointFor (-0.1));
    EXPECT_NEAR (knob.getValue(), -0.1, 1e-5);
}

TEST (MasterGainSliderTest, StartsDisabledWhenBypassIsOn)
{
    for (bool bypassed : { false, true })
    {
        ParameterHost host;
        host.set ("Bypass", bypassed ? 1.0f : 0.0f);
        MasterGainSlider knob (host.apvts);

        // Applied in the constructor, without the message loop.
        EXPECT_TRUE (bypassed ? isBypassedLook (knob) : isActiveLook (knob));
    }
}

TEST (MasterGainSliderTest, FollowsBypassOnTheMessageThread)
{
    ParameterHost host;
    juce::Component parent;
    parent.setSize (200, 200);
    parent.setVisible (true);
    MasterGainSlider knob (host.apvts);
    parent.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 150, 150);
    ASSERT_TRUE (isActiveLook (knob));
    const auto centre = juce::Point<int> (75, 75);
    EXPECT_EQ (parent.getComponentAt (centre), &knob);

    // From the message thread the change is posted, not applied at once.
    host.set ("Bypass", 1.0f);
    EXPECT_TRUE (isActiveLook (knob));
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return isBypassedLook (knob); }));
    EXPECT_NE (parent.getComponentAt (centre), &knob); // clicks are refused

    // From another thread (a host's), likewise.
    std::thread hostThread ([&] { host.set ("Bypass", 0.0f); });
    hostThread.join();
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return isActiveLook (knob); }));
    EXPECT_EQ (parent.getComponentAt (centre), &knob);

    // Other parameters leave it alone.
    host.set ("PresetEQBypass", 1.0f);
    host.set ("gain", 3.0f);
    TestHelpers::pumpMessages (50);
    EXPECT_TRUE (isActiveLook (knob));
}

TEST (MasterGainSliderTest, PostedBypassChangeIsHarmlessAfterTheKnobIsGone)
{
    ParameterHost host;
    auto knob = std::make_unique<MasterGainSlider> (host.apvts);
    host.set ("Bypass", 1.0f); // posts to the message thread
    knob.reset();
    TestHelpers::pumpMessages (50);

    // A new knob still takes its state from the parameter.
    MasterGainSlider next (host.apvts);
    EXPECT_TRUE (isBypassedLook (next));
}

TEST (MasterGainSliderTest, BypassFromAnotherThreadWhileKnobsComeAndGo)
{
    // A host thread toggles "Bypass" continuously while the message thread
    // creates, shows and destroys knobs; run under ThreadSanitizer this
    // checks that the listener never touches the knob off the message thread.
    ParameterHost host;
    std::atomic<bool> stop { false };

    std::thread toggler ([&]
    {
        bool on = false;

        while (! stop.load())
        {
            on = ! on;
            host.set ("Bypass", on ? 1.0f : 0.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    juce::Component parent;
    parent.setSize (100, 100);

    for (int i = 0; i < 60; ++i)
    {
        auto knob = std::make_unique<MasterGainSlider> (host.apvts);
        parent.addAndMakeVisible (*knob);
        knob->setBounds (0, 0, 87, 87);
        TestHelpers::pumpMessages (2);
        (void) snapshot (*knob);
        knob.reset();
        TestHelpers::pumpMessages (1);
    }

    stop = true;
    toggler.join();

    host.set ("Bypass", 1.0f);
    MasterGainSlider knob (host.apvts);
    std::thread last ([&] { host.set ("Bypass", 0.0f); });
    last.join();
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return isActiveLook (knob); }));
}

TEST (MasterGainSliderTest, WithoutGainKeepsTheSlidersOwnRange)
{
    InertProcessor processor;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::unique_ptr<juce::RangedAudioParameter> (Orvane::ParamHelpers::createBoolParam ("Bypass", "Bypass")));
    juce::AudioProcessorValueTreeState apvts (processor, nullptr, "GlobalParameters", std::move (layout));

    MasterGainSlider knob (apvts);
    knob.setSize (87, 87);
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 10.0);
    EXPECT_TRUE (isActiveLook (knob));
}

namespace
{
/** Bounds of the master knob's value text at w x h, fitted as the panel
    fits it (text box centred in the largest centred square, y scaled by
    1.04). */
juce::Rectangle<float> masterTextArea (double w, double h)
{
    const auto m = std::min (w, h);
    const auto tw = 0.42 * m, th = 0.15 * m;
    return { (float) ((m - tw) * 0.5 + (w * 0.5 - m * 0.5)), (float) (((m - th) * 0.5 + (h * 0.5 - m * 0.5)) * 1.04),
             (float) tw, (float) th };
}

} // namespace

TEST (MasterGainSliderTest, DrawsInGreyOverTheDisabledArtworkWhileBypassed)
{
    struct Case { bool bypassed; juce::uint32 arc, text, face; } cases[] = {
        { false, 0xff353535, 0xff000000, 0xffdfff1b },
        { true, 0xffd6d6d6, 0xff989898, 0xffececec },
    };

    for (const auto& c : cases)
    {
        ParameterHost host;
        host.set ("Bypass", c.bypassed ? 1.0f : 0.0f);
        host.set ("gain", 6.0f);
        MasterGainSlider knob (host.apvts);
        fitToMasterArtwork (knob);
        knob.setSize (261, 261);
        const MasterGeometry geometry (261, 261);
        const auto image = snapshot (knob);

        SCOPED_TRACE (c.bypassed ? "bypassed" : "active");

        for (double v : { -12.0, -6.0, 0.0, 5.9 })
            EXPECT_EQ (pixelAt (image, geometry.pointFor (v)).getARGB(), c.arc) << v;

        // Past the value's end: the knob face of the state's artwork.
        EXPECT_EQ (pixelAt (image, geometry.pointFor (9.5)).getARGB(), c.face);

        EXPECT_GT (countPixels (image, masterTextArea (261, 261), c.text), 20);
    }
}

TEST (MasterGainSliderTest, ArcAppearsFromOnePercentOfTheRange)
{
    struct Case { float value; bool arc; } cases[] = { { -12.0f, false }, { -11.8f, false }, { -11.7f, true } };

    for (const auto& c : cases)
    {
        ParameterHost host;
        host.set ("gain", c.value);
        MasterGainSlider knob (host.apvts);
        fitToMasterArtwork (knob);
        knob.setSize (261, 261);
        const auto image = snapshot (knob);

        SCOPED_TRACE (c.value);
        const auto start = pixelAt (image, MasterGeometry (261, 261).pointFor (-12.0)).getARGB();
        EXPECT_EQ (start == 0xff353535u, c.arc);
    }
}
