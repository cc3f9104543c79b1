#include <gtest/gtest.h>

#include "EQProcessorTestSupport.h"
#include "TestHelpers.h"

#include "engine/DefaultPresetFile.h"
#include "engine/SafeXmlParse.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace EQProcessorTestSupport;
using Orvane::EQProcessor;
using Orvane::getDefaultPresetFile;

namespace
{
// Refusing or applying a document, or starting an instance whatever lies
// where its default file should be, may take at most a little longer than
// the same work with an ordinary document (the yardstick), measured in the
// same run. A guard against hangs and runaway reads, not a speed goal: a
// read that runs away (a device, a sparse gigabyte) takes seconds or never
// ends, in every build. Both the work and its yardstick are timed three
// times and the best counts, and the margin is a quarter of a second, so
// that a late wake-up on a loaded machine never decides.
// Sanitizer builds run the scans and the parser of a document near the size
// limit ten to twenty times slower, and slower still on a loaded machine
// (ThreadSanitizer took up to 0.7 s for one with ten test processes on eight
// cores); their limit grows with the yardstick, measured under the same load,
// and keeps a margin for work the yardstick does not do.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double yardstickMultiple = 10.0;
constexpr double allowanceMs = 2000.0;
#else
constexpr double yardstickMultiple = 2.0;
constexpr double allowanceMs = 250.0;
#endif

double limitMsFor (double yardstickMs)
{
    return yardstickMultiple * yardstickMs + allowanceMs;
}

juce::File settingsRoot()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Orvane");
}

/** The best of three timings of the work, in milliseconds. */
double millisecondsFor (const std::function<void()>& work)
{
    double best = 0.0;

    for (int i = 0; i < 3; ++i)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        work();
        const auto ms = juce::Time::getMillisecondCounterHiRes() - started;
        best = i == 0 ? ms : std::min (best, ms);
    }

    return best;
}

/** A state document setting "Sub" to 2.50 and the editor to 900 by 510,
    with extra nesting inside the root and a comment that pads it to the
    given size (0: no padding). */
std::string stateDocument (int extraLevels, size_t paddedSize = 0)
{
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                       "<Orvane_EQProcessor Version=\"1.0.3\" EditorWidth=\"900.00\" EditorHeight=\"510.00\">\r\n"
                       "  <GlobalParameters>\r\n    <PARAM id=\"Sub\" value=\"2.50\"/>\r\n  </GlobalParameters>\r\n";
    std::string tail;

    for (int i = 0; i < extraLevels; ++i)
    {
        head += "<Extra>";
        tail += "</Extra>";
    }

    tail += "</Orvane_EQProcessor>\r\n";

    if (paddedSize == 0)
        return head + tail;

    const std::string open = "<!--", close = "-->";
    const auto used = head.size() + tail.size() + open.size() + close.size();
    return head + open + std::string (paddedSize - used, '.') + close + tail;
}

struct HostileDocument
{
    const char* name;
    std::string bytes;
    bool applied;
};

/** The table of documents: far too deep, far too large, and the largest and
    deepest that is still read (root, GlobalParameters chain and the extra
    chain together exactly at the depth limit, the text exactly at the size
    limit). */
std::vector<HostileDocument> hostileDocuments()
{
    return {
        { "30000 levels", stateDocument (30000), false },
        { "2 MB", stateDocument (0, 2u << 20), false },
        { "just inside both limits", stateDocument (Orvane::maxXmlDocumentDepth - 1, (size_t) Orvane::maxXmlDocumentBytes), true },
    };
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

/** Records the names the instance's watcher reports, to know when a change
    has been delivered. */
struct Probe : Tessarine::FileWatcher::FileWatcherListener
{
    void fileChanged (const juce::File& file, const juce::File&, int) override { names.add (file.getFileName()); }
    juce::StringArray names;
};

struct HostileFilesTest : ::testing::Test
{
    void SetUp() override { settingsRoot().deleteRecursively(); }
    void TearDown() override { settingsRoot().deleteRecursively(); }
};

void expectUnchanged (EQProcessor& processor)
{
    EXPECT_FLOAT_EQ (global (processor, "Sub"), 1.5f);
    EXPECT_EQ (processor.editorWidth.load(), 800);
    EXPECT_EQ (processor.editorHeight.load(), 453);
}

void expectApplied (EQProcessor& processor)
{
    EXPECT_FLOAT_EQ (global (processor, "Sub"), 2.5f);
    EXPECT_EQ (processor.editorWidth.load(), 900);
    EXPECT_EQ (processor.editorHeight.load(), 510);
}

void setKnownState (EQProcessor& processor)
{
    setGlobal (processor, "Sub", 1.5f);
    processor.editorWidth = 800;
    processor.editorHeight = 453;
}
} // namespace

TEST_F (HostileFilesTest, HostileDocumentsThroughTheHostState)
{
    const auto ordinary = stateDocument (0);
    double yardstick = 0.0;
    {
        EQProcessor processor;
        yardstick = millisecondsFor ([&] { processor.setStateInformation (ordinary.data(), (int) ordinary.size()); });
        expectApplied (processor);
    }

    for (const auto& document : hostileDocuments())
    {
        SCOPED_TRACE (document.name);
        auto processor = makePrepared (2);
        setKnownState (*processor);

        const auto elapsed = millisecondsFor ([&] { processor->setStateInformation (document.bytes.data(), (int) document.bytes.size()); });
        EXPECT_LT (elapsed, limitMsFor (yardstick));

        if (document.applied)
            expectApplied (*processor);
        else
            expectUnchanged (*processor);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        TestHelpers::fillSine (buffer, 1000.0, 48000.0);
        processor->processBlock (buffer, midi);
        EXPECT_TRUE (TestHelpers::allFinite (buffer));
    }
}

TEST_F (HostileFilesTest, HostileDocumentsAsTheDefaultFileWhenAnInstanceStarts)
{
    writeBytes (getDefaultPresetFile(), stateDocument (0));
    double yardstick = 0.0;
    {
        std::unique_ptr<EQProcessor> processor;
        yardstick = millisecondsFor ([&] { processor = std::make_unique<EQProcessor>(); });
        expectApplied (*processor);
    }

    for (const auto& document : hostileDocuments())
    {
        SCOPED_TRACE (document.name);
        const auto file = getDefaultPresetFile();
        writeBytes (file, document.bytes);

        std::unique_ptr<EQProcessor> processor;
        const auto elapsed = millisecondsFor ([&] { processor = std::make_unique<EQProcessor>(); });
        EXPECT_LT (elapsed, limitMsFor (yardstick));

        if (document.applied)
        {
            expectApplied (*processor);
            EXPECT_TRUE (processor->defaultPresetCache.isValid());
        }
        else
        {
            // The embedded defaults.
            EXPECT_FLOAT_EQ (global (*processor, "Sub"), 0.0f);
            EXPECT_EQ (processor->editorWidth.load(), EQProcessor::defaultEditorWidth);
            EXPECT_FALSE (processor->defaultPresetCache.isValid());
            EXPECT_FALSE (processor->isCurrentStateDefault());
        }

        // Left for the user's next save to replace.
        EXPECT_EQ (file.getSize(), (juce::int64) document.bytes.size());
    }
}

TEST_F (HostileFilesTest, HostileDocumentsAsTheDefaultFileWhileAnInstanceRuns)
{
    EQProcessor processor;
    Probe probe;
    processor.fileWatcher.addListener (&probe);
    setKnownState (processor);

    const auto file = getDefaultPresetFile();
    const auto ordinary = stateDocument (0);
    writeBytes (file, ordinary);
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return processor.defaultPresetCache.isValid(); }));

    // The watcher's delivery calls exactly this.
    const auto yardstick = millisecondsFor ([&] { processor.fileChanged (file, {}, 3); });

    for (const auto& document : hostileDocuments())
    {
        SCOPED_TRACE (document.name);

        // First an unusable file, so that each document is seen to arrive.
        writeBytes (file, "not a document");
        ASSERT_TRUE (TestHelpers::waitFor ([&] { return ! processor.defaultPresetCache.isValid(); }));

        probe.names.clear();
        writeBytes (file, document.bytes);
        ASSERT_TRUE (TestHelpers::waitFor ([&] { return probe.names.contains ("default_preset.xml"); }));
        TestHelpers::pumpMessages (50);

        EXPECT_EQ (processor.defaultPresetCache.isValid(), document.applied);
        expectUnchanged (processor); // the watcher only compares

        const auto elapsed = millisecondsFor ([&] { processor.fileChanged (file, {}, 3); });
        EXPECT_LT (elapsed, limitMsFor (yardstick));
        EXPECT_EQ (file.getSize(), (juce::int64) document.bytes.size());
    }

    processor.fileWatcher.removeListener (&probe);
}

namespace
{
/** What lies at a path, without following a link there. */
struct Entry
{
    mode_t type = 0;
    off_t size = -1;
    std::string linkTarget;
    struct timespec modified {};

    static Entry at (const juce::File& file)
    {
        Entry entry;
        struct stat info;

        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return entry;

        entry.type = info.st_mode & S_IFMT;
        entry.size = info.st_size;
        entry.modified = info.st_mtim;

        if (S_ISLNK (info.st_mode))
        {
            char target[4096] = {};
            const auto length = ::readlink (file.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
            entry.linkTarget.assign (target, (size_t) std::max<ssize_t> (length, 0));
        }

        return entry;
    }

    bool operator== (const Entry& other) const
    {
        return type == other.type && size == other.size && linkTarget == other.linkTarget
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

struct FileKind
{
    const char* name;
    std::function<bool (const juce::File&)> make;
};

const FileKind fileKinds[] = {
    { "link to /dev/zero", [] (const juce::File& f) { return ::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()) == 0; } },
    { "FIFO", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
    { "1 GB sparse file", [] (const juce::File& f) { return f.create().wasOk() && ::truncate (f.getFullPathName().toRawUTF8(), (off_t) 1 << 30) == 0; } },
    { "folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
};
} // namespace

TEST_F (HostileFilesTest, WhateverLiesWhereTheDefaultFileShouldBeAnInstanceStartsAtOnce)
{
    double yardstick = 0.0;
    {
        std::unique_ptr<EQProcessor> processor;
        yardstick = millisecondsFor ([&] { processor = std::make_unique<EQProcessor>(); });
    }

    for (const auto& kind : fileKinds)
    {
        SCOPED_TRACE (kind.name);
        settingsRoot().deleteRecursively();
        const auto file = getDefaultPresetFile();
        ASSERT_TRUE (kind.make (file));
        const auto before = Entry::at (file);

        std::unique_ptr<EQProcessor> processor;
        const auto elapsed = millisecondsFor ([&] { processor = std::make_unique<EQProcessor>(); });
        EXPECT_LT (elapsed, limitMsFor (yardstick));

        EXPECT_FLOAT_EQ (nodeValue (processor->customEqNode, "freq_01"),
                         (float) documentValues (BinaryData::customEqDefaults_xml, BinaryData::customEqDefaults_xmlSize).at ("freq_01"));
        EXPECT_FALSE (processor->defaultPresetCache.isValid());
        EXPECT_FALSE (processor->isCurrentStateDefault());

        processor.reset();
        EXPECT_TRUE (Entry::at (file) == before);
    }
}

TEST_F (HostileFilesTest, WhateverReplacesTheDefaultFileWhileAnInstanceRunsIsNeverRead)
{
    EQProcessor processor;
    Probe probe;
    processor.fileWatcher.addListener (&probe);

    processor.saveCurrentStateAsDefault();
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return processor.isCurrentStateDefault(); }));

    // The watcher's delivery calls exactly this.
    const auto yardstick = millisecondsFor ([&] { processor.fileChanged (getDefaultPresetFile(), {}, 3); });

    for (const auto& kind : fileKinds)
    {
        SCOPED_TRACE (kind.name);
        processor.saveCurrentStateAsDefault();
        ASSERT_TRUE (TestHelpers::waitFor ([&] { return processor.isCurrentStateDefault(); }));

        // Made aside and renamed into place, as one change of the path.
        const auto file = getDefaultPresetFile();
        const auto aside = file.getSiblingFile ("aside");
        aside.deleteRecursively();

        if (std::string (kind.name) == "folder")
            ASSERT_TRUE (file.deleteFile());

        ASSERT_TRUE (kind.make (aside));
        ASSERT_EQ (0, std::rename (aside.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()));
        const auto before = Entry::at (file);

        probe.names.clear();
        // The message thread would stay stuck in a read if the file were read.
        ASSERT_TRUE (TestHelpers::waitFor ([&] { return probe.names.contains ("default_preset.xml"); }));
        TestHelpers::pumpMessages (50);

        EXPECT_FALSE (processor.isCurrentStateDefault());

        const auto elapsed = millisecondsFor ([&] { processor.fileChanged (file, {}, 3); });
        EXPECT_LT (elapsed, limitMsFor (yardstick));
        EXPECT_TRUE (Entry::at (file) == before);

        // The user's save replaces it.
        if (std::string (kind.name) == "folder")
            ASSERT_TRUE (file.deleteRecursively());
    }

    processor.fileWatcher.removeListener (&probe);
}
