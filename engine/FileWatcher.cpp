#include "engine/FileWatcher.h"

namespace Tessarine::FileWatcher
{
namespace
{
    // The identifier that stands for "nothing watched"; it is also the
    // error addWatch gives for a folder that does not exist.
    constexpr efsw::WatchID noWatch = -1;

    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.c_str(), (int) text.size());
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

    // Written while no watch exists, so the watcher's thread, which reads it
    // only while delivering for a watch, cannot be reading it now.
    watchedPath = fullPath;

    const auto folder = path.isDirectory() ? path : path.getParentDirectory();
    watchId = efswWatcher->addWatch (folder.getFullPathName().toStdString(), this, false);

    if (watchId != noWatch)
        efswWatcher->watch();
}

void FileWatcher::stopWatching()
{
    if (watchId != noWatch)
    {
        // Waits for a change being queued on the watcher's thread; none
        // follows once this returns.
        efswWatcher->removeWatch (watchId);
        watchId = noWatch;
    }

    watchedPath = {};

    {
        const juce::ScopedLock sl (queueLock);
        pendingEvents.clearQuick();
        pendingEvents.minimiseStorageOverheads();
    }

    cancelPendingUpdate();
}

void FileWatcher::handleFileAction (efsw::WatchID /*watchid*/, const std::string& dir, const std::string& filename, efsw::Action action, std::string oldFilename)
{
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

void FileWatcher::handleAsyncUpdate()
{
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
