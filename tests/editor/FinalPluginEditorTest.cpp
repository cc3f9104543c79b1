#include "editor/FinalPluginEditor.h"

#include "engine/EQProcessorTestSupport.h"
#include "OnScreen.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using Orvane::FinalPluginEditor;
using namespace EQProcessorTestSupport;

namespace
{
/** Where a child really lands in its parent: its integer bounds mapped through
    the transform that places it at fractional positions. */
juce::Rectangle<float> placement (const juce::Component& child)
{
    return child.getBounds().toFloat().transformedBy (child.getTransform());
}

struct DesignRect
{
    const char* name;
    std::function<juce::Component&(FinalPluginEditor::Wrapper&)> child;
    float x, y, w, h; // on the 1060 x 600 grid
};

std::vector<DesignRect> designGrid()
{
    using W = FinalPluginEditor::Wrapper;
    return {
        { "logo", [] (W& w) -> juce::Component& { return w.getLogoButton(); }, 25.0f, 19.58f, 77.85f, 77.85f },
        { "title", [] (W& w) -> juce::Component& { return w.getTitleImage(); }, 124.0f, 20.0f, 508.0f, 77.0f },
        { "graph", [] (W& w) -> juce::Component& { return w.getEqGraph(); }, 24.73f, 144.0f, 1010.0f, 266.0f },
        { "preset header", [] (W& w) -> juce::Component& { return w.getPresetHeaderImage(); }, 30.0f, 416.0f, 369.0f, 28.0f },
        { "custom header", [] (W& w) -> juce::Component& { return w.getCustomHeaderImage(); }, 500.93f, 416.0f, 406.0f, 28.0f },
        { "preset switch", [] (W& w) -> juce::Component& { return w.getPresetEqSwitch(); }, 410.48f, 416.61f, 59.04f, 32.0f },
        { "custom switch", [] (W& w) -> juce::Component& { return w.getCustomEqSwitch(); }, 968.93f, 413.5f, 59.04f, 32.0f },
        { "preset area", [] (W& w) -> juce::Component& { return w.getMacroEqArea(); }, 31.72f, 461.61f, 436.0f, 106.0f },
        { "custom area", [] (W& w) -> juce::Component& { return w.getCustomEqArea(); }, 501.0f, 460.41f, 532.0f, 107.0f },
        { "master area", [] (W& w) -> juce::Component& { return w.getMasterControlsArea(); }, 882.69f, 22.58f, 152.35f, 95.0f },
    };
}

/** Sets a bool parameter from a thread of its own, as host automation does. */
void setFromAnotherThread (Orvane::EQProcessor& processor, const juce::String& id, bool on)
{
    std::thread ([&processor, id, on] { setGlobal (processor, id, on ? 1.0f : 0.0f); }).join();
}

struct FinalPluginEditorTest : ::testing::Test
{
    void SetUp() override { processor = makePrepared (2); }

    std::unique_ptr<Orvane::EQProcessor> processor;
};
} // namespace

TEST_F (FinalPluginEditorTest, ProcessorCreatesThisEditor)
{
    ASSERT_TRUE (processor->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    EXPECT_NE (dynamic_cast<FinalPluginEditor*> (editor.get()), nullptr);
}

// A fresh processor opens a 742 x 420 editor: 0.7 of the design size, with
// every child at 0.7 of its design rectangle.
TEST_F (FinalPluginEditorTest, FirstEditorSitsAtSevenTenthsOfTheDesignGrid)
{
    FinalPluginEditor editor (*processor);
    EXPECT_EQ (editor.getWidth(), 742);
    EXPECT_EQ (editor.getHeight(), 420);
    EXPECT_EQ (editor.getWrapper().getBounds(), juce::Rectangle<int> (0, 0, 742, 420));

    for (const auto& d : designGrid())
    {
        SCOPED_TRACE (d.name);
        const auto r = placement (d.child (editor.getWrapper()));
        EXPECT_NEAR (r.getX(), d.x * 0.7f, 0.01f);
        EXPECT_NEAR (r.getY(), d.y * 0.7f, 0.01f);
        EXPECT_NEAR (r.getWidth(), d.w * 0.7f, 0.01f);
        EXPECT_NEAR (r.getHeight(), d.h * 0.7f, 0.01f);
    }

    // The worked example: the preset switch before integer placement.
    const auto preset = placement (editor.getWrapper().getPresetEqSwitch());
    EXPECT_NEAR (preset.getX(), 287.34f, 0.01f);
    EXPECT_NEAR (preset.getY(), 291.63f, 0.01f);
    EXPECT_NEAR (preset.getWidth(), 41.33f, 0.01f);
    EXPECT_NEAR (preset.getHeight(), 22.4f, 0.01f);
}

TEST_F (FinalPluginEditorTest, WindowLimitsAndAspectRatio)
{
    FinalPluginEditor editor (*processor);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 530);
    EXPECT_EQ (constrainer->getMinimumHeight(), 300);
    EXPECT_EQ (constrainer->getMaximumWidth(), 5300);
    EXPECT_EQ (constrainer->getMaximumHeight(), 3000);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1060.0 / 600.0);
    EXPECT_TRUE (editor.isResizable());
}

// The size follows the aspect ratio, is written to the processor, goes into
// the saved state and is where the next editor opens.
TEST_F (FinalPluginEditorTest, ResizedSizeIsKeptForTheNextEditor)
{
    {
        FinalPluginEditor editor (*processor);
        editor.setSize (1000, 600);
        EXPECT_EQ (editor.getWidth(), 1000);
        EXPECT_EQ (editor.getHeight(), 566);
        EXPECT_EQ (editor.getWrapper().getBounds(), juce::Rectangle<int> (0, 0, 1000, 566));
    }

    EXPECT_EQ (processor->editorWidth.load(), 1000);
    EXPECT_EQ (processor->editorHeight.load(), 566);

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    auto restored = std::make_unique<Orvane::EQProcessor>();
    restored->setStateInformation (state.getData(), (int) state.getSize());

    FinalPluginEditor reopened (*restored);
    EXPECT_EQ (reopened.getWidth(), 1000);
    EXPECT_EQ (reopened.getHeight(), 566);
}

TEST_F (FinalPluginEditorTest, WrapperWithNoAreaLeavesChildrenWhereTheyWere)
{
    FinalPluginEditor editor (*processor);
    auto& wrapper = editor.getWrapper();
    const auto before = placement (wrapper.getEqGraph());

    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (0, 300), juce::Point<int> (500, 0) })
    {
        wrapper.setSize (size.x, size.y);
        EXPECT_EQ (placement (wrapper.getEqGraph()), before);
    }
}

// The areas and switches follow the bypass parameters whichever thread
// changes them, once the message loop has run.
TEST_F (FinalPluginEditorTest, BypassParametersDriveAreasAndSwitchLooks)
{
    setGlobal (*processor, "PresetEQBypass", 1.0f); // before the editor opens
    FinalPluginEditor editor (*processor);
    auto& wrapper = editor.getWrapper();

    ASSERT_TRUE (TestHelpers::waitFor ([&] { return ! wrapper.getMacroEqArea().isEnabled(); }));
    EXPECT_TRUE (wrapper.getCustomEqArea().isEnabled());
    EXPECT_FALSE (wrapper.getPresetEqSwitch().masterBypassed);

    setFromAnotherThread (*processor, "PresetEQBypass", false);
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return wrapper.getMacroEqArea().isEnabled(); }));

    setFromAnotherThread (*processor, "CustomEQBypass", true);
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return ! wrapper.getCustomEqArea().isEnabled(); }));
    EXPECT_TRUE (wrapper.getMacroEqArea().isEnabled());

    setFromAnotherThread (*processor, "Bypass", true);
    EXPECT_TRUE (TestHelpers::waitFor ([&] {
        return wrapper.getPresetEqSwitch().masterBypassed && wrapper.getCustomEqSwitch().masterBypassed;
    }));

    setFromAnotherThread (*processor, "Bypass", false);
    EXPECT_TRUE (TestHelpers::waitFor ([&] {
        return ! wrapper.getPresetEqSwitch().masterBypassed && ! wrapper.getCustomEqSwitch().masterBypassed;
    }));
}

// The EQ switches show the opposite of their bypass parameter, both ways.
TEST_F (FinalPluginEditorTest, EqSwitchesAreBoundToTheirBypassParameters)
{
    FinalPluginEditor editor (*processor);
    auto& presetSwitch = editor.getWrapper().getPresetEqSwitch();
    auto& customSwitch = editor.getWrapper().getCustomEqSwitch();
    TestHelpers::pumpMessages (20);

    EXPECT_DOUBLE_EQ (presetSwitch.getValue(), 0.0); // the public value is the parameter's
    EXPECT_DOUBLE_EQ (customSwitch.getValue(), 0.0);

    setGlobal (*processor, "CustomEQBypass", 1.0f);
    TestHelpers::pumpMessages (20);
    EXPECT_DOUBLE_EQ (customSwitch.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (presetSwitch.getValue(), 0.0);
}

namespace
{
juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;

    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                ++count;

    return count;
}
} // namespace

// Images that were hidden while the editor changed size (the preset area's
// disabled backdrop and buttons, the switch's off look) appear at the size
// the editor has when they are shown: the window looks exactly like one that
// opened at that size in that state.
TEST_F (FinalPluginEditorTest, ImagesShownAfterAResizeMatchAnEditorThatOpenedSo)
{
    FinalPluginEditor editor (*processor);
    auto& wrapper = editor.getWrapper();
    TestHelpers::pumpMessages (20);

    editor.setSize (1000, 566);
    const auto enabledLook = snapshotOf (wrapper);

    setGlobal (*processor, "PresetEQBypass", 1.0f);
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return ! wrapper.getMacroEqArea().isEnabled(); }));
    const auto switchedLook = snapshotOf (wrapper);
    EXPECT_GT (differingPixels (enabledLook, switchedLook), 1000);

    auto other = makePrepared (2);
    setGlobal (*other, "PresetEQBypass", 1.0f);
    other->editorWidth = 1000;
    other->editorHeight = 566;
    FinalPluginEditor opened (*other);
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return ! opened.getWrapper().getMacroEqArea().isEnabled(); }));

    EXPECT_EQ (differingPixels (switchedLook, snapshotOf (opened.getWrapper())), 0);
}

// A real window on a 1280 x 720 screen (the on-screen lane's only display).
TEST (FinalPluginEditorOnScreen, KeepsTheWindowOnASmallScreen)
{
    TONVEIL_REQUIRE_SCREEN();

    auto processor = makePrepared (2);
    FinalPluginEditor editor (*processor);
    editor.addToDesktop (0);
    editor.setVisible (true);
    TestHelpers::pumpMessages (50);

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    ASSERT_EQ (display->userArea.getWidth(), 1280);
    ASSERT_EQ (display->userArea.getHeight(), 720);

    editor.setSize (1280, 725);
    EXPECT_EQ (editor.getWidth(), 1081);
    EXPECT_EQ (editor.getHeight(), 611);
    EXPECT_EQ (processor->editorWidth.load(), 1081);
    EXPECT_EQ (processor->editorHeight.load(), 611);
    editor.removeFromDesktop();
}

namespace
{
/** Puts a size into the processor the way a host's saved session does: as
    the text of the state document's two attributes. */
void loadStoredSize (Orvane::EQProcessor& processor, const juce::String& width, const juce::String& height)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto xml = juce::parseXML (state.toString());
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("EditorWidth", width);
    xml->setAttribute ("EditorHeight", height);

    const auto text = xml->toString().toStdString();
    processor.setStateInformation (text.data(), (int) text.size());
}
} // namespace

// Whatever size a session stored, the editor opens laid out at the size it
// really has, at its aspect ratio, on the screen, and keeps that size. On a
// 1280 x 720 screen the editor may take at most 1081 x 611 (85 % of the
// height at the ratio); a stored size that fits opens exactly at it.
TEST (FinalPluginEditorOnScreen, OpensFittedWhateverSizeWasStored)
{
    TONVEIL_REQUIRE_SCREEN();

    struct Case
    {
        const char* width;
        const char* height;
        juce::Point<int> expected;
    };

    const Case cases[] = {
        { "300", "170", { 530, 300 } },
        { "500", "283", { 530, 300 } },
        { "742", "420", { 742, 420 } },
        { "6000", "3396", { 1081, 611 } },
        { "1000", "1000", { 1000, 566 } },
        { "2147483647", "99999999999", { 1081, 611 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + c.height);

        auto processor = makePrepared (2);
        loadStoredSize (*processor, c.width, c.height);

        FinalPluginEditor editor (*processor);
        editor.addToDesktop (0);
        editor.setVisible (true);
        TestHelpers::pumpMessages (50);

        const auto size = juce::Point<int> (editor.getWidth(), editor.getHeight());
        EXPECT_EQ (size, c.expected) << size.toString();
        EXPECT_EQ (size.y, (int) ((double) size.x / (1060.0 / 600.0)));

        // The layout fills the window: the wrapper is the editor's size, and
        // the right-most child (the master controls) sits at its place on
        // the design grid scaled to that size, so nothing is cut off.
        auto& wrapper = editor.getWrapper();
        EXPECT_EQ (wrapper.getBounds(), editor.getLocalBounds());
        const auto scale = (float) size.x / 1060.0f;
        const auto master = placement (wrapper.getMasterControlsArea());
        EXPECT_NEAR (master.getRight(), (882.69f + 152.35f) * scale, 0.05f * scale + 0.01f);
        EXPECT_LE (master.getRight(), (float) size.x);

        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editor.getScreenBounds());
        ASSERT_NE (display, nullptr);
        EXPECT_TRUE (display->userArea.contains (editor.getScreenBounds())) << editor.getScreenBounds().toString();

        // The size kept for the next editor is the one on the screen.
        EXPECT_EQ (processor->editorWidth.load(), size.x);
        EXPECT_EQ (processor->editorHeight.load(), size.y);

        editor.removeFromDesktop();
    }
}
