#include "OnScreen.h"
#include "TestHelpers.h"

namespace
{
/** Records what the framework reports during a drag. */
struct DragProbe : juce::Component
{
    void mouseDrag (const juce::MouseEvent& e) override
    {
        buttonDownDuringDrag = buttonDownDuringDrag || isMouseButtonDown();
        lastDrag = e.position;
    }

    bool buttonDownDuringDrag = false;
    juce::Point<float> lastDrag;
};
} // namespace

// Every on-screen test relies on this: injected events are real mouse input.
TEST (HarnessOnScreen, InjectedDragHoldsTheButtonDown)
{
    TONVEIL_REQUIRE_SCREEN();

    DragProbe probe;
    probe.setBounds (100, 100, 200, 200);
    probe.addToDesktop (0);
    probe.setVisible (true);
    TestHelpers::pumpMessages (50);

    OnScreen::drag (probe, { 20.0f, 150.0f }, { 20.0f, 50.0f });
    TestHelpers::pumpMessages (20);

    EXPECT_TRUE (probe.buttonDownDuringDrag);
    EXPECT_NEAR (probe.lastDrag.y, 50.0f, 0.5f);
    EXPECT_FALSE (probe.isMouseButtonDown());
}
