#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Orvane
{
/** Keeps window-system events that have already been read from the display
    connection from waiting.

    On X11 the framework handles its connection's events only when the
    connection's socket polls readable. Some calls it makes on the message
    thread outside that handler (for finished shared-memory paints before
    every repaint, for the pointer position) read everything the server has
    sent into Xlib's own queue, where poll no longer sees it: an event taken
    that way waits for the next, unrelated traffic from the server, often the
    user's next input. While the editor repaints at every frame (a host
    automating a parameter densely), that happens to pointer moves again and
    again and the editor falls tens to hundreds of milliseconds behind the
    pointer, with the message thread asleep.

    Once per display frame, after the frame's painting, this looks (without
    reading the socket) whether Xlib holds such events and if so runs the
    framework's own handler for the connection, just as a readable socket
    would. Without an X display it does nothing. Message thread only. */
class QueuedWindowEvents final : private juce::AsyncUpdater
{
public:
    /** Watches the frames of the window the component is shown in. The
        component must outlive this object. */
    explicit QueuedWindowEvents (juce::Component& shownComponent);
    ~QueuedWindowEvents() override;

private:
    /** Never blocks and never reads the socket itself. Not from inside a
        paint: the framework's handler may resize or close the window. */
    void handleAsyncUpdate() override;

    juce::VBlankAttachment frameAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueuedWindowEvents)
};
} // namespace Orvane
