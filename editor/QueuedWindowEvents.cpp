// The framework's X11 declarations are only visible to a file that asks for
// them before its first include of the module header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "QueuedWindowEvents.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace Orvane
{
QueuedWindowEvents::QueuedWindowEvents (juce::Component& shownComponent)
    // The frame callback comes just before the window's deferred painting, in
    // the same message. The look has to come after it, so it is posted: the
    // framework runs every queued message in one go, the posted one included,
    // before it polls again.
    : frameAttachment (&shownComponent, [this] { triggerAsyncUpdate(); })
{
}

QueuedWindowEvents::~QueuedWindowEvents()
{
    cancelPendingUpdate();
}

void QueuedWindowEvents::handleAsyncUpdate()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    auto* x11 = juce::X11Symbols::getInstance();

    // QueuedAlready counts Xlib's queue only: no flush, no read, no wait.
    // The framework's handler then takes events while Xlib has any and
    // returns when the queue is empty; it is the one a readable socket runs.
    if (x11->xEventsQueued (display, QueuedAlready) > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x11->xConnectionNumber (display));
   #endif
}
} // namespace Orvane
