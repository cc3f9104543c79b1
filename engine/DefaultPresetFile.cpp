#include "DefaultPresetFile.h"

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
