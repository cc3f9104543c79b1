#pragma once

#include "HostOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace TonveilHost
{
/** What a host does that bounces a track while its user interface is busy
    (a session loading, a long redraw): one instance's editor is open, which
    makes the host's main thread the plug-in's message thread, and a second
    instance, set up on the main thread, is rendered offline on a thread of
    its own (non-realtime, prepared there, blocks of white noise, released)
    while the main thread computes for busySeconds without dispatching.

    An offline render must not depend on how busy the main thread was, so the
    same render is done again with fresh instances beside a main thread that
    keeps dispatching, and the two are compared sample for sample. Prints how
    long each render's first block waited, how many blocks came out silent
    and where the renders differ, and writes both renders.

    Main thread only. Returns the exit code: 0, 3 when the plug-in cannot be
    loaded, set up or shown, 4 when a file cannot be written, 5 when a render
    has silent blocks, non-finite samples or does not finish, or when the two
    renders differ at all. */
int renderOfflineWhileUiBusy (const HostOptions& options, juce::AudioPluginFormatManager& formats,
                              const juce::PluginDescription& description);
} // namespace TonveilHost
