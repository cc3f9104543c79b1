#include "NodeProcessor.h"

#include "XmlWriter.h"

namespace Orvane
{
NodeProcessor::NodeProcessor (const BusesProperties& buses,
                              const juce::Identifier& treeType,
                              juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor (buses),
      apvts (*this, nullptr, treeType, std::move (layout))
{
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter ("Bypass"));
}

NodeProcessor::~NodeProcessor() = default;

juce::AudioProcessorParameter* NodeProcessor::getBypassParameter() const
{
    return bypassParameter;
}

bool NodeProcessor::isBypassed() const noexcept
{
    return bypassParameter != nullptr && static_cast<const juce::AudioProcessorParameter*> (bypassParameter)->getValue() >= 0.5f;
}

bool NodeProcessor::isMonoOrStereoLayout (const BusesLayout& layouts)
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void NodeProcessor::writeNodeState (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destData)
{
    copyStringToMemoryBlock (valueTreeToXmlString (state.copyState()), destData);
}

bool NodeProcessor::replaceNodeState (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;

    auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (data), sizeInBytes));

    if (xml == nullptr)
        return false;

    state.replaceState (juce::ValueTree::fromXml (*xml));
    return true;
}
} // namespace Orvane
