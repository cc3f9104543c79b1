#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace Orvane
{
/** The per-user default-settings file, "default_preset.xml" in Orvane/Tonveil
    below the user's application-data folder. Creates the two folders when
    they are missing; neither creates nor tests the file. Any thread. */
juce::File getDefaultPresetFile();

/** The whole text of a file that can be read as a document: a regular file
    (after following links) of at most maxBytes bytes, read as the framework
    reads text files (UTF-8, or UTF-16 with a byte-order mark). Nothing for
    anything else: a missing file, a folder, a device, a FIFO (never opened
    in a way that waits for a writer), a larger file, one that grows past
    maxBytes while it is read, or one that cannot be read. Never reads more
    than maxBytes + 1 bytes. Any thread. */
std::optional<juce::String> readTextFileWithin (const juce::File& file, int maxBytes);

/** Removes every child whose "id" property equals one of ids exactly; the
    other children keep their order. */
void removeChildrenWithIds (juce::ValueTree& tree, const std::vector<juce::String>& ids);
} // namespace Orvane
