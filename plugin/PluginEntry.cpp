#include "engine/EQProcessor.h"

/** The framework's plug-in wrappers call this once per instance and own the
    result. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Orvane::EQProcessor();
}
