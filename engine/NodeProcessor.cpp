#include "NodeProcessor.h"

#include "SafeXmlParse.h"
#include "XmlWriter.h"

namespace Orvane
{
namespace
{
    // The framework's parser accepts a document cut short ("<Root><PARAM
    // id=..." with no end) and returns what it read so far; applying that would
    // reset every parameter it lost to its default. A whole document ends
    // with its root's end tag, or with "/>" when the root is empty.
    bool endsWithRootElement (const juce::String& text, const juce::XmlElement& root)
    {
        const auto trimmed = text.trimEnd();

        if (! trimmed.endsWithChar ('>'))
            return false;

        if (trimmed.endsWith ("/>") && root.getNumChildElements() == 0)
            return true;

        const auto lastEndTag = trimmed.lastIndexOf ("</");
        return lastEndTag >= 0
            && trimmed.substring (lastEndTag + 2, trimmed.length() - 1).trim() == root.getTagName();
    }
} // namespace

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

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), sizeInBytes);
    auto xml = parseXmlSafely (text);

    if (xml == nullptr || ! endsWithRootElement (text, *xml))
        return false;

    state.replaceState (juce::ValueTree::fromXml (*xml));
    return true;
}
} // namespace Orvane
