/*
 * Implements the node base class. The constructor builds the parameter tree from the subclass's
 * layout and looks up its Bypass. The static helpers check bus layouts and write or replace a
 * tree's state as XML text.
 */
#include "NodeProcessor.h"

#include "SafeXmlParse.h"
#include "XmlWriter.h"

namespace Orvane
{
NodeProcessor::NodeProcessor (const BusesProperties& buses,
                              const juce::Identifier& treeType,
                              juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : juce::AudioProcessor (buses),
      apvts (*this, nullptr, treeType, std::move (layout))
{
    // The cast gives null when the layout has no "Bypass" or when that parameter is not a bool.
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter ("Bypass"));
}

NodeProcessor::~NodeProcessor() = default;

juce::AudioProcessorParameter* NodeProcessor::getBypassParameter() const
{
    return bypassParameter;
}

bool NodeProcessor::isBypassed() const noexcept
{
    // The call goes through the base class, where getValue is public. It reads the normalised
    // value, so true reads 1 and false reads 0.
    return bypassParameter != nullptr && static_cast<const juce::AudioProcessorParameter*> (bypassParameter)->getValue() >= 0.5f;
}

bool NodeProcessor::isMonoOrStereoLayout (const BusesLayout& layouts)
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // Input must match output, so stereo in with mono out is refused.
    return layouts.getMainInputChannelSet() == output;
}

void NodeProcessor::writeNodeState (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destData)
{
    copyStringToMemoryBlock (valueTreeToXmlString (state.copyState()), destData);
}

bool NodeProcessor::replaceNodeState (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes)
{
    // Null data, an empty block or a block over maxXmlDocumentBytes is refused before any text is
    // built.
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxXmlDocumentBytes)
        return false;

    // A document cut short (no end tag, or half of one) does not get past
    // the bounded parse; whatever follows the root element is not read.
    auto xml = parseXmlSafely (juce::String::fromUTF8 (static_cast<const char*> (data), sizeInBytes));

    if (xml == nullptr)
        return false;

    state.replaceState (juce::ValueTree::fromXml (*xml));
    return true;
}
} // namespace Orvane
