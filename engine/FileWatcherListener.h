#pragma once

#include <juce_core/juce_core.h>

namespace Tessarine::FileWatcher
{
/** Told by a FileWatcher what changed in the folder or file it watches.
    Called on the message thread only. */
class FileWatcherListener
{
public:
    virtual ~FileWatcherListener() = default;

    /** One change: file is the entry that changed, oldFile its former path
        when it was moved or renamed (action 4) and the empty juce::File()
        otherwise; action is 1 (added), 2 (deleted), 3 (modified) or
        4 (moved). May add or remove listeners, or watch or stop watching,
        on the watcher that calls it. */
    virtual void fileChanged (const juce::File& file, const juce::File& oldFile, int action) = 0;
};
} // namespace Tessarine::FileWatcher
