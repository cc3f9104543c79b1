#include "SafeFileReplace.h"

namespace Orvane
{
bool replaceFileWithTextSafely (const juce::File& target, const juce::String& text)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto numBytes = text.getNumBytesAsUTF8();

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        if (numBytes > 0 && ! out.write (text.toRawUTF8(), numBytes))
            return false;

        out.flush(); // also syncs the file to disk

        if (out.getStatus().failed() || out.getPosition() != (juce::int64) numBytes)
            return false;
    }

    // What reached the disk, not what the stream believes it wrote.
    if (temporary.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace Orvane
