/*
 * Forwards every FileWatcher call unchanged to one inotify back end, owned for the watcher's
 * lifetime; watch() starts that back end's event thread.
 */
#include <efsw/efsw.hpp>

#include "FileWatcherInotify.hpp"

namespace efsw
{
FileWatcher::FileWatcher()
    : mImpl (std::make_unique<FileWatcherInotify>())
{
}

FileWatcher::~FileWatcher() = default;

WatchID FileWatcher::addWatch (const std::string& directory, FileWatchListener* watcher, bool recursive)
{
    return mImpl->addWatch (directory, watcher, recursive);
}

void FileWatcher::removeWatch (WatchID watchid)
{
    mImpl->removeWatch (watchid);
}

void FileWatcher::watch()
{
    mImpl->watch();
}
} // namespace efsw
