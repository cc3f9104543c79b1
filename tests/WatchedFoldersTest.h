#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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

    juce::File root, folder, other;
};
