#include "DefaultPresetFile.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace Orvane
{
namespace
{
    juce::File childFolderCreatedIfMissing (const juce::File& parent, const char* name)
    {
        auto folder = parent.getChildFile (name);

        if (folder.getFullPathName().isEmpty() || ! folder.exists())
            folder.createDirectory(); // a failure shows later, where the folder is needed

        return folder;
    }
} // namespace

juce::File getDefaultPresetFile()
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto maker = childFolderCreatedIfMissing (base, "Orvane");
    const auto product = childFolderCreatedIfMissing (maker, "Tonveil");
    return product.getChildFile ("default_preset.xml");
}

std::optional<juce::String> readTextFileWithin (const juce::File& file, int maxBytes)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty() || maxBytes < 0)
        return std::nullopt;

    juce::MemoryBlock data;

   #if JUCE_WINDOWS
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return std::nullopt;

    juce::FileInputStream in (file);

    if (! in.openedOk() || in.readIntoMemoryBlock (data, (juce::ssize_t) maxBytes + 1) > (size_t) maxBytes)
        return std::nullopt;
   #else
    // The type and size are checked before opening: opening a FIFO for
    // reading waits for a writer, and a device such as /dev/zero never ends.
    struct stat info;

    if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > (off_t) maxBytes)
        return std::nullopt;

    // Should the path have been replaced since the check, the open must
    // still not wait, and the descriptor is checked again.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return std::nullopt;

    bool usable = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= (off_t) maxBytes;

    // A file that grows while it is read is cut off one byte past the limit
    // and refused.
    char chunk[16384];

    while (usable)
    {
        const auto wanted = (size_t) std::min<juce::int64> ((juce::int64) sizeof (chunk), (juce::int64) maxBytes + 1 - (juce::int64) data.getSize());
        const auto count = ::read (fd, chunk, wanted);

        if (count < 0 && errno == EINTR)
            continue;

        if (count <= 0)
        {
            usable = count == 0;
            break;
        }

        data.append (chunk, (size_t) count);
        usable = data.getSize() <= (size_t) maxBytes;
    }

    ::close (fd);

    if (! usable)
        return std::nullopt;
   #endif

    return juce::String::createStringFromData (data.getData(), (int) data.getSize());
}

void removeChildrenWithIds (juce::ValueTree& tree, const std::vector<juce::String>& ids)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto id = tree.getChild (i)["id"].toString();

        if (std::find (ids.begin(), ids.end(), id) != ids.end())
            tree.removeChild (i, nullptr);
    }
}
} // namespace Orvane
