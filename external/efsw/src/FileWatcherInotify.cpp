#include "FileWatcherInotify.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace efsw
{
namespace
{
    // Creation, deletion, writes and both halves of a rename of the folder's
    // direct entries. IN_CLOSE_WRITE catches writes through a memory map,
    // which raise no IN_MODIFY. IN_EXCL_UNLINK keeps an entry that was
    // deleted while still open from reporting later writes.
    constexpr std::uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE
                                        | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_EXCL_UNLINK;

    // The kernel queues both halves of a rename within the one rename call,
    // so the second half is normally in the same read as the first. This
    // only covers a read that happened to fall between them; after it, the
    // first half is taken as a move out of the folder.
    constexpr auto unpairedMoveTimeout = std::chrono::milliseconds (50);

    bool isReadableDirectory (const std::string& path, Error& error)
    {
        struct stat info;

        if (::stat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        {
            error = Errors::FileNotFound;
            return false;
        }

        if (::access (path.c_str(), R_OK | X_OK) != 0)
        {
            error = Errors::FileNotReadable;
            return false;
        }

        return true;
    }
} // namespace

FileWatcherInotify::FileWatcherInotify()
{
    inotifyFd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
}

FileWatcherInotify::~FileWatcherInotify()
{
    {
        const std::lock_guard<std::mutex> lock (threadLock);

        if (thread.joinable())
        {
            // Deleting the watcher from inside one of its own reports would
            // mean joining the calling thread.
            assert (thread.get_id() != std::this_thread::get_id());

            const std::uint64_t one = 1;
            while (::write (wakeFd, &one, sizeof (one)) < 0 && errno == EINTR)
            {
            }

            thread.join();
        }
    }

    // Closing the inotify descriptor ends every remaining watch.
    if (inotifyFd >= 0)
        ::close (inotifyFd);

    if (wakeFd >= 0)
        ::close (wakeFd);
}

WatchID FileWatcherInotify::addWatch (const std::string& directory, FileWatchListener* listener, bool recursive)
{
    if (listener == nullptr || recursive)
        return Errors::Unspecified;

    if (directory.empty())
        return Errors::FileNotFound;

    std::string dir = directory;

    if (dir.back() != '/')
        dir += '/';

    Error error = Errors::NoError;

    if (! isReadableDirectory (dir, error))
        return error;

    if (inotifyFd < 0)
        return Errors::WatcherFailed;

    const std::lock_guard<std::recursive_mutex> lock (watchesLock);

    const auto sameDirectory = [&dir] (const Watch& w) { return w.wd >= 0 && w.directory == dir; };

    if (std::any_of (watches.begin(), watches.end(), sameDirectory))
        return Errors::FileRepeated;

    const int wd = ::inotify_add_watch (inotifyFd, dir.c_str(), watchMask);

    if (wd < 0)
    {
        switch (errno)
        {
            case ENOENT:
            case ENOTDIR:
                return Errors::FileNotFound;
            case EACCES:
                return Errors::FileNotReadable;
            default:
                return Errors::WatcherFailed;
        }
    }

    // Another path to a folder already watched (a link) yields the same
    // descriptor; the kernel keeps one watch per folder and instance.
    if (std::any_of (watches.begin(), watches.end(), [wd] (const Watch& w) { return w.wd == wd; }))
        return Errors::FileRepeated;

    const WatchID id = nextId++;
    watches.push_back ({ id, wd, dir, listener });
    return id;
}

void FileWatcherInotify::removeWatch (WatchID watchid)
{
    // Taking the lock waits for a report being delivered on the watcher's
    // thread; from inside that report the lock is already ours.
    const std::lock_guard<std::recursive_mutex> lock (watchesLock);

    const auto it = std::find_if (watches.begin(), watches.end(), [watchid] (const Watch& w) { return w.id == watchid; });

    if (it == watches.end())
        return;

    if (it->wd >= 0)
        ::inotify_rm_watch (inotifyFd, it->wd);

    watches.erase (it);
}

void FileWatcherInotify::watch()
{
    const std::lock_guard<std::mutex> lock (threadLock);

    // Without the stop signal the thread could never be joined: stay silent.
    if (thread.joinable() || inotifyFd < 0 || wakeFd < 0)
        return;

    thread = std::thread ([this] { run(); });
}

void FileWatcherInotify::run()
{
    pollfd fds[2] = { { inotifyFd, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };

    for (;;)
    {
        fds[0].revents = 0;
        fds[1].revents = 0;

        const int result = ::poll (fds, 2, millisecondsUntilNextDeadline());

        if (result < 0)
        {
            if (errno == EINTR)
                continue;

            break;
        }

        if (fds[1].revents != 0)
            break;

        if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0)
            break;

        if ((fds[0].revents & POLLIN) != 0)
            readEvents();

        flushExpiredMoves();
    }
}

void FileWatcherInotify::readEvents()
{
    alignas (inotify_event) char buffer[16384];

    for (;;)
    {
        const ssize_t length = ::read (inotifyFd, buffer, sizeof (buffer));

        if (length < 0 && errno == EINTR)
            continue;

        if (length <= 0)
            return;

        for (ssize_t offset = 0; offset + (ssize_t) sizeof (inotify_event) <= length;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
            handleEvent (*event);
            offset += (ssize_t) (sizeof (inotify_event) + event->len);
        }
    }
}

void FileWatcherInotify::handleEvent (const inotify_event& event)
{
    if ((event.mask & IN_MOVED_TO) != 0 && pendingMove.has_value() && pendingMove->cookie == event.cookie)
    {
        const PendingMove from = std::move (*pendingMove);
        pendingMove.reset();
        const std::string name (event.name);

        if (from.wd == event.wd)
        {
            deliver (event.wd, name, Actions::Moved, from.name);
        }
        else
        {
            // Between two watched folders: gone from one, new in the other.
            deliver (from.wd, from.name, Actions::Delete, {});
            deliver (event.wd, name, Actions::Add, {});
        }

        return;
    }

    // Anything else means the waiting first half of a rename has no second
    // half here: the entry left the folder. Reporting it now keeps the
    // reports in the order of the changes (a move out followed by a new
    // entry of the same name must end with the entry present).
    flushPendingMoves();

    if ((event.mask & IN_Q_OVERFLOW) != 0)
    {
        deliverMissedActions();
        return;
    }

    if ((event.mask & IN_IGNORED) != 0)
    {
        forgetWatchDescriptor (event.wd);
        return;
    }

    if (event.len == 0 || event.name[0] == '\0')
        return;

    const std::string name (event.name);

    if ((event.mask & IN_MOVED_FROM) != 0)
        pendingMove = PendingMove { event.wd, event.cookie, name, std::chrono::steady_clock::now() + unpairedMoveTimeout };
    else if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0)
        deliver (event.wd, name, Actions::Add, {});
    else if ((event.mask & IN_DELETE) != 0)
        deliver (event.wd, name, Actions::Delete, {});
    else if ((event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) != 0)
        deliver (event.wd, name, Actions::Modified, {});
}

void FileWatcherInotify::flushPendingMoves()
{
    if (! pendingMove.has_value())
        return;

    const PendingMove from = std::move (*pendingMove);
    pendingMove.reset();
    deliver (from.wd, from.name, Actions::Delete, {});
}

void FileWatcherInotify::flushExpiredMoves()
{
    if (pendingMove.has_value() && std::chrono::steady_clock::now() >= pendingMove->deadline)
        flushPendingMoves();
}

int FileWatcherInotify::millisecondsUntilNextDeadline() const
{
    if (! pendingMove.has_value())
        return -1;

    const auto remaining = std::chrono::ceil<std::chrono::milliseconds> (pendingMove->deadline - std::chrono::steady_clock::now());
    return (int) std::max<std::chrono::milliseconds::rep> (0, remaining.count());
}

void FileWatcherInotify::deliver (int wd, const std::string& filename, Action action, const std::string& oldFilename)
{
    const std::lock_guard<std::recursive_mutex> lock (watchesLock);

    const auto it = std::find_if (watches.begin(), watches.end(), [wd] (const Watch& w) { return w.wd >= 0 && w.wd == wd; });

    // A report read after its watch was removed.
    if (it == watches.end())
        return;

    // Copies: the listener may remove the watch, and with it these fields,
    // while it runs.
    const WatchID id = it->id;
    const std::string directory = it->directory;
    FileWatchListener* const listener = it->listener;

    listener->handleFileAction (id, directory, filename, action, oldFilename);
}

void FileWatcherInotify::deliverMissedActions()
{
    const std::lock_guard<std::recursive_mutex> lock (watchesLock);

    std::vector<WatchID> ids;
    for (const auto& w : watches)
        ids.push_back (w.id);

    for (const WatchID id : ids)
    {
        const auto it = std::find_if (watches.begin(), watches.end(), [id] (const Watch& w) { return w.id == id; });

        if (it == watches.end())
            continue;

        const std::string directory = it->directory;
        it->listener->handleMissedFileActions (id, directory);
    }
}

void FileWatcherInotify::forgetWatchDescriptor (int wd)
{
    const std::lock_guard<std::recursive_mutex> lock (watchesLock);

    for (auto& w : watches)
        if (w.wd == wd)
            w.wd = -1;
}
} // namespace efsw
