#include "engine/FileWatcher.h"

namespace Tessarine::FileWatcher
{
namespace
{
    // The identifier that stands for "nothing watched"; it is also the
    // error addWatch gives for a folder that does not exist.
    constexpr efsw::WatchID noWatch = -1;

    // Linux file names are bytes, not necessarily valid UTF-8. Read up to
    // the terminating zero (a name holds none), which decodes malformed
    // sequences leniently instead of asserting on them.
    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.c_str());
    }

    juce::File entryInFolder (const std::string& dir, const std::string& name)
    {
        // The file-system watcher's folder path ends with a separator; the
        // juce::File constructor folds the doubled one.
        return juce::File (fromUtf8 (dir) + juce::File::getSeparatorString() + fromUtf8 (name));
    }
} // namespace

FileWatcher::FileWatcher()
    : efswWatcher (std::make_unique<efsw::FileWatcher>())
{
}

FileWatcher::~FileWatcher()
{
    stopWatching();
}

void FileWatcher::addListener (FileWatcherListener* listener)
{
    const juce::ScopedLock sl (listenerLock);

    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void FileWatcher::removeListener (FileWatcherListener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

void FileWatcher::watchPath (const juce::File& path)
{
    stopWatching();

    const auto fullPath = path.getFullPathName();

    if (fullPath.isEmpty() || ! path.exists())
        return;

    const juce::ScopedLock sl (watchLock);

    // Written while no watch exists, so the watcher's thread, which reads
    // them only while delivering for a watch, cannot be reading them now.
    watchedPath = fullPath;
    watchedFolder = (path.isDirectory() ? path : path.getParentDirectory()).getFullPathName();

    addWatches();
}

void FileWatcher::stopWatching()
{
    {
        const juce::ScopedLock sl (watchLock);

        // Waits for a change being queued on the watcher's thread; none
        // follows once this returns.
        removeWatches();

        watchedPath = {};
        watchedFolder = {};
        rewatchPending = false;
    }

    {
        const juce::ScopedLock sl (queueLock);
        pendingEvents.clearQuick();
        pendingEvents.minimiseStorageOverheads();
    }

    cancelPendingUpdate();
}

void FileWatcher::addWatches()
{
    const juce::File folder (watchedFolder);

    // A few rounds at most: each one that is repeated found the way to the
    // folder changed while it was setting up.
    for (int round = 0; round < 8; ++round)
    {
        removeWatches();

        if (folder.isDirectory())
        {
            // The folder itself, and its parent, which reports the folder
            // going away or being replaced.
            watchId = efswWatcher->addWatch (folder.getFullPathName().toStdString(), this, false);

            if (watchId == noWatch)
            {
                if (folder.isDirectory())
                    return; // there, but cannot be watched: stay silent

                continue;
            }

            const auto parent = folder.getParentDirectory();

            if (parent != folder)
                guardWatchIds[0] = efswWatcher->addWatch (parent.getFullPathName().toStdString(), this, false);

            if (folder.isDirectory())
                break;
        }
        else
        {
            // Gone: the nearest folder on its way that still exists reports
            // the next one coming back, and that folder's parent reports the
            // nearest one going away too.
            auto anchor = folder.getParentDirectory();

            while (! anchor.isDirectory() && anchor.getParentDirectory() != anchor)
                anchor = anchor.getParentDirectory();

            auto next = folder;

            while (next.getParentDirectory() != anchor && next.getParentDirectory() != next)
                next = next.getParentDirectory();

            guardWatchIds[0] = efswWatcher->addWatch (anchor.getFullPathName().toStdString(), this, false);

            if (anchor.getParentDirectory() != anchor)
                guardWatchIds[1] = efswWatcher->addWatch (anchor.getParentDirectory().getFullPathName().toStdString(), this, false);

            if (anchor.isDirectory() && ! next.exists())
                break;
        }
    }

    if (watchId != noWatch || guardWatchIds[0] != noWatch || guardWatchIds[1] != noWatch)
        efswWatcher->watch();
}

void FileWatcher::removeWatches()
{
    for (auto* id : { &watchId, &guardWatchIds[0], &guardWatchIds[1] })
    {
        if (*id != noWatch)
        {
            efswWatcher->removeWatch (*id);
            *id = noWatch;
        }
    }
}

void FileWatcher::rewatch()
{
    const juce::ScopedLock sl (watchLock);

    if (watchedPath.isEmpty())
        return;

    addWatches();

    // Whatever happened while the folder was away, or went unreported, is
    // summed up as one change of the watched path itself. Queued under the
    // watch lock, so that a stopWatching on another thread drops it too.
    PendingEvent event;
    event.file = juce::File (watchedPath);
    event.action = (int) efsw::Actions::Modified;

    const juce::ScopedLock ql (queueLock);
    pendingEvents.add (std::move (event));
}

void FileWatcher::handleFileAction (efsw::WatchID /*watchid*/, const std::string& dir, const std::string& filename, efsw::Action action, std::string oldFilename)
{
    // A report from one of the folders above the watched one matters only
    // when it concerns the way to the watched folder: the folder (or one
    // above it) went away, came back or was replaced. The watches are then
    // set up again on the message thread.
    if (watchedFolder.isNotEmpty() && juce::File (fromUtf8 (dir)) != juce::File (watchedFolder))
    {
        const juce::File folder (watchedFolder);

        auto isOnTheWay = [&folder] (const juce::File& entry)
        {
            return entry != juce::File() && (entry == folder || folder.isAChildOf (entry));
        };

        if (isOnTheWay (entryInFolder (dir, filename)) || (! oldFilename.empty() && isOnTheWay (entryInFolder (dir, oldFilename))))
        {
            rewatchPending = true;
            triggerAsyncUpdate();
        }

        return;
    }

    // Watching a single file: only its own name counts, as long as it
    // exists; once it is gone, every entry of its folder is reported.
    const juce::File watched (watchedPath);

    if (watchedPath.isNotEmpty() && watched.existsAsFile())
        if (filename != watched.getFileName().toStdString())
            return;

    PendingEvent event;
    event.file = entryInFolder (dir, filename);
    event.oldFile = oldFilename.empty() ? juce::File() : entryInFolder (dir, oldFilename);
    event.action = (action == efsw::Actions::Add || action == efsw::Actions::Delete || action == efsw::Actions::Moved)
                       ? (int) action
                       : (int) efsw::Actions::Modified;

    {
        const juce::ScopedLock sl (queueLock);
        pendingEvents.add (std::move (event));
    }

    triggerAsyncUpdate();
}

void FileWatcher::handleMissedFileActions (efsw::WatchID /*watchid*/, const std::string& /*dir*/)
{
    // The system dropped reports: the folder may even have gone and come
    // back. Set the watches up again and tell the listeners to look.
    rewatchPending = true;
    triggerAsyncUpdate();
}

void FileWatcher::handleAsyncUpdate()
{
    if (rewatchPending.exchange (false))
        rewatch();

    // Held for the whole round, so that no listener can be removed (and its
    // object destroyed) by another thread while it is being called.
    const juce::ScopedLock sl (listenerLock);

    juce::Array<PendingEvent> events;

    {
        const juce::ScopedLock ql (queueLock);
        events.swapWith (pendingEvents);
    }

    for (const auto& event : events)
        notifyListeners (event.file, event.oldFile, event.action);
}

void FileWatcher::notifyListeners (const juce::File& file, const juce::File& oldFile, int action)
{
    const juce::ScopedLock sl (listenerLock);

    // A listener may add or remove listeners from inside fileChanged: one
    // removed is not called any more, one added waits for the next change.
    const auto registered = listeners;

    for (auto* listener : registered)
        if (listeners.contains (listener))
            listener->fileChanged (file, oldFile, action);

    sendChangeMessage();
}
} // namespace Tessarine::FileWatcher
