/*
 * Builds the map from each chain key to a lambda that creates that node's processor. Each call of
 * a lambda allocates a new instance, owned by the caller.
 */
#include "ModuleConstructors.h"

#include "GainProcessor.h"
#include "MultibandEQProcessor.h"

namespace Orvane
{
Tessarine::ModuleConstructorMap getModuleConstructors()
{
    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;

    // Each lambda converts its result to std::unique_ptr<juce::AudioProcessor>, so all five
    // lambdas share one return type.
    return {
        { inputModule, [] { return std::unique_ptr<juce::AudioProcessor> (std::make_unique<IO> (IO::audioInputNode)); } },
        { presetEqModule, [] { return std::unique_ptr<juce::AudioProcessor> (std::make_unique<MultibandEQProcessor<24>> (-18.0f, 18.0f)); } },
        { customEqModule, [] { return std::unique_ptr<juce::AudioProcessor> (std::make_unique<MultibandEQProcessor<5>> (-6.0f, 6.0f)); } },
        { outputGainModule, [] { return std::unique_ptr<juce::AudioProcessor> (std::make_unique<GainProcessor> (-12.0f, 12.0f)); } },
        { outputModule, [] { return std::unique_ptr<juce::AudioProcessor> (std::make_unique<IO> (IO::audioOutputNode)); } },
    };
}
} // namespace Orvane
