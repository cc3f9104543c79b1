// The master panel on a real processor: its layout, the bypass switch and
// output knob bound to their parameters, and "Save as Default" following the
// comparison with the per-user default file (each test process has a home
// of its own).

#include "KnobTestSupport.h"
#include "engine/EQProcessorTestSupport.h"
#include "TestHelpers.h"

#include "editor/MasterControlsAreaComponent.h"
#include "BinaryData.h"
#include "engine/DefaultPresetFile.h"
#include "engine/EQProcessor.h"
#include "svgkit/SetBoundsFloat.h"

#include <gtest/gtest.h>

using namespace KnobTestSupport;
using Orvane::MasterControlsAreaComponent;

TEST (MasterControlsAreaComponentTest, LayoutOnItsDesignGridAndScaled)
{
    // The panel's children on its 152.35 x 95 grid, to two decimals.
    Orvane::EQProcessor processor;

    for (float scale : { 1.0f, 0.7f, 3.0f })
    {
        juce::Component parent;
        parent.setSize (600, 400);
        MasterControlsAreaComponent area (processor);
        parent.addAndMakeVisible (area);
        Tessarine::SVGComponents::setBoundsFloat (area, { 0.0f, 0.0f, 152.35f * scale, 95.0f * scale });

        SCOPED_TRACE (scale);
        const auto tolerance = 0.006f * std::max (1.0f, scale);
        expectNear (areaIn (parent, area.getBackdrop()), juce::Rectangle<float> (0.0f, 0.0f, 152.35f, 95.0f) * scale, tolerance);
        expectNear (areaIn (parent, area.getMasterGainSlider()), juce::Rectangle<float> (65.54f, 2.91f, 87.1f, 87.1f) * scale, tolerance);
        expectNear (areaIn (parent, area.getBypassToggle()), juce::Rectangle<float> (10.31f, 20.85f, 59.04f, 32.0f) * scale, tolerance);
        expectNear (areaIn (parent, area.getSaveButton()), juce::Rectangle<float> (10.31f, 58.42f, 59.0f, 26.0f) * scale, tolerance);
    }
}

TEST (MasterControlsAreaComponentTest, FitsTheKnobsRingToItsArtwork)
{
    Orvane::EQProcessor processor;
    MasterControlsAreaComponent area (processor);
    auto& knob = area.getMasterGainSlider();

    EXPECT_EQ (knob.arcRadius, 0.26481f);
    EXPECT_EQ (knob.arcThickness, 0.1f);
    EXPECT_EQ (knob.arcStartDegrees, 219.0f);
    EXPECT_EQ (knob.arcSweepDegrees, 282.0f);
    EXPECT_EQ (knob.textScaleX, 1.0f);
    EXPECT_EQ (knob.textScaleY, 1.04f);

    // Laid out after the settings, so the ring uses them: 0 dB at 12 o'clock.
    area.setSize (152, 95);
    const auto& points = knob.getSnapPoints();
    ASSERT_EQ (points.size(), 241u);
    EXPECT_NEAR (points[120].x, knob.getKnobBounds().getCentreX(), 1e-3);
    EXPECT_NEAR (points[120].y, knob.getKnobBounds().getCentreY() - 0.26481f * knob.getKnobBounds().getWidth(), 1e-3);
}

TEST (MasterControlsAreaComponentTest, SwitchAndKnobFollowTheirParameters)
{
    Orvane::EQProcessor processor;
    EQProcessorTestSupport::setGlobal (processor, "gain", -3.0f);
    MasterControlsAreaComponent area (processor);
    area.setSize (152, 95);

    auto& toggle = area.getBypassToggle();
    auto& knob = area.getMasterGainSlider();
    EXPECT_EQ (toggle.getPosition(), 1.0);
    EXPECT_NEAR (knob.getValue(), -3.0, 1e-5);

    // A click on the switch bypasses everything; the knob follows.
    click (toggle, { (float) toggle.getWidth() * 0.5f, (float) toggle.getHeight() * 0.5f });
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return EQProcessorTestSupport::global (processor, "Bypass") == 1.0f; }));
    EXPECT_EQ (toggle.getPosition(), 0.0);
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return ! knob.isEnabled(); }));
    EXPECT_TRUE (knob.getKnobImageDisabled().isVisible());

    // The host switches it back.
    EQProcessorTestSupport::setGlobal (processor, "Bypass", 0.0f);
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return toggle.getPosition() == 1.0 && knob.isEnabled(); }));
}

TEST (MasterControlsAreaComponentTest, DisabledPanelStopsItsChildrensClicks)
{
    Orvane::EQProcessor processor;
    juce::Component parent;
    parent.setSize (400, 200);
    parent.setVisible (true);
    MasterControlsAreaComponent area (processor);
    parent.addAndMakeVisible (area);
    area.setBounds (0, 0, 152, 95);

    const juce::Point<int> onSwitch { 35, 35 }, onButton { 35, 70 }, onKnob { 110, 48 };
    EXPECT_EQ (parent.getComponentAt (onSwitch), &area.getBypassToggle());
    EXPECT_EQ (parent.getComponentAt (onButton), &area.getSaveButton());
    EXPECT_EQ (parent.getComponentAt (onKnob), &area.getMasterGainSlider());

    parent.setEnabled (false); // a parent's change reaches the panel
    EXPECT_EQ (parent.getComponentAt (onSwitch), &parent);
    EXPECT_EQ (parent.getComponentAt (onButton), &parent);
    EXPECT_EQ (parent.getComponentAt (onKnob), &parent);

    parent.setEnabled (true);
    EXPECT_EQ (parent.getComponentAt (onSwitch), &area.getBypassToggle());
    EXPECT_EQ (parent.getComponentAt (onButton), &area.getSaveButton());
}

namespace
{
struct SaveButtonTest : ::testing::Test
{
    void SetUp() override
    {
        // Whatever an earlier test in this process left behind: start from
        // a stored default equal to the fresh instance's settings.
        processor = std::make_unique<Orvane::EQProcessor>();
        processor->saveCurrentStateAsDefault();
        ASSERT_TRUE (processor->isCurrentStateDefault());
    }

    bool buttonOn() { return area->getSaveButton().getToggleState(); }

    /** The artwork the button shows once painted, not pressed. */
    const void* shownArtwork()
    {
        auto& button = area->getSaveButton();
        snapshot (button);
        const void* shown = nullptr;
        for (auto* child : button.getChildren())
            if (auto* image = dynamic_cast<Tessarine::SVGComponents::StaticImageComponent*> (child); image != nullptr && image->isVisible())
                shown = image->getSvgData();
        return shown;
    }

    std::unique_ptr<Orvane::EQProcessor> processor;
    std::unique_ptr<MasterControlsAreaComponent> area;
};
} // namespace

TEST_F (SaveButtonTest, ShowsOffUntilTheFirstTickThenTheComparison)
{
    EQProcessorTestSupport::setGlobal (*processor, "Bass", 2.0f);
    ASSERT_FALSE (processor->isCurrentStateDefault());

    area = std::make_unique<MasterControlsAreaComponent> (*processor);
    area->setSize (152, 95);
    EXPECT_FALSE (buttonOn());
    EXPECT_FALSE (area->getSaveButton().getClickingTogglesState());
    EXPECT_EQ (shownArtwork(), BinaryData::saveOffUp_svg);

    EXPECT_TRUE (TestHelpers::waitFor ([&] { return buttonOn(); }, 5000));
    EXPECT_EQ (shownArtwork(), BinaryData::saveOnUp_svg);
}

TEST_F (SaveButtonTest, ClickSavesAndShowsOffAtOnce)
{
    EQProcessorTestSupport::setGlobal (*processor, "Treble", -4.0f);
    area = std::make_unique<MasterControlsAreaComponent> (*processor);
    area->setSize (152, 95);
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return buttonOn(); }, 5000));

    // The click action, run as the button runs it: the state is shown at
    // once, without a tick.
    auto& button = area->getSaveButton();
    ASSERT_TRUE (button.onClick != nullptr);
    button.onClick();

    EXPECT_FALSE (buttonOn());
    EXPECT_TRUE (processor->isCurrentStateDefault());

    // The file holds the saved setting.
    const auto saved = juce::XmlDocument::parse (Orvane::getDefaultPresetFile());
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->toString().contains ("Treble"));
    EXPECT_TRUE (saved->toString().contains ("-4.00"));

    // A click through the button itself when nothing differs saves again
    // and never flips the state.
    auto* before = processor->apvts.getParameter ("Treble");
    before->setValueNotifyingHost (before->convertTo0to1 (-4.0f));
    button.triggerClick();
    TestHelpers::pumpMessages (100);
    EXPECT_FALSE (buttonOn());
    EXPECT_TRUE (processor->isCurrentStateDefault());

    // A click while the settings differ turns the button off, whatever the
    // button's own toggling would do.
    EQProcessorTestSupport::setGlobal (*processor, "Treble", 1.0f);
    button.triggerClick();
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return processor->isCurrentStateDefault(); }));
    EXPECT_FALSE (buttonOn());
}

TEST_F (SaveButtonTest, FollowsKnobChangesAtTheNextTick)
{
    area = std::make_unique<MasterControlsAreaComponent> (*processor);
    TestHelpers::pumpMessages (1200);
    ASSERT_FALSE (buttonOn());

    EQProcessorTestSupport::setGlobal (*processor, "Mid", 1.5f);
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return buttonOn(); }, 5000));

    EQProcessorTestSupport::setGlobal (*processor, "Mid", 0.0f);
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return ! buttonOn(); }, 5000));

    // The output gain and the master bypass are not part of the comparison.
    EQProcessorTestSupport::setGlobal (*processor, "gain", 7.0f);
    EQProcessorTestSupport::setGlobal (*processor, "Bypass", 1.0f);
    TestHelpers::pumpMessages (1500);
    EXPECT_FALSE (buttonOn());
}

TEST_F (SaveButtonTest, FollowsTheDefaultFileChangingOnDisk)
{
    area = std::make_unique<MasterControlsAreaComponent> (*processor);
    TestHelpers::pumpMessages (1200);
    ASSERT_FALSE (buttonOn());

    // Another instance (or the user) replaces the stored default.
    Orvane::EQProcessor other;
    EQProcessorTestSupport::setGlobal (other, "Sub", -5.0f);
    other.saveCurrentStateAsDefault();

    EXPECT_TRUE (TestHelpers::waitFor ([&] { return buttonOn(); }, 10000));
}
