/*
 * Tests the default preset that EQProcessor keeps in the user's application data folder. The first
 * instance creates the folders and an empty file. A save writes the instance's state there. New
 * instances load that file and compare their current state against a cached copy of it, ignoring
 * Bypass, gain and the editor size. Other instances and other processes follow changes to the file
 * through each instance's file watcher. The fixture deletes the whole settings root before and
 * after each test, so every test starts with no folders and no file.
 */
#include <gtest/gtest.h>

#include "EQProcessorTestSupport.h"
#include "TestHelpers.h"

#include "engine/DefaultPresetFile.h"

#include <thread>

using namespace EQProcessorTestSupport;
using Orvane::EQProcessor;
using Orvane::getDefaultPresetFile;

namespace
{
/** Every test starts on a machine without settings folders (each test
    process has a home of its own; see TestMain). */
struct DefaultSettingsTest : ::testing::Test
{
    void SetUp() override
    {
        // Removing the whole root, not just the file, also removes the product folder, which
        // FirstInstanceCreatesFoldersAndAnEmptyFile asserts is absent before its first instance is
        // built.
        settingsRoot().deleteRecursively();
    }

    void TearDown() override
    {
        // Leaves no default behind for whatever runs next in this process.
        settingsRoot().deleteRecursively();
    }

    static juce::File settingsRoot()
    {
        // The vendor folder; the default file lies two levels below it, in its product folder, as
        // the first test spells out.
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Orvane");
    }

    static juce::MemoryBlock stateOf (EQProcessor& processor)
    {
        juce::MemoryBlock block;
        // The serialised state, which SaveWritesTheStateAndComparesEqual expects to match the
        // saved file byte for byte.
        processor.getStateInformation (block);
        return block;
    }

    /** Waits until the watcher has told the instance about the file. */
    static bool waitForAnswer (EQProcessor& processor, bool expected)
    {
        // The watcher delivers changes asynchronously, so this polls for up to ten seconds and
        // returns false on timeout, so the check fails instead of hanging.
        return TestHelpers::waitFor ([&] { return processor.isCurrentStateDefault() == expected; }, 10000);
    }
};

// Builds a state document with the given root tag and an editor size of 900 by 510; params must
// bring its own indentation and CRLF line ends, as the non-finite case below does.
juce::String documentWith (const juce::String& rootTag, const juce::String& params)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" + rootTag
         + " Version=\"1.0.3\" EditorWidth=\"900.00\" EditorHeight=\"510.00\">\r\n  <GlobalParameters>\r\n"
         + params + "  </GlobalParameters>\r\n</" + rootTag + ">\r\n";
}
} // namespace

TEST_F (DefaultSettingsTest, FirstInstanceCreatesFoldersAndAnEmptyFile)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Orvane")
                              .getChildFile ("Tonveil")
                              .getChildFile ("default_preset.xml");
    // Shows that the folders come from the constructor and not from an earlier test.
    ASSERT_FALSE (expected.getParentDirectory().exists());

    EQProcessor processor;

    EXPECT_EQ (getDefaultPresetFile(), expected);
    EXPECT_TRUE (expected.existsAsFile());
    // The created file is empty, so nothing compares equal to it and no cache is built from it.
    EXPECT_EQ (expected.getSize(), 0);
    EXPECT_FALSE (processor.isCurrentStateDefault());
    EXPECT_FALSE (processor.defaultPresetCache.isValid());

    // The embedded defaults: the custom equaliser at its document.
    EXPECT_FLOAT_EQ (nodeValue (processor.customEqNode, "freq_01"),
                     (float) documentValues (BinaryData::customEqDefaults_xml, BinaryData::customEqDefaults_xmlSize).at ("freq_01"));
}

TEST_F (DefaultSettingsTest, SaveWritesTheStateAndComparesEqual)
{
    EQProcessor processor;
    // Both values move off their defaults, so the saved state is not just the embedded one.
    setGlobal (processor, "Sub", 3.0f);
    setGlobal (processor, "Speaker", 1.0f);

    processor.saveCurrentStateAsDefault();

    juce::MemoryBlock onDisk;
    ASSERT_TRUE (getDefaultPresetFile().loadFileAsData (onDisk));
    // Byte for byte against the instance's state.
    EXPECT_EQ (onDisk, stateOf (processor));
    EXPECT_TRUE (processor.isCurrentStateDefault());
}

TEST_F (DefaultSettingsTest, ComparisonIgnoresBypassGainAndEditorSizeOnly)
{
    struct Change
    {
        const char* id;
        float value;
        bool staysDefault;
    };

    // Each change is applied and then undone; only Bypass and gain leave the answer true.
    const Change changes[] = {
        { "Bypass", 1.0f, true },
        { "gain", -7.0f, true },
        { "Sub", 0.1f, false },
        { "Treble", -6.0f, false },
        { "Speaker", 2.0f, false },
        { "Earpad", 1.0f, false },
        { "Timbre", 1.0f, false },
        { "PresetEQBypass", 1.0f, false },
        { "CustomEQBypass", 1.0f, false },
    };

    EQProcessor processor;
    processor.saveCurrentStateAsDefault();
    ASSERT_TRUE (processor.isCurrentStateDefault());

    for (const auto& change : changes)
    {
        const auto before = global (processor, change.id);
        setGlobal (processor, change.id, change.value);
        EXPECT_EQ (processor.isCurrentStateDefault(), change.staysDefault) << change.id;

        // Setting the value back must make the answer true again, so the comparison follows
        // current values rather than a flag that any change sets.
        setGlobal (processor, change.id, before);
        EXPECT_TRUE (processor.isCurrentStateDefault()) << change.id << " set back";
    }

    // The editor size is also left out of the comparison.
    processor.editorWidth = 1060;
    processor.editorHeight = 600;
    EXPECT_TRUE (processor.isCurrentStateDefault());
}

TEST_F (DefaultSettingsTest, ComparableTreeDropsBypassAndGainAndRoundsNumbers)
{
    juce::ValueTree state ("Whatever");
    juce::ValueTree globals ("GlobalParameters");
    // Bypass appears twice and both copies are dropped, as is gain, so two of the five PARAMs
    // remain: Sub's 3.499 rounded to two decimals as "3.50", and Mid's "abc", which is no number
    // and is kept as written.
    for (auto [id, value] : { std::pair { "Bypass", "1" }, { "Sub", "3.499" }, { "gain", "4" }, { "Bypass", "0" }, { "Mid", "abc" } })
        globals.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
    state.appendChild (globals, nullptr);

    const auto comparable = EQProcessor::createComparablePresetTree (state);

    ASSERT_TRUE (comparable.hasType ("GlobalParameters"));
    ASSERT_EQ (comparable.getNumChildren(), 2);
    EXPECT_EQ (comparable.getChild (0)["value"].toString(), juce::String ("3.50"));
    EXPECT_EQ (comparable.getChild (1)["value"].toString(), juce::String ("abc"));
    EXPECT_EQ (state.getChild (0).getNumChildren(), 5); // the original is untouched

    // A tree without GlobalParameters yields an invalid comparable tree.
    EXPECT_FALSE (EQProcessor::createComparablePresetTree (juce::ValueTree ("NoGlobals")).isValid());
}

TEST_F (DefaultSettingsTest, ReorderedOrIncompleteFilesNeverCompareEqual)
{
    EQProcessor processor;
    processor.saveCurrentStateAsDefault();

    auto xml = juce::parseXML (getDefaultPresetFile());
    ASSERT_NE (xml, nullptr);
    auto* globals = xml->getChildByName ("GlobalParameters");
    ASSERT_NE (globals, nullptr);

    // Swap the first two compared PARAMs.
    auto* sub = globals->getChildByAttribute ("id", "Sub");
    // Passing false keeps the element alive, so it can be inserted again at the front.
    globals->removeChildElement (sub, false);
    globals->insertChildElement (sub, 0);
    ASSERT_TRUE (getDefaultPresetFile().replaceWithText (xml->toString()));
    // Rereads the file directly instead of waiting for the watcher.
    processor.loadDefaultPresetCache();
    // The same parameters in another order compare unequal, so the comparison depends on order.
    EXPECT_FALSE (processor.isCurrentStateDefault());

    // This time the element is deleted, which leaves the file one parameter short.
    globals->removeChildElement (globals->getChildByAttribute ("id", "Sub"), true);
    ASSERT_TRUE (getDefaultPresetFile().replaceWithText (xml->toString()));
    processor.loadDefaultPresetCache();
    EXPECT_FALSE (processor.isCurrentStateDefault());
}

TEST_F (DefaultSettingsTest, OtherRootWithEqualParametersComparesEqualButIsNotLoaded)
{
    EQProcessor reference;
    juce::MemoryBlock state;
    reference.getStateInformation (state);
    auto text = state.toString().replace ("Orvane_EQProcessor", "SomethingElse");

    // The reference instance's state, under another root tag.
    ASSERT_TRUE (getDefaultPresetFile().replaceWithText (text));

    EQProcessor processor;
    // The comparison sees only the parameters, so this is equal, yet a file under a foreign root
    // is not applied.
    EXPECT_TRUE (processor.isCurrentStateDefault());
    EXPECT_EQ (processor.editorWidth.load(), 742); // the file was not applied
}

TEST_F (DefaultSettingsTest, NewInstanceStartsFromTheSavedDefault)
{
    {
        // Scoped so that the first instance is gone before the second one reads the file in its
        // constructor.
        EQProcessor first;
        setGlobal (first, "Sub", -2.5f);
        setGlobal (first, "gain", 4.0f);
        setGlobal (first, "Bypass", 1.0f);
        setGlobal (first, "Timbre", 1.0f);
        first.editorWidth = 1060;
        first.editorHeight = 600;
        first.saveCurrentStateAsDefault();
    }

    EQProcessor second;
    EXPECT_FLOAT_EQ (global (second, "Sub"), -2.5f);
    EXPECT_FLOAT_EQ (global (second, "gain"), 4.0f);
    // Bypass and gain, ignored by the comparison, are still restored from the file.
    EXPECT_FLOAT_EQ (global (second, "Bypass"), 1.0f);
    EXPECT_FLOAT_EQ (global (second, "Timbre"), 1.0f);
    // The custom equaliser's first band gain matches the saved Sub value, -2.5.
    EXPECT_FLOAT_EQ (nodeValue (second.customEqNode, "gain_01"), -2.5f);
    EXPECT_EQ (second.editorWidth.load(), 1060);
    EXPECT_EQ (second.editorHeight.load(), 600);
    EXPECT_TRUE (second.isCurrentStateDefault());
}

TEST_F (DefaultSettingsTest, UnacceptableFilesFallBackToEmbeddedDefaults)
{
    struct Case
    {
        const char* name;
        juce::String content;
        bool cacheValid;
    };

    // Empty or unparsable files leave the cache invalid. Files that parse, though under the wrong
    // root, without parameters or with non-finite values, give a valid cache but are not applied.
    const Case cases[] = {
        { "empty", {}, false },
        { "not XML", "this is not a document", false },
        { "wrong root", "<GlobalParameters><PARAM id=\"Sub\" value=\"5\"/></GlobalParameters>", true },
        { "no parameters", "<Orvane_EQProcessor EditorWidth=\"900\" EditorHeight=\"510\"/>", true },
        { "non-finite values", documentWith ("Orvane_EQProcessor", "    <PARAM id=\"Sub\" value=\"nan\"/>\r\n    <PARAM id=\"gain\" value=\"-inf\"/>\r\n"), true },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a fresh root, with nothing left by the case before.
        settingsRoot().deleteRecursively();
        ASSERT_TRUE (getDefaultPresetFile().replaceWithText (c.content)) << c.name;

        EQProcessor processor;
        EXPECT_EQ (processor.defaultPresetCache.isValid(), c.cacheValid) << c.name;
        EXPECT_FLOAT_EQ (global (processor, "Sub"), 0.0f) << c.name;
        EXPECT_TRUE (std::isfinite (global (processor, "gain"))) << c.name;
        EXPECT_FLOAT_EQ (nodeValue (processor.customEqNode, "freq_01"),
                         (float) documentValues (BinaryData::customEqDefaults_xml, BinaryData::customEqDefaults_xmlSize).at ("freq_01"))
            << c.name;
    }
}

TEST_F (DefaultSettingsTest, FolderWhereTheFileShouldBeIsHarmless)
{
    // A directory at the file's path, which a save must not replace.
    ASSERT_TRUE (getDefaultPresetFile().createDirectory());

    EQProcessor processor;
    EXPECT_FALSE (processor.isCurrentStateDefault());

    processor.saveCurrentStateAsDefault(); // refused, nothing replaced
    EXPECT_TRUE (getDefaultPresetFile().isDirectory());
    EXPECT_FALSE (processor.isCurrentStateDefault());

    // The audio path of a processor prepared by makePrepared still gives finite output for a 1 kHz
    // sine at 48 kHz while the path is a directory.
    auto processed = makePrepared (2);
    juce::AudioBuffer<float> buffer (2, 512);
    TestHelpers::fillSine (buffer, 1000.0, 48000.0);
    juce::MidiBuffer midi;
    processed->processBlock (buffer, midi);
    EXPECT_TRUE (TestHelpers::allFinite (buffer));
}

TEST_F (DefaultSettingsTest, SaveInOneInstanceReachesAnother)
{
    EQProcessor first;
    EQProcessor second;

    setGlobal (first, "Bass", 2.0f);
    // The same change in both, so the first's saved state matches the second's.
    setGlobal (second, "Bass", 2.0f);
    ASSERT_FALSE (second.isCurrentStateDefault());

    first.saveCurrentStateAsDefault();
    // The second instance learns of the save only through its watcher.
    EXPECT_TRUE (waitForAnswer (second, true));

    // Deleting the file makes every instance's answer false.
    ASSERT_TRUE (getDefaultPresetFile().deleteFile());
    EXPECT_TRUE (waitForAnswer (second, false));
    EXPECT_TRUE (waitForAnswer (first, false));
    EXPECT_FALSE (getDefaultPresetFile().exists()); // not re-created until a save or a new instance
}

TEST_F (DefaultSettingsTest, InstancesFollowTheFileAfterTheSettingsFolderWasDeletedAndMadeAgain)
{
    // First the product folder is deleted, then the whole vendor root.
    const juce::File folders[] = { getDefaultPresetFile().getParentDirectory(), settingsRoot() };

    for (const auto& folder : folders)
    {
        SCOPED_TRACE (folder.getFileName());
        settingsRoot().deleteRecursively();

        EQProcessor first;
        EQProcessor second;
        setGlobal (first, "Treble", -2.0f);
        setGlobal (second, "Treble", -2.0f);
        first.saveCurrentStateAsDefault();
        ASSERT_TRUE (waitForAnswer (second, true));

        ASSERT_TRUE (folder.deleteRecursively());
        ASSERT_TRUE (waitForAnswer (first, false));
        // Dispatches messages for a while, so the watchers can deliver the deletion before the
        // folder is made again.
        TestHelpers::pumpMessages (200);

        // Made again by the other instance's save.
        setGlobal (first, "Treble", 3.0f);
        setGlobal (second, "Treble", 3.0f);
        // This save makes the deleted folders again.
        second.saveCurrentStateAsDefault();
        ASSERT_TRUE (second.isCurrentStateDefault());

        // Within a second, the first instance must pick up a file in the folder that was made
        // again.
        EXPECT_TRUE (TestHelpers::waitFor ([&] { return first.isCurrentStateDefault(); }, 1000));

        // And it keeps following.
        setGlobal (first, "Treble", 1.0f);
        setGlobal (second, "Treble", 1.0f);
        second.saveCurrentStateAsDefault();
        EXPECT_TRUE (TestHelpers::waitFor ([&] { return first.isCurrentStateDefault(); }, 1000));
    }
}

TEST_F (DefaultSettingsTest, RenamesReloadOnlyForTheDefaultFilesOwnPath)
{
    /** Records the names the instance's watcher reports, to know when a
        change has been delivered. */
    struct Probe : Tessarine::FileWatcher::FileWatcherListener
    {
        void fileChanged (const juce::File& file, const juce::File&, int) override { names.add (file.getFileName()); }
        juce::StringArray names;
    };

    EQProcessor processor;
    Probe probe;
    // The probe listens to the same watcher the instance uses.
    processor.fileWatcher.addListener (&probe);

    processor.saveCurrentStateAsDefault();
    // The save's own report arrives first, so the reports that follow come from the move.
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return probe.names.contains ("default_preset.xml"); }));
    ASSERT_TRUE (processor.isCurrentStateDefault());

    const auto file = getDefaultPresetFile();
    const auto aside = file.getSiblingFile ("aside.xml");

    // Moving the default file away: only the new path is compared, so the cache stays.
    ASSERT_TRUE (file.moveFileTo (aside));
    // Written after the move; once the marker has been reported, the move has been delivered too.
    ASSERT_TRUE (file.getSiblingFile ("marker.txt").replaceWithText ("x"));
    ASSERT_TRUE (TestHelpers::waitFor ([&] { return probe.names.contains ("aside.xml") && probe.names.contains ("marker.txt"); }));
    // The cache stays, since only a change at the default's own path reloads it.
    EXPECT_TRUE (processor.isCurrentStateDefault());

    // Renaming another file onto the default's name reloads it.
    setGlobal (processor, "Mid", 4.0f);
    EXPECT_FALSE (processor.isCurrentStateDefault());
    EQProcessor writer;
    setGlobal (writer, "Mid", 4.0f);
    juce::MemoryBlock state;
    writer.getStateInformation (state);
    // The writer's state goes into the aside file, which is then renamed onto the default's path.
    ASSERT_TRUE (aside.replaceWithData (state.getData(), state.getSize()));
    ASSERT_TRUE (aside.moveFileTo (file));
    EXPECT_TRUE (waitForAnswer (processor, true));

    // Removed before the probe goes out of scope.
    processor.fileWatcher.removeListener (&probe);
}

// Run only as a helper process of SavesFromTwoProcessesNeverTearTheFile.
TEST (DefaultSettingsSaver, SavesRepeatedly)
{
    // Skipped unless launched by SavesFromTwoProcessesNeverTearTheFile, which sets this variable.
    if (std::getenv ("TONVEIL_TEST_SAVER") == nullptr)
        GTEST_SKIP() << "helper process of SavesFromTwoProcessesNeverTearTheFile";

    EQProcessor processor;
    juce::Random random;

    // 150 saves, each with Sub drawn from -6 up to 6.
    for (int i = 0; i < 150; ++i)
    {
        setGlobal (processor, "Sub", random.nextFloat() * 12.0f - 6.0f);
        processor.saveCurrentStateAsDefault();
    }
}

TEST_F (DefaultSettingsTest, SavesFromTwoProcessesNeverTearTheFile)
{
    {
        // A complete file exists before the readers start.
        EQProcessor first;
        first.saveCurrentStateAsDefault();
    }

    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    // Set only around the launches, so the child processes inherit both variables and this process
    // is rid of them again right after.
    setenv ("TONVEIL_TEST_SAVER", "1", 1);
    setenv ("TONVEIL_TEST_SHARED_HOME", "1", 1);

    juce::ChildProcess savers[2];
    for (auto& saver : savers)
        ASSERT_TRUE (saver.start (juce::StringArray { executable, "--gtest_filter=DefaultSettingsSaver.SavesRepeatedly" }));

    unsetenv ("TONVEIL_TEST_SAVER");
    unsetenv ("TONVEIL_TEST_SHARED_HOME");

    int reads = 0;
    const auto file = getDefaultPresetFile();

    // Reads the file over and over while either saver runs; every read must parse and carry the
    // root and GlobalParameters, so a partly written file fails the test.
    while (savers[0].isRunning() || savers[1].isRunning())
    {
        const auto text = file.loadFileAsString();
        auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr) << "read " << reads << ": " << text.length() << " characters";
        ASSERT_TRUE (xml->hasTagName ("Orvane_EQProcessor"));
        ASSERT_NE (xml->getChildByName ("GlobalParameters"), nullptr);
        ++reads;
    }

    for (auto& saver : savers)
    {
        EXPECT_TRUE (saver.waitForProcessToFinish (60000));
        // On a failure, the saver's output is shown with its exit code.
        EXPECT_EQ (saver.getExitCode(), 0u) << saver.readAllProcessOutput();
    }

    // At least one read must have happened while the savers ran.
    EXPECT_GT (reads, 0);
    EXPECT_NE (juce::parseXML (file), nullptr);
}
