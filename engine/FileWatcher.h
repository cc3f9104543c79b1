#pragma once

#include "engine/FileWatcherListener.h"

#include <efsw/efsw.hpp>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <string>

namespace Tessarine::FileWatcher
{
/** Watches one folder, or one file through its folder, and tells its
    listeners on the message thread what changed there. Changes are noticed
    on the file-system watcher's own thread, queued, and delivered in
    batches through the framework's asynchronous update.

    The watch recovers: when the watched folder goes away and comes back,
    or when the system drops reports, the watch is set up again and the
    listeners hear one change of the watched path itself (action 3), their
    cue to look again. Folders above the watched one are watched for that;
    nothing polls.

    watchPath, stopWatching, addListener and removeListener may be called
    from any thread, and from inside a listener's fileChanged; watchPath and
    stopWatching are not meant to run on two threads at once. */
class FileWatcher : public juce::ChangeBroadcaster,
                    public juce::AsyncUpdater,
                    public efsw::FileWatchListener
{
public:
    /** Any thread. Nothing is watched until watchPath. */
    FileWatcher();

    /** Ends the watch and drops undelivered changes. Call it on the message
        thread (or where no delivery can be running at the same time): a
        delivery in progress is not waited for. */
    ~FileWatcher() override;

    /** Any thread. Adds the listener unless it is null or already there;
        listeners are called in the order they were added. */
    void addListener (FileWatcherListener* listener);

    /** Any thread. Once it returns outside a delivery, the listener is not
        called again; inside a delivery it is skipped for the rest of it. */
    void removeListener (FileWatcherListener* listener);

    /** Any thread. Replaces the current watch with one on the given folder,
        or on the given file (through its folder, reporting only that
        file's name while the file exists). An empty or absent path leaves
        nothing watched. */
    void watchPath (const juce::File& path);

    /** Any thread. Ends the current watch; changes not yet delivered are
        dropped. */
    void stopWatching();

    /** The file-system watcher's thread: queues one change for delivery. */
    void handleFileAction (efsw::WatchID watchid, const std::string& dir, const std::string& filename, efsw::Action action, std::string oldFilename) override;

    /** The file-system watcher's thread: the system dropped reports. The
        watch is set up again and a change of the watched path is reported. */
    void handleMissedFileActions (efsw::WatchID watchid, const std::string& dir) override;

    /** Message thread: delivers every queued change in arrival order. */
    void handleAsyncUpdate() override;

    /** Message thread: calls every listener's fileChanged once. */
    void notifyListeners (const juce::File& file, const juce::File& oldFile, int action);

private:
    struct PendingEvent
    {
        juce::File file;
        juce::File oldFile;
        int action = 0;
    };

    /** Under watchLock, with no watch left: watches the folder and its
        parent, or, while the folder is gone, the nearest folder above it
        that exists and that folder's parent. */
    void addWatches();
    void removeWatches();

    /** Message thread: sets the watches up again and queues one change of
        the watched path, so listeners look again at what they watch. */
    void rewatch();

    std::unique_ptr<efsw::FileWatcher> efswWatcher;
    efsw::WatchID watchId = -1;
    // Folders above the watched one, which report its disappearance and
    // return; only reports about the way to the watched folder count.
    efsw::WatchID guardWatchIds[2] = { -1, -1 };
    juce::String watchedPath;
    // The watched folder, or the watched file's folder.
    juce::String watchedFolder;
    std::atomic<bool> rewatchPending { false };
    // A plain array rather than juce::ListenerList, which calls the last
    // added listener first: listeners here hear of a change in the order
    // they registered.
    juce::Array<FileWatcherListener*> listeners;
    juce::Array<PendingEvent> pendingEvents;
    juce::CriticalSection queueLock;
    juce::CriticalSection listenerLock;
    // Guards the watch identifiers and paths against a watch set up again
    // on the message thread while another thread stops or replaces it.
    // Taken before efsw's own lock and before queueLock, never on efsw's
    // thread.
    juce::CriticalSection watchLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileWatcher)
};
} // namespace Tessarine::FileWatcher
