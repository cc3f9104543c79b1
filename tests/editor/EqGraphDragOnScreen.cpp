// Dragging an EQ graph handle with the real mouse: 0.075 dB per pixel in
// 0.1 dB steps, the handle holds its place while the button is down, and
// its dot follows the curve.

#include "EqGraphTestSupport.h"
#include "OnScreen.h"

#include <gtest/gtest.h>

using namespace EqGraphTestSupport;

namespace
{
class EqGraphDragOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settle();
        processor = makeProcessor();
        EQProcessorTestSupport::setGlobal (*processor, "Mid", 0.0f);
        graph = std::make_unique<Orvane::EqGraphComponent> (*processor);
        graph->setBounds (40, 40, designWidth, designHeight);
        graph->addToDesktop (0);
        graph->setVisible (true);
        TestHelpers::pumpMessages (50);
        settle();
    }

    void TearDown() override
    {
        graph.reset();
        processor.reset();
    }

    float mid() const { return EQProcessorTestSupport::global (*processor, "Mid"); }

    juce::Rectangle<float> handleArea (int i) const
    {
        auto* handle = graph->getHandle (i);
        return graph->getLocalArea (handle, handle->getLocalBounds().toFloat());
    }

    std::unique_ptr<Orvane::EQProcessor> processor;
    std::unique_ptr<Orvane::EqGraphComponent> graph;
};
} // namespace

TEST_F (EqGraphDragOnScreen, DragChangesTheMacroAndTheDotFollowsTheCurve)
{
    TONVEIL_REQUIRE_SCREEN();

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto geo = PlotGeometry { designWidth, designHeight };
    const auto start = dotCentreInGraph (*graph, 2);
    const auto boundsAtPress = handleArea (2);

    OnScreen::sendMouse (*graph, start, {});
    OnScreen::sendMouse (*graph, start, left);
    ASSERT_TRUE (graph->getHandle (2)->isMouseButtonDown());

    // 40 pixels up in small steps: 3.0 dB.
    for (int step = 1; step <= 8; ++step)
    {
        OnScreen::sendMouse (*graph, start - juce::Point<float> (0.0f, 5.0f * (float) step), left);
        settle();
    }

    EXPECT_NEAR (mid(), 3.0f, 1.0e-4f);

    // The band moves while the button is held: the handle stays put, but its
    // dot sits on the new curve at the band's new frequency.
    setNodeValue (customNode (*processor), "freq_03", 1000.0f);
    settle();
    EXPECT_EQ (handleArea (2), boundsAtPress);

    const auto heldDot = dotCentreInGraph (*graph, 2);
    const double heard = installedResponseDb (presetNode (*processor), 1000.0, 48000.0)
                       + installedResponseDb (customNode (*processor), 1000.0, 48000.0);
    EXPECT_NEAR (heldDot.y, geo.levelToY (heard), 0.01);
    EXPECT_LT (heldDot.y, start.y);

    // 13 pixels more (0.975 dB) snap to 1.0 dB.
    OnScreen::sendMouse (*graph, start - juce::Point<float> (0.0f, 53.0f), left);
    settle();
    EXPECT_NEAR (mid(), 4.0f, 1.0e-4f);

    OnScreen::sendMouse (*graph, start - juce::Point<float> (0.0f, 53.0f), {});
    settle();
    EXPECT_FALSE (graph->getHandle (2)->isMouseButtonDown());

    // Released: the next update moves the handle to its band.
    setNodeValue (customNode (*processor), "q_03", 1.0f);
    settle();
    EXPECT_NEAR (handleArea (2).getCentreX(), 0.582 * geo.plotW() + geo.x0(), 0.1);
}

TEST_F (EqGraphDragOnScreen, PressesBesideTheDotOrOnADisabledHandleChangeNothing)
{
    TONVEIL_REQUIRE_SCREEN();

    const auto dot = dotCentreInGraph (*graph, 2);

    // In the handle's column, well away from its dot.
    const auto beside = juce::Point<float> (dot.x, dot.y > 120.0f ? dot.y - 60.0f : dot.y + 60.0f);
    OnScreen::drag (*graph, beside, beside - juce::Point<float> (0.0f, 40.0f));
    settle();
    EXPECT_EQ (mid(), 0.0f);

    EQProcessorTestSupport::setGlobal (*processor, "CustomEQBypass", 1.0f);
    settle();
    OnScreen::drag (*graph, dot, dot - juce::Point<float> (0.0f, 40.0f));
    settle();
    EXPECT_EQ (mid(), 0.0f);

    // The master bypass only greys the dot: the handle still drags.
    EQProcessorTestSupport::setGlobal (*processor, "CustomEQBypass", 0.0f);
    EQProcessorTestSupport::setGlobal (*processor, "Bypass", 1.0f);
    settle();
    OnScreen::drag (*graph, dot, dot - juce::Point<float> (0.0f, 40.0f));
    settle();
    EXPECT_NEAR (mid(), 3.0f, 1.0e-4f);
}
