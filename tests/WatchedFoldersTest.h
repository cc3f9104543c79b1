#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdio>

/** A fixture with a fresh temporary root holding two folders: "watched" and
    "other" (for moves in and out). The root's name is unique across the test
    processes that ctest runs side by side; it is deleted after each test. */
class WatchedFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("tonveil-watch-" + juce::Uuid().toString());
        ASSERT_TRUE (root.createDirectory());
        folder = root.getChildFile ("watched");
        other = root.getChildFile ("other");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (other.createDirectory());
    }

    void TearDown() override { root.deleteRecursively(); }

    // In place: juce::File::replaceWithText saves through a temporary file
    // and a rename, which would add changes of its own.
    static void write (const juce::File& f, const char* text)
    {
        juce::FileOutputStream out (f);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.truncate();
        out.writeText (text, false, false, nullptr);
    }

    // rename(2) itself: both halves of the move must reach the watcher.
    static void rename (const juce::File& from, const juce::File& to)
    {
        ASSERT_EQ (0, std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()));
    }

    juce::File root, folder, other;
};
