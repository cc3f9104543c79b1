#pragma once

// A small stand-in for the efsw file-system watcher library, with the subset
// of its interface that this project uses and the same names, so that the
// build can switch to a real efsw package (TONVEIL_USE_SYSTEM_EFSW) without
// touching the code that calls it. Linux only: it sits on inotify.

#include <memory>
#include <string>

namespace efsw
{
/** Identifier of one watch, as returned by FileWatcher::addWatch. Negative
    values are errors (see Errors::Error). */
typedef long WatchID;

namespace Actions
{
    /** What happened to an entry of a watched folder. */
    enum Action
    {
        /** An entry appeared: created, or moved in from outside the folder. */
        Add = 1,
        /** An entry disappeared: deleted, or moved out of the folder. */
        Delete = 2,
        /** An entry's contents were written. */
        Modified = 3,
        /** An entry was given another name within the folder; the report
            carries its former name. */
        Moved = 4
    };
} // namespace Actions

typedef Actions::Action Action;

namespace Errors
{
    /** Failures of FileWatcher::addWatch, returned in place of a WatchID. */
    enum Error
    {
        NoError = 0,
        /** The path does not exist or is not a folder. */
        FileNotFound = -1,
        /** The folder is already watched by this FileWatcher. */
        FileRepeated = -2,
        FileOutOfScope = -3,
        /** The folder cannot be read. */
        FileNotReadable = -4,
        FileRemote = -5,
        /** The operating system refused the watch (for example its limit of
            watches was reached). */
        WatcherFailed = -6,
        /** Anything else, including a request this implementation does not
            support (a recursive watch, a null listener). */
        Unspecified = -7
    };
} // namespace Errors

typedef Errors::Error Error;

/** Receives the reports of a FileWatcher. Both operations are called on the
    FileWatcher's own thread, one report at a time. */
class FileWatchListener
{
public:
    virtual ~FileWatchListener() {}

    /** One change of a direct entry of a watched folder. dir is the watched
        folder's path as given to addWatch, always ending with a '/'; filename
        is the entry's name within it; oldFilename is the former name for
        Actions::Moved and empty otherwise.
        Called on the watcher's thread while the watcher's lock is held: it
        may call removeWatch and addWatch of the same FileWatcher, but must
        not delete the FileWatcher. */
    virtual void handleFileAction (WatchID watchid, const std::string& dir, const std::string& filename, Action action, std::string oldFilename = "") = 0;

    /** Called when the operating system dropped reports (its queue
        overflowed): the folder may have changed in ways not reported. */
    virtual void handleMissedFileActions (WatchID watchid, const std::string& dir)
    {
        (void) watchid;
        (void) dir;
    }
};

class FileWatcherInotify;

/** Watches folders and reports changes of their direct entries to a
    listener, on one thread of its own that watch() starts. Every operation
    may be called from any thread; the destructor must not be called from
    the watcher's own thread (that is, from inside a listener). */
class FileWatcher
{
public:
    FileWatcher();

    /** Stops and joins the watcher's thread and ends every remaining watch. */
    virtual ~FileWatcher();

    /** Starts watching the folder's direct entries (the watch is never
        recursive: recursive = true is refused with Errors::Unspecified).
        Returns the watch's identifier, or a negative Errors::Error. */
    WatchID addWatch (const std::string& directory, FileWatchListener* watcher, bool recursive);

    /** Ends a watch. Once this returns, the listener receives no report of
        that watch and none is being delivered (the call waits for a report
        in progress on the watcher's thread, unless it is made from inside
        that very report). Unknown or already removed identifiers are
        ignored. */
    void removeWatch (WatchID watchid);

    /** Starts the watcher's thread; reports flow from then on. Further
        calls do nothing. */
    void watch();

    FileWatcher (const FileWatcher&) = delete;
    FileWatcher& operator= (const FileWatcher&) = delete;

private:
    std::unique_ptr<FileWatcherInotify> mImpl;
};
} // namespace efsw
