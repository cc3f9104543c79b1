/*
 * Tests efsw::FileWatcher against the built-in inotify layer; these tests are compiled only when
 * TONVEIL_EFSW_INOTIFY_LAYER is defined. Each test registers a Recorder as the listener on a
 * fixture folder and calls watch() to start delivering reports. It then changes files through
 * juce::File and the fixture's write and rename helpers, and waits on the Recorder until the
 * expected report arrives or eventTimeout passes. Snapshots of the recorded reports are checked
 * for the actions, directory strings, watch ids and the old name on renames. Other tests cover the
 * ordering of removeWatch against reports in delivery, and the thread count read from
 * /proc/self/task. Sentinel files, created after the changes under test, mark the point by which
 * earlier reports are taken to have arrived.
 */
#include <gtest/gtest.h>

#include "WatchedFoldersTest.h"

#include <efsw/efsw.hpp>

// Tests of the built-in inotify layer; a real efsw package keeps promises of its own.
#ifdef TONVEIL_EFSW_INOTIFY_LAYER

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Bounds every wait, so a report that never comes fails the test after five seconds instead of
// hanging it.
constexpr auto eventTimeout = 5s;

// One callback's arguments, copied so they outlive the call.
struct Report
{
    efsw::WatchID id;
    std::string dir;
    std::string filename;
    efsw::Action action;
    std::string oldFilename;
};

/** Collects reports from the watcher's thread; the test thread waits on them. */
class Recorder : public efsw::FileWatchListener
{
public:
    void handleFileAction (efsw::WatchID watchid, const std::string& dir, const std::string& filename, efsw::Action action, std::string oldFilename) override
    {
        // The hook runs before the lock is taken, so a hook that blocks or removes a watch does
        // not hold the mutex that the waiting methods need.
        if (onReport)
            onReport (watchid, filename);

        const std::lock_guard<std::mutex> lock (mutex);
        reports.push_back ({ watchid, dir, filename, action, oldFilename });
        // Wakes every waiter; each one rescans all reports with its own predicate.
        changed.notify_all();
    }

    /** Waits until some report satisfies the predicate. */
    bool waitForReport (const std::function<bool (const Report&)>& predicate)
    {
        std::unique_lock<std::mutex> lock (mutex);
        // wait_for with a predicate rechecks after each notification and after spurious wakeups,
        // and returns the predicate's last result, so false means the timeout passed. Reports
        // recorded before the call count as well.
        return changed.wait_for (lock, eventTimeout, [&] {
            for (const auto& r : reports)
                if (predicate (r))
                    return true;
            return false;
        });
    }

    /** Waits until the given number of reports of this name and action came in. */
    bool waitForFile (const std::string& filename, efsw::Action action, int count = 1)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, eventTimeout, [&] {
            // Counts matching reports so far, so count 2 waits for a second report of the same
            // name and action.
            return std::count_if (reports.begin(), reports.end(), [&] (const Report& r) {
                       return r.filename == filename && r.action == action;
                   })
                   >= count;
        });
    }

    std::vector<Report> snapshot()
    {
        // Returns a copy taken under the lock, so tests can iterate it while the watcher thread
        // keeps recording.
        const std::lock_guard<std::mutex> lock (mutex);
        return reports;
    }

    // Runs on the watcher's thread before the report is recorded.
    std::function<void (efsw::WatchID, const std::string&)> onReport;

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Report> reports;
};

class EfswFileWatcher : public WatchedFoldersTest
{
protected:
    static std::string pathOf (const juce::File& f) { return f.getFullPathName().toStdString(); }


    /** Reports up to (excluding) the first one for the given name. */
    static std::vector<Report> before (const std::vector<Report>& reports, const std::string& sentinel)
    {
        // Returns the whole list when no report carries the sentinel name.
        std::vector<Report> result;
        for (const auto& r : reports)
        {
            if (r.filename == sentinel)
                break;
            result.push_back (r);
        }
        return result;
    }

};

int countThreadsOfThisProcess()
{
    // Each thread of the process appears as one directory under /proc/self/task.
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}
} // namespace

TEST_F (EfswFileWatcher, AddWatchRefusesWhatItCannotWatch)
{
    Recorder recorder;
    efsw::FileWatcher watcher;
    write (folder.getChildFile ("plain.txt"), "x");

    struct Case
    {
        const char* what;
        std::string path;
        efsw::FileWatchListener* listener;
        bool recursive;
        efsw::WatchID expected;
    };

    // A missing folder, an empty path and a plain file all give FileNotFound. A null listener and
    // a recursive request give Unspecified.
    const Case cases[] = {
        { "missing folder", pathOf (root.getChildFile ("missing")), &recorder, false, efsw::Errors::FileNotFound },
        { "empty path", "", &recorder, false, efsw::Errors::FileNotFound },
        { "a file", pathOf (folder.getChildFile ("plain.txt")), &recorder, false, efsw::Errors::FileNotFound },
        { "no listener", pathOf (folder), nullptr, false, efsw::Errors::Unspecified },
        { "recursive", pathOf (folder), &recorder, true, efsw::Errors::Unspecified },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.expected, watcher.addWatch (c.path, c.listener, c.recursive)) << c.what;

    EXPECT_EQ (-1, (int) efsw::Errors::FileNotFound);

    const auto first = watcher.addWatch (pathOf (folder), &recorder, false);
    EXPECT_GT (first, 0);
    // The path with a trailing separator names the same folder, so it is refused as a repeat.
    EXPECT_EQ (efsw::Errors::FileRepeated, watcher.addWatch (pathOf (folder) + "/", &recorder, false));

    // After removal the same folder can be watched again, under a new id.
    watcher.removeWatch (first);
    const auto second = watcher.addWatch (pathOf (folder), &recorder, false);
    EXPECT_GT (second, 0);
    EXPECT_NE (first, second);
}

TEST_F (EfswFileWatcher, ReportsCreationWritesDeletionAndRenamesOfDirectEntries)
{
    Recorder recorder;
    efsw::FileWatcher watcher;
    const auto id = watcher.addWatch (pathOf (folder), &recorder, false);
    ASSERT_GT (id, 0);
    // watch() comes after addWatch; reports are awaited only once it has run.
    watcher.watch();

    const auto file = folder.getChildFile ("a.txt");
    ASSERT_TRUE (file.create());
    ASSERT_TRUE (recorder.waitForFile ("a.txt", efsw::Actions::Add));

    ASSERT_TRUE (file.appendText ("more"));
    ASSERT_TRUE (recorder.waitForFile ("a.txt", efsw::Actions::Modified));

    rename (file, folder.getChildFile ("b.txt"));
    ASSERT_TRUE (recorder.waitForFile ("b.txt", efsw::Actions::Moved));

    ASSERT_TRUE (folder.getChildFile ("b.txt").deleteFile());
    ASSERT_TRUE (recorder.waitForFile ("b.txt", efsw::Actions::Delete));

    const auto reports = recorder.snapshot();
    ASSERT_FALSE (reports.empty());
    EXPECT_EQ (efsw::Actions::Add, reports.front().action);
    EXPECT_EQ (efsw::Actions::Delete, reports.back().action);

    int moves = 0;
    for (const auto& r : reports)
    {
        EXPECT_EQ (id, r.id);
        // The directory in each report is the folder path with one trailing separator.
        EXPECT_EQ (pathOf (folder) + "/", r.dir);

        if (r.action == efsw::Actions::Moved)
        {
            ++moves;
            EXPECT_EQ ("b.txt", r.filename);
            EXPECT_EQ ("a.txt", r.oldFilename);
        }
        else
        {
            EXPECT_TRUE (r.oldFilename.empty());
        }

        // The rename is one report, not a deletion and a creation.
        if (r.action == efsw::Actions::Delete)
            EXPECT_EQ ("b.txt", r.filename);
        if (r.action == efsw::Actions::Add)
            EXPECT_EQ ("a.txt", r.filename);
    }
    // The rename gives exactly one Moved report, carrying both the new name and the old one.
    EXPECT_EQ (1, moves);
}

TEST_F (EfswFileWatcher, FolderInReportsEndsWithOneSeparatorHoweverItWasGiven)
{
    for (const auto& given : { pathOf (folder), pathOf (folder) + "/" })
    {
        Recorder recorder;
        efsw::FileWatcher watcher;
        ASSERT_GT (watcher.addWatch (given, &recorder, false), 0);
        watcher.watch();

        // The name includes the path length, so the two passes create different files, for example
        // "f20" and then "f21".
        const std::string name = "f" + std::to_string (given.size());
        ASSERT_TRUE (folder.getChildFile (name).create());
        ASSERT_TRUE (recorder.waitForFile (name, efsw::Actions::Add));
        EXPECT_EQ (pathOf (folder) + "/", recorder.snapshot().front().dir) << given;
    }
}

TEST_F (EfswFileWatcher, RenameOntoAnExistingNameIsReported)
{
    // How a settings file is saved safely: a hidden temporary file, then a
    // rename over the target.
    const auto target = folder.getChildFile ("default_preset.xml");
    write (target, "<old/>");

    Recorder recorder;
    efsw::FileWatcher watcher;
    ASSERT_GT (watcher.addWatch (pathOf (folder), &recorder, false), 0);
    watcher.watch();

    const auto temporary = folder.getChildFile (".default_preset.xml.tmp");
    write (temporary, "<new/>");
    rename (temporary, target);
    // The rename over an existing name must be reported as a move onto the target.
    ASSERT_TRUE (recorder.waitForFile ("default_preset.xml", efsw::Actions::Moved));

    // The sentinel is created after the rename, so once its Add arrives, before() keeps only the
    // reports that came ahead of it.
    ASSERT_TRUE (folder.getChildFile ("sentinel").create());
    ASSERT_TRUE (recorder.waitForFile ("sentinel", efsw::Actions::Add));

    int targetReports = 0;
    for (const auto& r : before (recorder.snapshot(), "sentinel"))
    {
        if (r.filename == "default_preset.xml")
        {
            ++targetReports;
            EXPECT_EQ (efsw::Actions::Moved, r.action);
            EXPECT_EQ (".default_preset.xml.tmp", r.oldFilename);
        }
        else
        {
            // Every other report concerns the temporary file, and none of them is a deletion.
            EXPECT_EQ (".default_preset.xml.tmp", r.filename);
            EXPECT_NE (efsw::Actions::Delete, r.action);
        }
    }
    EXPECT_EQ (1, targetReports);
}

TEST_F (EfswFileWatcher, MovesAcrossTheFolderBoundaryAreAdditionsAndDeletions)
{
    Recorder recorder;
    efsw::FileWatcher watcher;
    ASSERT_GT (watcher.addWatch (pathOf (folder), &recorder, false), 0);
    watcher.watch();

    const auto outside = other.getChildFile ("in.txt");
    write (outside, "x");
    rename (outside, folder.getChildFile ("in.txt"));
    // A move in from outside the watched folder is reported as an addition.
    ASSERT_TRUE (recorder.waitForFile ("in.txt", efsw::Actions::Add));

    // A move out with nothing after it: the first half of the rename waits
    // in vain for its second half and must still come out as a deletion.
    rename (folder.getChildFile ("in.txt"), other.getChildFile ("out.txt"));
    ASSERT_TRUE (recorder.waitForFile ("in.txt", efsw::Actions::Delete));

    // A move out followed at once by a new entry of the same name: the
    // reports keep that order, so a reader ends up with the entry present.
    write (folder.getChildFile ("again.txt"), "1");
    // Waiting for the write's Modified report makes sure its reports are in before the file moves
    // out.
    ASSERT_TRUE (recorder.waitForFile ("again.txt", efsw::Actions::Modified));
    rename (folder.getChildFile ("again.txt"), other.getChildFile ("again.txt"));
    ASSERT_TRUE (folder.getChildFile ("again.txt").create());
    // The second Add is the one from create(); the first came from write above.
    ASSERT_TRUE (recorder.waitForFile ("again.txt", efsw::Actions::Add, 2));

    const auto reports = recorder.snapshot();
    std::vector<efsw::Action> again;
    for (const auto& r : reports)
    {
        // Both moves cross the folder boundary, so no report may be a Moved action.
        EXPECT_NE (efsw::Actions::Moved, r.action) << r.filename;
        if (r.filename == "again.txt" && r.action != efsw::Actions::Modified)
            again.push_back (r.action);
    }

    // Modified reports are filtered out above, leaving write's addition, the move out as a
    // deletion, and the new file's addition, in that order.
    const std::vector<efsw::Action> expected { efsw::Actions::Add, efsw::Actions::Delete, efsw::Actions::Add };
    EXPECT_EQ (expected, again);
}

TEST_F (EfswFileWatcher, SubFolderContentsAreNotReported)
{
    Recorder recorder;
    efsw::FileWatcher watcher;
    ASSERT_GT (watcher.addWatch (pathOf (folder), &recorder, false), 0);
    watcher.watch();

    const auto sub = folder.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());
    ASSERT_TRUE (recorder.waitForFile ("sub", efsw::Actions::Add));

    write (sub.getChildFile ("inner.txt"), "x");
    ASSERT_TRUE (sub.getChildFile ("inner.txt").deleteFile());
    // deleteFile removes the subfolder once it is empty.
    ASSERT_TRUE (sub.deleteFile());
    ASSERT_TRUE (recorder.waitForFile ("sub", efsw::Actions::Delete));

    for (const auto& r : recorder.snapshot())
    {
        // The watch is not recursive, so only the subfolder's own entry is reported, and the file
        // changes inside it do not show up as a modification.
        EXPECT_EQ ("sub", r.filename);
        EXPECT_NE (efsw::Actions::Modified, r.action);
    }
}

TEST_F (EfswFileWatcher, WatchStartsOneThreadHoweverOftenItIsCalled)
{
    // A first watcher brings up whatever helper threads a sanitizer adds
    // with the first thread of the process, so the count below is exact.
    Recorder warmUpRecorder;
    efsw::FileWatcher warmUp;
    ASSERT_GT (warmUp.addWatch (pathOf (other), &warmUpRecorder, false), 0);
    warmUp.watch();

    Recorder recorder;
    efsw::FileWatcher watcher;
    ASSERT_GT (watcher.addWatch (pathOf (folder), &recorder, false), 0);

    // Counted after the warm-up watcher, so only this watcher's own thread can change the count.
    const int threadsBefore = countThreadsOfThisProcess();
    watcher.watch();
    EXPECT_EQ (threadsBefore + 1, countThreadsOfThisProcess());
    watcher.watch();
    watcher.watch();
    // Further calls to watch() add no thread.
    EXPECT_EQ (threadsBefore + 1, countThreadsOfThisProcess());

    ASSERT_TRUE (folder.getChildFile ("x").create());
    EXPECT_TRUE (recorder.waitForFile ("x", efsw::Actions::Add));
}

TEST_F (EfswFileWatcher, ChangesBeforeWatchAreDeliveredOnceItStarts)
{
    Recorder recorder;
    efsw::FileWatcher watcher;
    ASSERT_GT (watcher.addWatch (pathOf (folder), &recorder, false), 0);
    // The file is created after addWatch but before watch(); its report must still arrive once the
    // watcher starts.
    ASSERT_TRUE (folder.getChildFile ("early").create());
    watcher.watch();
    EXPECT_TRUE (recorder.waitForFile ("early", efsw::Actions::Add));
}

TEST_F (EfswFileWatcher, RemoveWatchWaitsForTheReportBeingDelivered)
{
    Recorder recorder;
    efsw::FileWatcher watcher;
    const auto id = watcher.addWatch (pathOf (folder), &recorder, false);
    ASSERT_GT (id, 0);

    std::mutex gateMutex;
    std::condition_variable gate;
    bool entered = false, open = false;
    std::atomic<bool> handlerFinished { false };

    // The hook signals that it has entered, then blocks on the watcher's thread until open is set,
    // holding that report in delivery.
    recorder.onReport = [&] (efsw::WatchID, const std::string&) {
        std::unique_lock<std::mutex> lock (gateMutex);
        entered = true;
        gate.notify_all();
        gate.wait (lock, [&] { return open; });
        handlerFinished = true;
    };

    watcher.watch();
    ASSERT_TRUE (folder.getChildFile ("slow").create());

    {
        std::unique_lock<std::mutex> lock (gateMutex);
        // Waits until the report for "slow" is actually inside the handler before removal starts.
        ASSERT_TRUE (gate.wait_for (lock, eventTimeout, [&] { return entered; }));
    }

    std::atomic<bool> removed { false };
    bool finishedWhenRemoveReturned = false;
    // removeWatch runs on its own thread, so the test thread can check whether it returned while
    // the handler is still blocked.
    std::thread remover ([&] {
        watcher.removeWatch (id);
        finishedWhenRemoveReturned = handlerFinished;
        removed = true;
    });

    // Bounded: long enough for a removal that does not wait to return.
    std::this_thread::sleep_for (100ms);
    // Removal must not have returned while the handler is held.
    EXPECT_FALSE (removed.load());

    {
        const std::lock_guard<std::mutex> lock (gateMutex);
        open = true;
        gate.notify_all();
    }

    remover.join();
    // The handler had finished by the time removeWatch returned.
    EXPECT_TRUE (finishedWhenRemoveReturned);
}

TEST_F (EfswFileWatcher, NoReportAfterRemoveWatchReturns)
{
    Recorder recorder;
    efsw::FileWatcher watcher;
    const auto id = watcher.addWatch (pathOf (folder), &recorder, false);
    // A second watch on another folder, using the same recorder, gives a report that marks a later
    // point in time.
    const auto sentinelId = watcher.addWatch (pathOf (other), &recorder, false);
    ASSERT_GT (id, 0);
    ASSERT_GT (sentinelId, 0);
    watcher.watch();

    ASSERT_TRUE (folder.getChildFile ("before").create());
    ASSERT_TRUE (recorder.waitForFile ("before", efsw::Actions::Add));

    watcher.removeWatch (id);
    write (folder.getChildFile ("after"), "x");
    ASSERT_TRUE (other.getChildFile ("sentinel").create());
    // The sentinel's arrival is taken as the point by which a report for "after", written earlier,
    // would have come.
    ASSERT_TRUE (recorder.waitForFile ("sentinel", efsw::Actions::Add));

    for (const auto& r : recorder.snapshot())
        EXPECT_NE ("after", r.filename);
}

TEST_F (EfswFileWatcher, ListenerMayRemoveItsOwnWatchFromInsideAReport)
{
    Recorder recorder;
    Recorder sentinel;
    efsw::FileWatcher watcher;
    const auto id = watcher.addWatch (pathOf (folder), &recorder, false);
    ASSERT_GT (id, 0);
    ASSERT_GT (watcher.addWatch (pathOf (other), &sentinel, false), 0);

    // Each report removes its own watch from inside the callback.
    recorder.onReport = [&] (efsw::WatchID watchid, const std::string&) { watcher.removeWatch (watchid); };
    watcher.watch();

    for (const char* name : { "one", "two", "three" })
        ASSERT_TRUE (folder.getChildFile (name).create());

    // Three files are created, but the watch is removed during the first report, so only one
    // report may be recorded.
    ASSERT_TRUE (recorder.waitForFile ("one", efsw::Actions::Add));
    ASSERT_TRUE (other.getChildFile ("sentinel").create());
    // The sentinel has its own recorder and watch, so its report shows delivery went on after the
    // removal.
    ASSERT_TRUE (sentinel.waitForFile ("sentinel", efsw::Actions::Add));

    const auto reports = recorder.snapshot();
    ASSERT_EQ (1u, reports.size());
    EXPECT_EQ (id, reports.front().id);
}

TEST_F (EfswFileWatcher, UnknownAndRemovedIdentifiersAreIgnored)
{
    Recorder recorder;
    efsw::FileWatcher watcher;
    const auto id = watcher.addWatch (pathOf (folder), &recorder, false);
    ASSERT_GT (id, 0);
    watcher.watch();

    // Zero, negative ids and an id never handed out must not affect the live watch.
    for (efsw::WatchID unknown : { (efsw::WatchID) 0, (efsw::WatchID) -1, (efsw::WatchID) -7, id + 1000 })
        watcher.removeWatch (unknown);

    ASSERT_TRUE (folder.getChildFile ("still").create());
    ASSERT_TRUE (recorder.waitForFile ("still", efsw::Actions::Add));

    watcher.removeWatch (id);
    // Removing the same id twice is ignored.
    watcher.removeWatch (id);

    // A new watch is not hit by a repeated removal of the old identifier.
    const auto again = watcher.addWatch (pathOf (folder), &recorder, false);
    ASSERT_GT (again, 0);
    // Removing the old id again must leave the new watch on the same folder working.
    watcher.removeWatch (id);
    ASSERT_TRUE (folder.getChildFile ("again").create());
    EXPECT_TRUE (recorder.waitForFile ("again", efsw::Actions::Add));
}

TEST_F (EfswFileWatcher, DeletedFolderCanBeWatchedAgainOnceRecreated)
{
    Recorder recorder;
    efsw::FileWatcher watcher;
    const auto id = watcher.addWatch (pathOf (folder), &recorder, false);
    ASSERT_GT (id, 0);
    watcher.watch();

    ASSERT_TRUE (folder.getChildFile ("x").create());
    ASSERT_TRUE (recorder.waitForFile ("x", efsw::Actions::Add));
    ASSERT_TRUE (folder.deleteRecursively());
    // Deleting the folder recursively reports the deletion of its file.
    ASSERT_TRUE (recorder.waitForFile ("x", efsw::Actions::Delete));

    ASSERT_TRUE (folder.createDirectory());
    const auto again = watcher.addWatch (pathOf (folder), &recorder, false);
    ASSERT_GT (again, 0);

    // The old watch is removed only after the new one exists on the recreated folder.
    watcher.removeWatch (id);
    ASSERT_TRUE (folder.getChildFile ("y").create());
    // Filtering by the new id shows that the report comes from the new watch.
    EXPECT_TRUE (recorder.waitForReport ([&] (const Report& r) { return r.id == again && r.filename == "y"; }));
}

#endif
