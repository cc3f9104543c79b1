#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace Orvane
{
/** The per-user default-settings file, "default_preset.xml" in Orvane/Tonveil
    below the user's application-data folder. Creates the two folders when
    they are missing; neither creates nor tests the file. Any thread. */
juce::File getDefaultPresetFile();

/** Removes every child whose "id" property equals one of ids exactly; the
    other children keep their order. */
void removeChildrenWithIds (juce::ValueTree& tree, const std::vector<juce::String>& ids);
} // namespace Orvane
