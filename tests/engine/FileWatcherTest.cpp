/*
 * Tests how the file watcher turns file-system reports into calls to its listeners on the message
 * thread. It checks full paths, action codes, a rename as one move that carries the former path,
 * filtering when a single file is watched, and reports lost by the system. It also checks that
 * changes queued together come in one round, and that queued reports are dropped by stopping,
 * rewatching or destroying the watcher. Two subclasses probe the watcher from its own thread:
 * ProbedWatcher counts reports as they are queued and counts delivery rounds, and StalledWatcher
 * parks that thread inside its first report until released. Many tests end with a sentinel folder
 * whose report, delivered in order, marks that every earlier change has been read.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "WatchedFoldersTest.h"
#include "engine/FileWatcher.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw = Tessarine::FileWatcher;

namespace
{
// One delivered report as a listener saw it. In these tests action is 1 for a creation, 2 for a
// deletion, 3 for a modification and 4 for a move. round is the delivery-round counter read at the
// time of the call, or 0 when the listener has none.
struct Change
{
    juce::File file;
    juce::File oldFile;
    int action;
    bool onMessageThread;
    int round;
};

// One entry in a log shared by several listeners, so a test can check the order in which different
// listeners were called for each file.
struct Call
{
    std::string listener;
    std::string file;
};

/** Records what it is told; onChange lets a test act from inside fileChanged. */
class RecordingListener : public fw::FileWatcherListener
{
public:
    // Both pointers are optional and borrowed: a non-null log or round counter must outlive the
    // listener.
    explicit RecordingListener (juce::String nameToUse, std::vector<Call>* callLogToUse = nullptr, const int* roundToUse = nullptr)
        : name (std::move (nameToUse)), callLog (callLogToUse), round (roundToUse)
    {
    }

    void fileChanged (const juce::File& file, const juce::File& oldFile, int action) override
    {
        // The change is recorded before onChange runs, so the callback sees it as changes.back(),
        // and a listener that reads its own count (as second does below) already includes it.
        changes.push_back ({ file, oldFile, action, juce::MessageManager::existsAndIsCurrentThread(), round != nullptr ? *round : 0 });

        // Logs only the file name, not its path, so expected sequences can be written as short
        // names.
        if (callLog != nullptr)
            callLog->push_back ({ name.toStdString(), file.getFileName().toStdString() });

        // onChange runs inside the watcher's delivery, so whatever it does to the watcher
        // (stopping it, adding or removing listeners) happens in the middle of a round.
        if (onChange)
            onChange (changes.back());
    }

    // Matches by file name only, so the same name in different folders counts as a match.
    bool has (const juce::String& fileName, int action) const
    {
        for (const auto& c : changes)
            if (c.file.getFileName() == fileName && c.action == action)
                return true;
        return false;
    }

    // Also matches the former name of a move, so a name that appears only as a rename's source
    // still counts.
    bool hasAny (const juce::String& fileName) const
    {
        for (const auto& c : changes)
            if (c.file.getFileName() == fileName || c.oldFile.getFileName() == fileName)
                return true;
        return false;
    }

    /** Changes before the first one of the given name. */
    std::vector<Change> before (const juce::String& fileName) const
    {
        // If the name never appears, every recorded change is returned.
        std::vector<Change> result;
        for (const auto& c : changes)
        {
            if (c.file.getFileName() == fileName)
                break;
            result.push_back (c);
        }
        return result;
    }

    juce::String name;
    std::vector<Change> changes;
    std::function<void (const Change&)> onChange;

private:
    std::vector<Call>* callLog;
    const int* round;
};

/** A watcher that lets a test wait until changes are queued (without letting
    the message thread deliver them) and count delivery rounds. */
class ProbedWatcher : public fw::FileWatcher
{
public:
    // The watch must end before this class's members go: the base
    // destructor ends it only after they are destroyed.
    ~ProbedWatcher() override { stopWatching(); }

    // Runs on the watcher's thread. The base queues the change first, and the counter is then
    // raised under the mutex, so a waiter that is woken knows the base has already queued that
    // many changes.
    void handleFileAction (efsw::WatchID watchid, const std::string& dir, const std::string& filename, efsw::Action action, std::string oldFilename) override
    {
        fw::FileWatcher::handleFileAction (watchid, dir, filename, action, oldFilename);

        const std::lock_guard<std::mutex> lock (mutex);
        ++handled;
        changed.notify_all();
    }

    // Counts the round before the base delivers it, so a listener reading the counter during
    // delivery sees the number of the round it belongs to.
    void handleAsyncUpdate() override
    {
        ++rounds;
        fw::FileWatcher::handleAsyncUpdate();
    }

    /** Blocks the calling thread (the message thread does not run) until the
        given number of changes has been queued. */
    bool waitUntilQueued (int count)
    {
        // Gives up after five seconds and returns false. The test is handled >= count, so extra
        // reports do not make it fail.
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (5), [&] { return handled >= count; });
    }

    // Public so a RecordingListener can point at it and stamp each change with its round.
    int rounds = 0;

private:
    std::mutex mutex;
    std::condition_variable changed;
    int handled = 0;
};

class FileWatcherTest : public WatchedFoldersTest
{
protected:

    // True once a change with this file name and action has been recorded, false if waitFor gives
    // up first.
    static bool waitForChange (const RecordingListener& listener, const juce::String& fileName, int action)
    {
        return TestHelpers::waitFor ([&] { return listener.has (fileName, action); });
    }

    /** A positive end mark: a folder made in the given place, seen by a
        watcher of its own. Changes made earlier have been read by then. */
    static void makeSentinel (const juce::File& parent, RecordingListener& listener)
    {
        // A fatal assertion here returns only from this helper, so the calling test carries on
        // after a failure.
        ASSERT_TRUE (parent.getChildFile ("sentinel").createDirectory());
        ASSERT_TRUE (waitForChange (listener, "sentinel", 1));
        // Lets whatever was posted for the watcher under test alongside it run.
        TestHelpers::pumpMessages (50);
    }

};
} // namespace

TEST_F (FileWatcherTest, CreationWritesAndDeletionArriveOnTheMessageThreadWithFullPaths)
{
    // A plain watcher on a folder: every change inside it reaches the listener.
    fw::FileWatcher watcher;
    RecordingListener listener ("l");
    watcher.addListener (&listener);
    watcher.watchPath (folder);

    // Each step waits for its own report before the next one, so the reports cannot merge or
    // arrive out of order.
    const auto file = folder.getChildFile ("a.txt");
    ASSERT_TRUE (file.create());
    ASSERT_TRUE (waitForChange (listener, "a.txt", 1));
    ASSERT_TRUE (file.appendText ("more"));
    // A single append may produce more than one modification report, so the test waits only until
    // the last one is a modification.
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return listener.changes.back().action == 3; }));
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (waitForChange (listener, "a.txt", 2));

    const auto& changes = listener.changes;
    // At least a creation, one or more modifications and a deletion.
    ASSERT_GE (changes.size(), 3u);
    EXPECT_EQ (1, changes.front().action);
    EXPECT_EQ (2, changes.back().action);

    // Every report carries the full path and an empty former file, and runs on the message thread;
    // all reports between the first and the last are modifications.
    for (size_t i = 0; i < changes.size(); ++i)
    {
        EXPECT_EQ (folder.getFullPathName() + "/a.txt", changes[i].file.getFullPathName());
        EXPECT_EQ (juce::File(), changes[i].oldFile);
        EXPECT_TRUE (changes[i].onMessageThread);

        if (i > 0 && i + 1 < changes.size())
            EXPECT_EQ (3, changes[i].action);
    }
}

TEST_F (FileWatcherTest, RenameIsOneMoveWithTheFormerPath)
{
    // Written before the watch begins, so its creation is never reported.
    write (folder.getChildFile ("old.txt"), "x");

    fw::FileWatcher watcher;
    RecordingListener listener ("l");
    watcher.addListener (&listener);
    watcher.watchPath (folder);

    rename (folder.getChildFile ("old.txt"), folder.getChildFile ("new.txt"));
    ASSERT_TRUE (waitForChange (listener, "new.txt", 4));
    // The sentinel comes after the rename, so any extra report caused by the rename would be
    // recorded before it.
    ASSERT_TRUE (folder.getChildFile ("sentinel").createDirectory());
    ASSERT_TRUE (waitForChange (listener, "sentinel", 1));

    // Exactly one change before the sentinel: the rename must not arrive as a separate deletion
    // and creation.
    const auto changes = listener.before ("sentinel");
    ASSERT_EQ (1u, changes.size());
    EXPECT_EQ (folder.getChildFile ("new.txt"), changes[0].file);
    EXPECT_EQ (folder.getChildFile ("old.txt"), changes[0].oldFile);
    EXPECT_EQ (4, changes[0].action);
}

TEST_F (FileWatcherTest, SubFolderIsReportedButNotItsContents)
{
    fw::FileWatcher watcher;
    RecordingListener listener ("l");
    watcher.addListener (&listener);
    watcher.watchPath (folder);

    const auto sub = folder.getChildFile ("sub");
    // Only the creation of sub is waited for; from here on, everything happens inside it.
    ASSERT_TRUE (sub.createDirectory());
    ASSERT_TRUE (waitForChange (listener, "sub", 1));

    // A creation, a rename and a deletion inside sub, then the deletion of sub itself.
    write (sub.getChildFile ("inner.txt"), "x");
    rename (sub.getChildFile ("inner.txt"), sub.getChildFile ("renamed.txt"));
    ASSERT_TRUE (sub.getChildFile ("renamed.txt").deleteFile());
    ASSERT_TRUE (sub.deleteFile());
    ASSERT_TRUE (waitForChange (listener, "sub", 2));

    // Only the creation and the deletion of sub itself; nothing from inside it.
    ASSERT_EQ (2u, listener.changes.size());
    EXPECT_EQ (sub, listener.changes[1].file);
}

TEST_F (FileWatcherTest, WatchedFileFiltersItsNeighboursWhileItExists)
{
    const auto watched = folder.getChildFile ("default_preset.xml");
    const auto neighbour = folder.getChildFile ("neighbour.txt");
    write (watched, "<a/>");
    write (neighbour, "n");

    fw::FileWatcher watcher;
    RecordingListener listener ("l");
    watcher.addListener (&listener);
    // Watching a single file rather than a folder.
    watcher.watchPath (watched);

    // While the file exists: its neighbour's changes are dropped. Changes
    // are delivered in order, so the watched file's report coming means the
    // neighbour's, made earlier, would have come already.
    write (neighbour, "n1");
    write (watched, "<b/>");
    ASSERT_TRUE (waitForChange (listener, "default_preset.xml", 3));
    EXPECT_FALSE (listener.hasAny ("neighbour.txt"));

    // A save through a hidden temporary file renamed over the watched name.
    const auto temporary = folder.getChildFile (".default_preset.xml.tmp");
    write (temporary, "<c/>");
    // The rename over the watched name arrives as a move whose former file is the temporary.
    rename (temporary, watched);
    ASSERT_TRUE (waitForChange (listener, "default_preset.xml", 4));
    EXPECT_EQ (temporary, listener.changes.back().oldFile);
    // The temporary's creation was filtered out, because the watched file still existed at that
    // time.
    EXPECT_FALSE (listener.has (".default_preset.xml.tmp", 1));

    // Once the file is gone, the whole folder is reported.
    ASSERT_TRUE (watched.deleteFile());
    ASSERT_TRUE (waitForChange (listener, "default_preset.xml", 2));
    // With the watched file gone, changes to the neighbour are reported again.
    write (neighbour, "n2");
    ASSERT_TRUE (waitForChange (listener, "neighbour.txt", 3));

    // Until it exists again.
    write (watched, "<d/>");
    ASSERT_TRUE (waitForChange (listener, "default_preset.xml", 1));
    // The neighbour's report count is taken before n3 is written, so the count check below can
    // show that n3 was dropped.
    const auto neighbourReports = std::count_if (listener.changes.begin(), listener.changes.end(), [] (const Change& c) {
        return c.file.getFileName() == "neighbour.txt";
    });
    write (neighbour, "n3");
    ASSERT_TRUE (watched.appendText ("x"));
    // The watched file's modification is written after n3, so once it arrives, n3 would already
    // have come had it not been filtered.
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return listener.changes.back().file == watched && listener.changes.back().action == 3; }));
    EXPECT_EQ (neighbourReports, std::count_if (listener.changes.begin(), listener.changes.end(), [] (const Change& c) {
                  return c.file.getFileName() == "neighbour.txt";
              }));
}

TEST_F (FileWatcherTest, ChangesQueuedBeforeTheMessageThreadRunsComeInOneRoundInOrder)
{
    ProbedWatcher watcher;
    // The listener stamps each change with watcher.rounds.
    RecordingListener listener ("l", nullptr, &watcher.rounds);
    watcher.addListener (&listener);
    watcher.watchPath (folder);

    const juce::StringArray names { "a", "b", "c", "d" };
    for (const auto& name : names)
        ASSERT_TRUE (folder.getChildFile (name).createDirectory());

    // The test thread blocks here, so all four changes are queued before any delivery can run.
    ASSERT_TRUE (watcher.waitUntilQueued (names.size()));
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return listener.changes.size() == (size_t) names.size(); }));

    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (names[i], listener.changes[(size_t) i].file.getFileName());
        // All four changes were queued before delivery, so they share one round.
        EXPECT_EQ (listener.changes.front().round, listener.changes[(size_t) i].round);
    }
}

TEST_F (FileWatcherTest, StopWatchingBeforeDeliveryDropsTheQueuedChanges)
{
    ProbedWatcher watcher;
    RecordingListener listener ("l");
    watcher.addListener (&listener);
    watcher.watchPath (folder);

    ASSERT_TRUE (folder.getChildFile ("dropped").createDirectory());
    // Stopping while the change is queued but not yet delivered.
    ASSERT_TRUE (watcher.waitUntilQueued (1));
    watcher.stopWatching();

    // The same watcher watching again hears the sentinel but never the
    // change dropped before it.
    watcher.watchPath (folder);
    ASSERT_TRUE (folder.getChildFile ("sentinel").createDirectory());
    ASSERT_TRUE (waitForChange (listener, "sentinel", 1));
    TestHelpers::pumpMessages (50);

    EXPECT_FALSE (listener.hasAny ("dropped"));
}

TEST_F (FileWatcherTest, StopWatchingInsideFileChangedStillDeliversTheRoundInProgress)
{
    ProbedWatcher watcher;
    RecordingListener listener ("l");
    // Every delivered change stops the watcher, starting with the first one.
    listener.onChange = [&] (const Change&) { watcher.stopWatching(); };
    watcher.addListener (&listener);
    watcher.watchPath (folder);

    for (const char* name : { "a", "b", "c" })
        ASSERT_TRUE (folder.getChildFile (name).createDirectory());
    ASSERT_TRUE (watcher.waitUntilQueued (3));
    // All three changes still arrive, although the watch stopped during the first of them.
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return listener.changes.size() == 3; }));

    // A watcher of its own serves as the end mark, because the watcher under test is stopped.
    fw::FileWatcher sentinelWatcher;
    RecordingListener sentinel ("s");
    sentinelWatcher.addListener (&sentinel);
    sentinelWatcher.watchPath (folder);
    // Made after the stop, and before the sentinel, so its report would have arrived by the time
    // the sentinel is handled.
    ASSERT_TRUE (folder.getChildFile ("after").createDirectory());
    makeSentinel (folder, sentinel);

    EXPECT_EQ (3u, listener.changes.size());
    EXPECT_FALSE (listener.hasAny ("after"));
}

TEST_F (FileWatcherTest, SecondWatchPathReplacesTheFirstAndDropsItsQueue)
{
    ProbedWatcher watcher;
    RecordingListener listener ("l");
    watcher.addListener (&listener);
    watcher.watchPath (folder);

    ASSERT_TRUE (folder.getChildFile ("queued").createDirectory());
    ASSERT_TRUE (watcher.waitUntilQueued (1));

    // Switching to other while a change from folder is still queued.
    watcher.watchPath (other);
    // Made in the old folder after the switch; it must not be reported.
    ASSERT_TRUE (folder.getChildFile ("unwatched").createDirectory());
    ASSERT_TRUE (other.getChildFile ("sentinel").createDirectory());
    ASSERT_TRUE (waitForChange (listener, "sentinel", 1));
    TestHelpers::pumpMessages (50);

    // Only the sentinel from the new folder: both the queued change and the one in the old folder
    // were dropped.
    ASSERT_EQ (1u, listener.changes.size());
    EXPECT_EQ (other.getChildFile ("sentinel"), listener.changes[0].file);
}

TEST_F (FileWatcherTest, ListenersAreCalledOnceEachInRegistrationOrder)
{
    fw::FileWatcher watcher;
    std::vector<Call> calls;
    RecordingListener a ("a", &calls), b ("b", &calls), c ("c", &calls);
    watcher.addListener (&a);
    watcher.addListener (&b);
    watcher.addListener (&c);
    // Adding a listener that is already registered, and adding null, must not add extra calls.
    watcher.addListener (&a);
    watcher.addListener (nullptr);
    watcher.watchPath (folder);

    ASSERT_TRUE (folder.getChildFile ("x").createDirectory());
    // c was registered last, so once it has been called, a and b have been called too.
    ASSERT_TRUE (waitForChange (c, "x", 1));

    ASSERT_EQ (3u, calls.size());
    EXPECT_EQ ("a", calls[0].listener);
    EXPECT_EQ ("b", calls[1].listener);
    EXPECT_EQ ("c", calls[2].listener);
}

TEST_F (FileWatcherTest, ListenersAddedOrRemovedDuringARoundTakeEffectAsTheyShould)
{
    ProbedWatcher watcher;
    std::vector<Call> calls;
    RecordingListener first ("first", &calls), second ("second", &calls), third ("third", &calls), late ("late", &calls);

    // On the first change: first leaves, second removes third before third
    // is called, and late joins from the next change on.
    first.onChange = [&] (const Change&) { watcher.removeListener (&first); };
    // On its first change, second removes third before third is called for a, and adds late, which
    // is first called for b.
    second.onChange = [&] (const Change&) {
        if (second.changes.size() == 1)
        {
            watcher.removeListener (&third);
            watcher.addListener (&late);
        }
    };

    watcher.addListener (&first);
    watcher.addListener (&second);
    watcher.addListener (&third);
    watcher.watchPath (folder);

    for (const char* name : { "a", "b", "c" })
        ASSERT_TRUE (folder.getChildFile (name).createDirectory());
    ASSERT_TRUE (watcher.waitUntilQueued (3));
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return second.changes.size() == 3; }));
    // The three changes were queued together, so they are delivered in a single round.
    EXPECT_EQ (1, watcher.rounds);

    const std::vector<std::pair<const char*, const char*>> expected {
        { "first", "a" }, { "second", "a" }, { "second", "b" }, { "late", "b" }, { "second", "c" }, { "late", "c" }
    };
    ASSERT_EQ (expected.size(), calls.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (expected[i].first, calls[i].listener) << i;
        EXPECT_EQ (expected[i].second, calls[i].file) << i;
    }
    // third was removed before its first call, so it never heard anything.
    EXPECT_TRUE (third.changes.empty());
}

TEST_F (FileWatcherTest, DestroyingAWatcherWithChangesQueuedDeliversNothing)
{
    RecordingListener listener ("l");

    {
        // Held in a unique_ptr so it is destroyed at the end of the block, while its delivery is
        // still pending.
        auto watcher = std::make_unique<ProbedWatcher>();
        watcher->addListener (&listener);
        watcher->watchPath (folder);

        for (const char* name : { "a", "b" })
            ASSERT_TRUE (folder.getChildFile (name).createDirectory());
        ASSERT_TRUE (watcher->waitUntilQueued (2));
        // Checks that a delivery was posted but has not yet run, so the destructor is what must
        // cancel it.
        ASSERT_TRUE (watcher->isUpdatePending());
    }

    fw::FileWatcher sentinelWatcher;
    RecordingListener sentinel ("s");
    sentinelWatcher.addListener (&sentinel);
    sentinelWatcher.watchPath (folder);
    ASSERT_TRUE (folder.getChildFile ("sentinel").createDirectory());
    ASSERT_TRUE (waitForChange (sentinel, "sentinel", 1));
    // Lets any message posted for the destroyed watcher run, so that such a delivery would show up
    // in the listener.
    TestHelpers::pumpMessages (50);

    EXPECT_TRUE (listener.changes.empty());
}

TEST_F (FileWatcherTest, PathsThatCannotBeWatchedLeaveTheWatcherSilent)
{
    const auto missing = root.getChildFile ("missing");

    // A default-constructed File and a path that does not exist yet.
    for (const auto& path : { juce::File(), missing })
    {
        fw::FileWatcher watcher;
        RecordingListener listener ("l");
        watcher.addListener (&listener);
        watcher.watchPath (path);

        // Made after the call: not noticed.
        ASSERT_TRUE (missing.createDirectory());

        fw::FileWatcher sentinelWatcher;
        RecordingListener sentinel ("s");
        sentinelWatcher.addListener (&sentinel);
        // A second watcher, started after the path exists, shows that the sentinel's creation was
        // reported at all.
        sentinelWatcher.watchPath (missing);
        ASSERT_TRUE (missing.getChildFile ("sentinel").createDirectory());
        ASSERT_TRUE (waitForChange (sentinel, "sentinel", 1));
        TestHelpers::pumpMessages (50);

        EXPECT_TRUE (listener.changes.empty());
        // Removed so that the next case starts again with the path missing.
        ASSERT_TRUE (missing.deleteRecursively());
    }
}

TEST_F (FileWatcherTest, ReportedActionsAndFolderPathsAreNormalised)
{
    struct Case
    {
        int reported;
        int delivered;
        const char* oldName;
    };

    // Codes 1 to 4 are passed through unchanged, and any other code is delivered as 3. Only the
    // move case carries a former name.
    const Case cases[] = {
        { 1, 1, "" },
        { 2, 2, "" },
        { 3, 3, "" },
        { 4, 4, "before.txt" },
        { 0, 3, "" },
        { 5, 3, "" },
        { -1, 3, "" },
    };

    // No watchPath: the report is fed directly to handleFileAction, which the file-system watcher
    // would call from its own thread.
    fw::FileWatcher watcher;
    RecordingListener listener ("l");
    watcher.addListener (&listener);

    // The folder comes with a trailing separator, as the watcher reports it.
    const std::string dir = folder.getFullPathName().toStdString() + "/";
    for (const auto& c : cases)
        watcher.handleFileAction (1, dir, "after.txt", (efsw::Action) c.reported, c.oldName);

    ASSERT_TRUE (TestHelpers::waitFor ([&] { return listener.changes.size() == std::size (cases); }));

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& change = listener.changes[i];
        EXPECT_EQ (cases[i].delivered, change.action) << cases[i].reported;
        // The trailing separator in the folder path is not doubled in the delivered path.
        EXPECT_EQ (folder.getFullPathName() + "/after.txt", change.file.getFullPathName());
        // With an empty former name the former file is a default File; otherwise it is that name
        // inside the folder.
        EXPECT_EQ (*cases[i].oldName == 0 ? juce::File() : folder.getChildFile (cases[i].oldName), change.oldFile);
    }
}

TEST_F (FileWatcherTest, NamesThatAreNotValidUtf8AreDeliveredWithoutHarm)
{
    fw::FileWatcher watcher;
    RecordingListener listener ("l");
    watcher.addListener (&listener);
    watcher.watchPath (folder);

    // The name's bytes are not valid UTF-8, so the folder is made with mkdir rather than through
    // juce::File, which takes a String.
    const std::string badName = folder.getFullPathName().toStdString() + "/bad\xff\xfe\xc3.txt";
    ASSERT_EQ (0, ::mkdir (badName.c_str(), 0700));
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return ! listener.changes.empty(); }));

    // Only the action, the parent folder and the prefix of the name are checked; the rest of the
    // name is not compared.
    EXPECT_EQ (1, listener.changes[0].action);
    EXPECT_EQ (folder, listener.changes[0].file.getParentDirectory());
    EXPECT_TRUE (listener.changes[0].file.getFileName().startsWith ("bad"));
}

TEST_F (FileWatcherTest, WatchRecoversWhenTheFolderGoesAndComesBack)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& root, const juce::File& folder)> takeAway;
    };

    // Three ways for the watched folder to go: deleted alone, deleted along with root, or moved
    // away.
    const Case cases[] = {
        { "folder deleted", [] (const juce::File&, const juce::File& f) { ASSERT_TRUE (f.deleteRecursively()); } },
        { "folder and the one above deleted", [] (const juce::File& r, const juce::File&) { ASSERT_TRUE (r.deleteRecursively()); } },
        { "folder moved away", [] (const juce::File&, const juce::File& f) { rename (f, f.getSiblingFile ("moved-away")); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Recreated for each case, because the previous case took it away.
        ASSERT_TRUE (folder.createDirectory());

        fw::FileWatcher watcher;
        RecordingListener listener ("l");
        watcher.addListener (&listener);
        watcher.watchPath (folder);

        write (folder.getChildFile ("before.txt"), "x");
        ASSERT_TRUE (waitForChange (listener, "before.txt", 1));

        // The watched folder's own file name is watched, so its own reports are matched by that
        // name.
        c.takeAway (root, folder);
        // The folder itself is reported as changed once it is seen to go...
        ASSERT_TRUE (TestHelpers::waitFor ([&] { return listener.has ("watched", 3); }, 1000));

        // Cleared so the next wait can only be met by a report made after the folder came back.
        listener.changes.clear();
        ASSERT_TRUE (folder.createDirectory());
        write (folder.getChildFile ("after.txt"), "x");

        // ...and again once it is back; what is made in it from then on is
        // reported as usual.
        ASSERT_TRUE (TestHelpers::waitFor ([&] { return listener.has ("watched", 3); }, 1000));
        write (folder.getChildFile ("later.txt"), "x");
        ASSERT_TRUE (waitForChange (listener, "later.txt", 1));

        // Every report about the folder itself carries the folder's full path.
        for (const auto& change : listener.changes)
            if (change.file.getFileName() == "watched")
                EXPECT_EQ (folder, change.file);

        // Stopped before root is rebuilt, so the next case starts from an empty root.
        watcher.stopWatching();
        root.deleteRecursively();
        ASSERT_TRUE (root.createDirectory());
    }
}

TEST_F (FileWatcherTest, ChangesBesideTheWatchedFolderAreNotReported)
{
    fw::FileWatcher watcher;
    RecordingListener listener ("l");
    watcher.addListener (&listener);
    watcher.watchPath (folder);

    // A creation, a new folder and a rename in root, beside the watched folder.
    write (root.getChildFile ("beside.txt"), "x");
    ASSERT_TRUE (root.getChildFile ("beside-folder").createDirectory());
    rename (root.getChildFile ("beside.txt"), root.getChildFile ("beside-renamed.txt"));
    makeSentinel (folder, listener);

    EXPECT_EQ (1u, listener.changes.size()); // the sentinel only
}

namespace
{
/** Holds the file-system watcher's thread inside its first report until
    released, so that the system's queue of reports overflows meanwhile. */
class StalledWatcher : public fw::FileWatcher
{
public:
    // Releases the parked thread first, so that it can leave handleFileAction before the watch
    // ends and before the mutex and condition variables it waits on are destroyed.
    ~StalledWatcher() override
    {
        release();
        stopWatching();
    }

    // Every report waits while not released; once released, all reports go straight through to the
    // base.
    void handleFileAction (efsw::WatchID watchid, const std::string& dir, const std::string& filename, efsw::Action action, std::string oldFilename) override
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            // Counted before waiting, so waitUntilStalled wakes as soon as the thread is parked.
            ++reports;
            stalled.notify_all();
            resumed.wait (lock, [this] { return released; });
        }

        fw::FileWatcher::handleFileAction (watchid, dir, filename, action, oldFilename);
    }

    bool waitUntilStalled()
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Gives up after five seconds and returns false.
        return stalled.wait_for (lock, std::chrono::seconds (5), [this] { return reports > 0; });
    }

    void release()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = true;
        resumed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable stalled, resumed;
    int reports = 0;
    bool released = false;
};

int systemQueueLength()
{
    // The kernel's limit on the number of inotify events it queues for one reader.
    return juce::File ("/proc/sys/fs/inotify/max_queued_events").loadFileAsString().trim().getIntValue();
}
} // namespace

TEST_F (FileWatcherTest, ReportsLostByTheSystemMakeTheListenersLookAgain)
{
    const int queueLength = systemQueueLength();

    // A value of zero or less, or one so large that the loop below would run for too long, skips
    // the test.
    if (queueLength <= 0 || queueLength > 100000)
        GTEST_SKIP() << "the system's report queue holds " << queueLength;

    StalledWatcher watcher;
    RecordingListener listener ("l");
    watcher.addListener (&listener);
    watcher.watchPath (folder);

    // The report of this folder's creation parks the watcher's thread, so nothing reads the
    // system's queue from here on.
    ASSERT_TRUE (folder.getChildFile ("first").createDirectory());
    ASSERT_TRUE (watcher.waitUntilStalled());

    // More changes than the system keeps while nobody reads them: writes to
    // two files in turn (the system merges repeated identical reports).
    const int files[] = { ::open (folder.getChildFile ("a").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0600),
                          ::open (folder.getChildFile ("b").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0600) };
    ASSERT_GE (files[0], 0);
    ASSERT_GE (files[1], 0);

    // One hundred more writes than the system queue holds, alternating between the two files so
    // that consecutive reports differ and are not merged.
    for (int i = 0; i < queueLength + 100; ++i)
        ASSERT_EQ (1, ::write (files[i % 2], "x", 1));

    for (const int file : files)
        ::close (file);

    // Lets the thread go; the overflow is then seen as lost reports.
    watcher.release();

    // Lost reports are turned into a modification report of the watched folder itself, so
    // listeners look at it again.
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return listener.has ("watched", 3); }, 10000));

    // The earlier wait made sure that a report named watched exists, so find_if finds one, and its
    // path is the folder itself.
    EXPECT_EQ (folder, std::find_if (listener.changes.begin(), listener.changes.end(),
                                     [] (const Change& c) { return c.file.getFileName() == "watched"; })
                           ->file);

    // Still watching.
    makeSentinel (folder, listener);
}

TEST_F (FileWatcherTest, MissedReportsOnAWatchedFileReportTheFile)
{
    const auto watched = folder.getChildFile ("default_preset.xml");
    write (watched, "x");

    fw::FileWatcher watcher;
    RecordingListener listener ("l");
    watcher.addListener (&listener);
    watcher.watchPath (watched);

    // Called directly with the folder path and a trailing separator. Because a single file is
    // watched, the report names that file, not the folder.
    watcher.handleMissedFileActions (1, folder.getFullPathName().toStdString() + "/");
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return ! listener.changes.empty(); }, 1000));

    EXPECT_EQ (watched, listener.changes[0].file);
    EXPECT_EQ (juce::File(), listener.changes[0].oldFile);
    // A missed report on a watched file comes as a modification, with no former file.
    EXPECT_EQ (3, listener.changes[0].action);
}
