/*
 * Tests replaceFileWithTextSafely. It must write exactly the given bytes, keep the old file when a
 * write fails, leave no temporary files behind, and refuse when a directory occupies the target or
 * the parent folder is missing. Each test works in its own uniquely named temporary folder,
 * removed afterwards. FileSizeLimit imitates a full disk for the failure case.
 */
#include <gtest/gtest.h>

#include "engine/SafeFileReplace.h"

#include <csignal>
#include <sys/resource.h>

using Orvane::replaceFileWithTextSafely;

namespace
{
struct SafeFileReplaceTest : ::testing::Test
{
    void SetUp() override
    {
        // ctest runs test processes side by side: the name must be unique
        // across them, which a check for a free name is not.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("tonveil-replace-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());
        target = folder.getChildFile ("default_preset.xml");
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** Files in the folder other than the target (left-over temporaries). */
    int strayFiles() const
    {
        // Counts files and directories at the top level only. Anything other than the target, such
        // as a left-behind temporary, makes the count nonzero.
        int count = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile() != target)
                ++count;
        return count;
    }

    juce::File folder, target;
};

/** Lowers the process's file-size limit for the scope, so writes past it fail
    with EFBIG as on a full disk. */
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // test process. The handler is restored after the limit, in the reverse of the order they
        // were changed.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        // Only the soft limit is lowered, so the destructor can raise it back to its earlier
        // value.
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

TEST_F (SafeFileReplaceTest, WritesExactBytesAndLeavesNoTemporary)
{
    // CRLF line endings and a UTF-8 header check that the text arrives without line-ending
    // conversion or added bytes.
    const juce::String document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<A b=\"1.00\"/>\r\n";

    ASSERT_TRUE (target.replaceWithText ("old"));
    ASSERT_TRUE (replaceFileWithTextSafely (target, document));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), document);
    EXPECT_EQ (bytes.getSize(), (size_t) document.getNumBytesAsUTF8());
    EXPECT_EQ (strayFiles(), 0);
}

TEST_F (SafeFileReplaceTest, FailedWriteKeepsTheOldFile)
{
    const juce::String good = "<Good/>\r\n";
    ASSERT_TRUE (replaceFileWithTextSafely (target, good));

    // 10 characters repeated 100000 times gives 1,000,000 bytes, far past the 4096-byte limit.
    const juce::String large = juce::String::repeatedString ("0123456789", 100000); // 1 MB

    {
        FileSizeLimit limit (4096);
        EXPECT_FALSE (replaceFileWithTextSafely (target, large));
    }

    EXPECT_EQ (target.loadFileAsString(), good);
    EXPECT_EQ (strayFiles(), 0);
}

TEST_F (SafeFileReplaceTest, FolderInTheWayIsRefused)
{
    ASSERT_TRUE (target.createDirectory());
    EXPECT_FALSE (replaceFileWithTextSafely (target, "text"));
    EXPECT_TRUE (target.isDirectory());
}

TEST_F (SafeFileReplaceTest, MissingFolderIsRefused)
{
    const auto nowhere = folder.getChildFile ("missing").getChildFile ("default_preset.xml");
    EXPECT_FALSE (replaceFileWithTextSafely (nowhere, "text"));
    EXPECT_FALSE (nowhere.exists());
}

TEST_F (SafeFileReplaceTest, EmptyTextGivesAnEmptyFile)
{
    ASSERT_TRUE (target.replaceWithText ("old"));
    // Empty text still leaves the file in place, with size 0, rather than deleting it.
    EXPECT_TRUE (replaceFileWithTextSafely (target, {}));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.getSize(), 0);
}
