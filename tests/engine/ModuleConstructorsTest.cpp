/*
 * Checks the constructor map that turns module keys 0 to 4 into processors: the audio input, a
 * 24-band EQ with ±18 dB gains, a 5-band EQ with ±6 dB gains, an output gain of ±12 dB and the
 * audio output. It then adds all five through the graph and chains them in key order.
 */
#include <gtest/gtest.h>

#include "engine/GainProcessor.h"
#include "engine/ModuleConstructors.h"
#include "engine/MultibandEQProcessor.h"

#include <set>

using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;

namespace
{
// Gives back a default range when the processor is no NodeProcessor or lacks the parameter, so a
// wrong type fails the comparisons below instead of dereferencing null.
juce::NormalisableRange<float> rangeOf (juce::AudioProcessor& processor, const char* id)
{
    auto* node = dynamic_cast<Orvane::NodeProcessor*> (&processor);
    if (node == nullptr || node->apvts.getParameter (id) == nullptr)
        return {};
    return node->apvts.getParameter (id)->getNormalisableRange();
}
} // namespace

TEST (ModuleConstructors, FiveKeysMakeTheChainNodes)
{
    const auto constructors = Orvane::getModuleConstructors();

    std::set<int> keys;
    for (const auto& entry : constructors)
        keys.insert (entry.first);
    EXPECT_EQ (keys, (std::set<int> { 0, 1, 2, 3, 4 }));

    // Uses at(), so a key missing from the map throws rather than calling an empty constructor.
    auto make = [&] (int key) { return constructors.at (key)(); };

    auto input = make (0);
    auto* inputIO = dynamic_cast<IO*> (input.get());
    ASSERT_NE (inputIO, nullptr);
    EXPECT_EQ (inputIO->getType(), IO::audioInputNode);

    auto presetEq = make (1);
    ASSERT_NE (dynamic_cast<Orvane::MultibandEQProcessor<24>*> (presetEq.get()), nullptr);
    EXPECT_EQ (presetEq->getName(), "24-band EQ");
    // Looking at the first and last band tells the ±18 dB EQ apart from the ±6 dB one below it.
    EXPECT_EQ (rangeOf (*presetEq, "gain_01").start, -18.0f);
    EXPECT_EQ (rangeOf (*presetEq, "gain_24").end, 18.0f);

    auto customEq = make (2);
    ASSERT_NE (dynamic_cast<Orvane::MultibandEQProcessor<5>*> (customEq.get()), nullptr);
    EXPECT_EQ (customEq->getName(), "5-band EQ");
    EXPECT_EQ (rangeOf (*customEq, "gain_01").start, -6.0f);
    EXPECT_EQ (rangeOf (*customEq, "gain_05").end, 6.0f);

    auto gain = make (3);
    ASSERT_NE (dynamic_cast<Orvane::GainProcessor*> (gain.get()), nullptr);
    EXPECT_EQ (gain->getName(), "Output Gain");
    EXPECT_EQ (rangeOf (*gain, "gain").start, -12.0f);
    EXPECT_EQ (rangeOf (*gain, "gain").end, 12.0f);

    auto output = make (4);
    auto* outputIO = dynamic_cast<IO*> (output.get());
    ASSERT_NE (outputIO, nullptr);
    EXPECT_EQ (outputIO->getType(), IO::audioOutputNode);

    // Every call makes a processor of its own.
    auto anotherGain = make (3);
    EXPECT_NE (anotherGain.get(), gain.get());
}

TEST (ModuleConstructors, ChainBuiltThroughTheGraph)
{
    Tessarine::ProcessorGraph graph (Orvane::getModuleConstructors());

    std::vector<juce::AudioProcessorGraph::Node::Ptr> nodes;
    for (int key = 0; key <= 4; ++key)
        nodes.push_back (graph.addModule (key, key * 100.0, 50.0, key != 0 && key != 4));

    for (int key = 0; key <= 4; ++key)
    {
        SCOPED_TRACE (key);
        const auto& node = nodes[(size_t) key];
        ASSERT_NE (node, nullptr);
        // IDs follow the order of adding and start at 1, so key 0 gets uid 1 and key 4 gets uid 5;
        // each factory is used once, so every instance id is 0.
        EXPECT_EQ (node->nodeID.uid, (juce::uint32) key + 1);
        EXPECT_EQ ((int) node->properties[Tessarine::GraphIDs::factoryId], key);
        EXPECT_EQ ((int) node->properties[Tessarine::GraphIDs::nodeInstanceId], 0);
    }

    // Four links between neighbours, two channels each, give the eight connections counted below.
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            graph.addConnection ({ { nodes[i]->nodeID, ch }, { nodes[i + 1]->nodeID, ch } });

    EXPECT_EQ (graph.graph.getConnections().size(), 8u);
    EXPECT_TRUE (graph.graph.isAnInputTo (*nodes.front(), *nodes.back()));

    nodes.clear();
}
