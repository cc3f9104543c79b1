#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

/** Tests that need a real window and real mouse input live in suites whose
    names end in "OnScreen". ctest runs them in their own lane under Xvfb
    (see tests/CMakeLists.txt); run anywhere else they skip. */
#define TONVEIL_REQUIRE_SCREEN()                                                      \
    if (std::getenv ("TONVEIL_ON_SCREEN") == nullptr)                                 \
        GTEST_SKIP() << "needs a screen: runs in ctest's OnScreen lane under Xvfb"

namespace OnScreen
{
/** Sends one mouse event to a component that is on the desktop, through its
    peer, exactly as the window system's events arrive. Positions are in the
    component's own coordinates. Call on the message thread. */
inline void sendMouse (juce::Component& component, juce::Point<float> position,
                       juce::ModifierKeys buttons)
{
    auto* peer = component.getPeer();
    jassert (peer != nullptr);

    if (peer == nullptr)
        return;

    const auto inPeer = peer->getComponent().getLocalPoint (&component, position);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, buttons,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

/** Press at `from`, move in `steps` even steps to `to`, release there. */
inline void drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to, int steps = 8)
{
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    sendMouse (component, from, {});
    sendMouse (component, from, left);

    for (int i = 1; i <= steps; ++i)
        sendMouse (component, from + (to - from) * ((float) i / (float) steps), left);

    sendMouse (component, to, {});
}

/** Press and release at one point. */
inline void click (juce::Component& component, juce::Point<float> at)
{
    drag (component, at, at, 0);
}
} // namespace OnScreen
