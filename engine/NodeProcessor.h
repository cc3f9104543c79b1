#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Orvane
{
/** Base of the processors that live inside the processing graph: each owns
    its own parameter tree, built from the layout its subclass hands in, and
    exposes that tree's "Bypass" as its bypass parameter.

    The node parameters are internal; the main processor forwards its global
    parameters to them. */
class NodeProcessor : public juce::AudioProcessor
{
public:
    ~NodeProcessor() override;

    /** The node's own "Bypass" (null only for a layout without one). */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    /** True exactly for mono in to mono out and stereo in to stereo out.
        Shared by every processor of the plug-in. */
    static bool isMonoOrStereoLayout (const BusesLayout& layouts);

    /** The node's parameter tree as the system's XML text (two-decimal
        numbers, CR LF), written into destData. Shared node body. */
    static void writeNodeState (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destData);

    /** Parses UTF-8 XML text of at most sizeInBytes bytes and, when it parses
        as a whole document within the reading limits (parseXmlSafely),
        makes it the tree's state whatever its root tag; anything after the
        root element is ignored. Returns whether the state was replaced. */
    static bool replaceNodeState (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes);

    juce::AudioProcessorValueTreeState apvts;

protected:
    NodeProcessor (const BusesProperties& buses,
                   const juce::Identifier& treeType,
                   juce::AudioProcessorValueTreeState::ParameterLayout layout);

    juce::AudioParameterBool* bypassParameter = nullptr;

    /** True when the bypass parameter reads 0.5 or more. Audio thread safe. */
    bool isBypassed() const noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeProcessor)
};
} // namespace Orvane
