#pragma once

#include <efsw/efsw.hpp>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct inotify_event;

namespace efsw
{
/** The inotify back end of FileWatcher: one inotify instance and one thread
    per FileWatcher. The thread waits on the inotify descriptor and on an
    eventfd that the destructor signals to stop it. */
class FileWatcherInotify
{
public:
    FileWatcherInotify();
    ~FileWatcherInotify();

    WatchID addWatch (const std::string& directory, FileWatchListener* listener, bool recursive);
    void removeWatch (WatchID watchid);
    void watch();

    FileWatcherInotify (const FileWatcherInotify&) = delete;
    FileWatcherInotify& operator= (const FileWatcherInotify&) = delete;

private:
    struct Watch
    {
        WatchID id;
        int wd; // -1 once the kernel dropped the watch (its folder was deleted)
        std::string directory;
        FileWatchListener* listener;
    };

    // The first half of a rename, waiting for its second half.
    struct PendingMove
    {
        int wd;
        std::uint32_t cookie;
        std::string name;
        std::chrono::steady_clock::time_point deadline;
    };

    void run();
    void readEvents();
    void handleEvent (const inotify_event& event);
    void flushPendingMoves();
    void flushExpiredMoves();
    int millisecondsUntilNextDeadline() const;
    void deliver (int wd, const std::string& filename, Action action, const std::string& oldFilename);
    void deliverMissedActions();
    void forgetWatchDescriptor (int wd);

    int inotifyFd = -1;
    int wakeFd = -1;

    // Guards watches and nextId, and is held while a report is delivered, so
    // that removeWatch waits for a delivery in progress. Recursive because a
    // listener may add or remove watches from inside a report.
    std::recursive_mutex watchesLock;
    std::vector<Watch> watches;
    WatchID nextId = 1;

    // Touched only by the watcher's thread.
    std::optional<PendingMove> pendingMove;

    std::mutex threadLock;
    std::thread thread;
};
} // namespace efsw
