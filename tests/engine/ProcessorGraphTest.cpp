/*
 * Tests ProcessorGraph, which builds juce::AudioProcessorGraph nodes from a map of factory keys to
 * constructors. It tags each node with its position, factory key, a per-key instance number and an
 * interactable flag, and tells listeners about added nodes, connection requests and clears. The
 * fixture builds a graph over four test constructors and attaches a Recorder that logs every
 * notification, so each test can check both the graph's state and what a listener heard. Further
 * tests cover refused keys, bus enabling, failed connections, clearing, destruction and audio
 * passing through a built chain.
 */
#include <gtest/gtest.h>

#include "InertProcessor.h"
#include "TestHelpers.h"
#include "engine/GainProcessor.h"
#include "engine/ProcessorGraph.h"

using Tessarine::ProcessorGraph;
using Graph = juce::AudioProcessorGraph;

namespace
{
/** A do-nothing processor with a side input that starts disabled. */
struct SideInputProcessor : public InertProcessor
{
    // The side bus is declared disabled by default, so NewNodesHaveEveryBusEnabled can show that
    // adding it to the graph is what turns it on.
    SideInputProcessor()
        : InertProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withInput ("Side", juce::AudioChannelSet::mono(), false)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)) {}

    const juce::String getName() const override { return "Side"; }
};

/** Counts its own destructions, to watch who releases nodes. */
struct CountedProcessor : public SideInputProcessor
{
    // The counter is shared with the test, so it stays readable after the graph has destroyed this
    // processor; each destruction adds one.
    explicit CountedProcessor (std::shared_ptr<int> counter) : destroyed (std::move (counter)) {}
    ~CountedProcessor() override { ++*destroyed; }
    std::shared_ptr<int> destroyed;
};

// unknownKey has no entry in testConstructors, so asking for it must produce nothing.
enum TestKey { inKey = 10, gainKey = 11, outKey = 12, sideKey = 13, unknownKey = 99 };

// Each lambda makes a new processor on every call, so two nodes with the same key never share a
// processor.
Tessarine::ModuleConstructorMap testConstructors()
{
    using IO = Graph::AudioGraphIOProcessor;
    return {
        { inKey, [] { return std::unique_ptr<juce::AudioProcessor> (std::make_unique<IO> (IO::audioInputNode)); } },
        { gainKey, [] { return std::unique_ptr<juce::AudioProcessor> (std::make_unique<Orvane::GainProcessor> (-12.0f, 12.0f)); } },
        { outKey, [] { return std::unique_ptr<juce::AudioProcessor> (std::make_unique<IO> (IO::audioOutputNode)); } },
        { sideKey, [] { return std::unique_ptr<juce::AudioProcessor> (std::make_unique<SideInputProcessor>()); } },
    };
}

// Keeps every notification in arrival order, duplicates included, so tests can compare whole
// sequences.
struct Recorder : public ProcessorGraph::Listener
{
    void nodeAdded (Graph::NodeID id) override { nodes.push_back (id); }
    void connectionAdded (const Graph::Connection& c) override { connections.push_back (c); }
    void graphAboutToClear() override { ++clears; }

    std::vector<Graph::NodeID> nodes;
    std::vector<Graph::Connection> connections;
    int clears = 0;
};

// Links one output channel of the first node to one input channel of the second.
Graph::Connection connect (Graph::NodeID from, int fromChannel, Graph::NodeID to, int toChannel)
{
    return { { from, fromChannel }, { to, toChannel } };
}

struct ProcessorGraphTest : public ::testing::Test
{
    ProcessorGraph graph { testConstructors() };
    Recorder recorder;

    ProcessorGraphTest() { graph.addListener (&recorder); }
    // The listener is removed before the members are destroyed, because the graph's destructor
    // sends a clear notification and the recorder, declared after the graph, is destroyed first.
    ~ProcessorGraphTest() override { graph.removeListener (&recorder); }
};
} // namespace

// Node IDs start at 1 and rise in adding order across all keys, while instance numbers count from
// 0 separately for each key.
TEST_F (ProcessorGraphTest, NodePropertiesAndInstanceNumbers)
{
    auto first = graph.addModule (gainKey, 10.5, -3.25, true);
    auto second = graph.addModule (gainKey, 0.0, 0.0, false);
    auto other = graph.addModule (inKey, 1.0, 2.0, false);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (other, nullptr);

    EXPECT_EQ (first->nodeID, Graph::NodeID { 1 });
    EXPECT_EQ (second->nodeID, Graph::NodeID { 2 });
    EXPECT_EQ (other->nodeID, Graph::NodeID { 3 });
    EXPECT_EQ (graph.graph.getNumNodes(), 3);

    // Exactly five properties, in order from x to isInteractable, stored as double, double, int,
    // int and bool.
    const auto& p = first->properties;
    EXPECT_EQ (p.size(), 5);
    ASSERT_TRUE (p[Tessarine::GraphIDs::x].isDouble());
    EXPECT_EQ ((double) p[Tessarine::GraphIDs::x], 10.5);
    ASSERT_TRUE (p[Tessarine::GraphIDs::y].isDouble());
    EXPECT_EQ ((double) p[Tessarine::GraphIDs::y], -3.25);
    ASSERT_TRUE (p[Tessarine::GraphIDs::factoryId].isInt());
    EXPECT_EQ ((int) p[Tessarine::GraphIDs::factoryId], (int) gainKey);
    ASSERT_TRUE (p[Tessarine::GraphIDs::nodeInstanceId].isInt());
    EXPECT_EQ ((int) p[Tessarine::GraphIDs::nodeInstanceId], 0);
    ASSERT_TRUE (p[Tessarine::GraphIDs::isInteractable].isBool());
    EXPECT_TRUE ((bool) p[Tessarine::GraphIDs::isInteractable]);

    EXPECT_EQ (p.getName (0).toString(), "x");
    EXPECT_EQ (p.getName (4).toString(), "isInteractable");

    EXPECT_EQ ((int) second->properties[Tessarine::GraphIDs::nodeInstanceId], 1);
    EXPECT_FALSE ((bool) second->properties[Tessarine::GraphIDs::isInteractable]);
    EXPECT_EQ ((int) other->properties[Tessarine::GraphIDs::nodeInstanceId], 0);
    EXPECT_EQ ((int) other->properties[Tessarine::GraphIDs::factoryId], (int) inKey);

    // A key that was never added reports a count of 0 rather than failing.
    EXPECT_EQ (graph.getInstanceCount (gainKey), 2);
    EXPECT_EQ (graph.getInstanceCount (inKey), 1);
    EXPECT_EQ (graph.getInstanceCount (outKey), 0);

    EXPECT_EQ (recorder.nodes, (std::vector<Graph::NodeID> { first->nodeID, second->nodeID, other->nodeID }));
    EXPECT_NE (first->getProcessor(), second->getProcessor());
}

// createModule only makes a processor. An unknown key adds no node, notifies no listener and
// leaves every count unchanged.
TEST_F (ProcessorGraphTest, UnknownKeyMakesNothing)
{
    EXPECT_EQ (graph.createModule (unknownKey), nullptr);
    ASSERT_NE (graph.createModule (gainKey), nullptr);

    auto first = graph.addModule (gainKey, 0.0, 0.0, true);
    EXPECT_EQ (graph.addModule (unknownKey, 1.0, 1.0, true), nullptr);

    EXPECT_EQ (graph.graph.getNumNodes(), 1);
    EXPECT_EQ (graph.getInstanceCount (unknownKey), 0);
    EXPECT_EQ (graph.getInstanceCount (gainKey), 1);
    EXPECT_EQ (recorder.nodes.size(), 1u);

    // The graph still works afterwards; the framework may have used up an
    // ID on the refused node, so only ask for a fresh, larger one.
    auto next = graph.addModule (gainKey, 0.0, 0.0, true);
    ASSERT_NE (next, nullptr);
    EXPECT_GT (next->nodeID.uid, first->nodeID.uid);
    // The refused key did not disturb the gain count, so the second gain node is instance 1.
    EXPECT_EQ ((int) next->properties[Tessarine::GraphIDs::nodeInstanceId], 1);
}

TEST_F (ProcessorGraphTest, NewNodesHaveEveryBusEnabled)
{
    // Outside the graph the side bus stays disabled, as its declaration says.
    SideInputProcessor plain;
    ASSERT_FALSE (plain.getBus (true, 1)->isEnabled());

    auto node = graph.addModule (sideKey, 0.0, 0.0, true);
    ASSERT_NE (node, nullptr);
    EXPECT_TRUE (node->getProcessor()->getBus (true, 1)->isEnabled());
    // Three input channels: two from the stereo main input and one from the mono side input that
    // is now enabled.
    EXPECT_EQ (node->getProcessor()->getTotalNumInputChannels(), 3);
}

// Listeners hear every addConnection call, even one that changes nothing or fails, while the graph
// keeps only the single valid connection.
TEST_F (ProcessorGraphTest, ConnectionsAreReportedWhetherOrNotMade)
{
    auto in = graph.addModule (inKey, 0.0, 0.0, false);
    auto gain = graph.addModule (gainKey, 0.0, 0.0, true);

    const auto wanted = connect (in->nodeID, 0, gain->nodeID, 0);
    graph.addConnection (wanted);
    EXPECT_EQ (graph.graph.getConnections().size(), 1u);
    EXPECT_TRUE (graph.graph.isConnected (wanted));

    graph.addConnection (wanted); // already there
    EXPECT_EQ (graph.graph.getConnections().size(), 1u);

    // No node 77 exists, and channel 40 is beyond the gain node's inputs, so neither request can
    // be made.
    const auto toNowhere = connect (in->nodeID, 0, Graph::NodeID { 77 }, 0);
    graph.addConnection (toNowhere);
    const auto badChannel = connect (in->nodeID, 0, gain->nodeID, 40);
    graph.addConnection (badChannel);
    EXPECT_EQ (graph.graph.getConnections().size(), 1u);

    ASSERT_EQ (recorder.connections.size(), 4u);
    EXPECT_EQ (recorder.connections[0], wanted);
    EXPECT_EQ (recorder.connections[1], wanted);
    EXPECT_EQ (recorder.connections[2], toNowhere);
    EXPECT_EQ (recorder.connections[3], badChannel);
}

// Clearing an empty graph still notifies. Clearing removes nodes, connections and instance counts,
// so instance numbering starts again at 0.
TEST_F (ProcessorGraphTest, ClearNotifiesAndForgetsCounts)
{
    graph.clear();
    EXPECT_EQ (recorder.clears, 1);
    EXPECT_EQ (graph.graph.getNumNodes(), 0);
    EXPECT_FALSE (graph.hasInstanceCounts());

    graph.addModule (gainKey, 0.0, 0.0, true);
    graph.addModule (gainKey, 0.0, 0.0, true);
    graph.addConnection (connect (Graph::NodeID { 1 }, 0, Graph::NodeID { 2 }, 0));
    EXPECT_TRUE (graph.hasInstanceCounts());

    graph.clear();
    EXPECT_EQ (recorder.clears, 2);
    EXPECT_EQ (graph.graph.getNumNodes(), 0);
    EXPECT_TRUE (graph.graph.getConnections().empty());
    EXPECT_FALSE (graph.hasInstanceCounts());

    auto again = graph.addModule (gainKey, 0.0, 0.0, true);
    EXPECT_EQ ((int) again->properties[Tessarine::GraphIDs::nodeInstanceId], 0);
}

TEST (ProcessorGraphLifetime, DestructorClearsAndReleasesNodes)
{
    Recorder recorder;
    auto destroyed = std::make_shared<int> (0);

    {
        // The map is passed directly, so key 1 here is unrelated to the fixture's keys.
        ProcessorGraph graph ({ { 1, [destroyed] { return std::unique_ptr<juce::AudioProcessor> (std::make_unique<CountedProcessor> (destroyed)); } } });
        graph.addListener (&recorder);
        auto node = graph.addModule (1, 0.0, 0.0, true);
        ASSERT_NE (node, nullptr);
        node = nullptr; // the graph holds the only reference now
        EXPECT_EQ (*destroyed, 0);
    }

    // The recorder was declared before the graph and outlives it, so it can show the single clear
    // that the graph's destructor sent before it released the processor.
    EXPECT_EQ (recorder.clears, 1);
    EXPECT_EQ (*destroyed, 1);
}

// A listener keeps what it heard before removal and gets nothing afterwards.
TEST_F (ProcessorGraphTest, RemovedListenerHearsNothing)
{
    Recorder second;
    graph.addListener (&second);
    graph.addModule (gainKey, 0.0, 0.0, true);
    graph.removeListener (&second);
    graph.addModule (gainKey, 0.0, 0.0, true);
    graph.clear();

    EXPECT_EQ (second.nodes.size(), 1u);
    EXPECT_EQ (second.clears, 0);
    EXPECT_EQ (recorder.nodes.size(), 2u);
    EXPECT_EQ (recorder.clears, 1);
}

TEST_F (ProcessorGraphTest, AudioRunsThroughTheBuiltChain)
{
    auto in = graph.addModule (inKey, 0.0, 0.0, false);
    auto gain = graph.addModule (gainKey, 0.0, 0.0, true);
    auto out = graph.addModule (outKey, 0.0, 0.0, false);
    // Each of the two channels runs input to gain to output.
    for (int ch = 0; ch < 2; ++ch)
    {
        graph.addConnection (connect (in->nodeID, ch, gain->nodeID, ch));
        graph.addConnection (connect (gain->nodeID, ch, out->nodeID, ch));
    }

    auto& node = dynamic_cast<Orvane::GainProcessor&> (*gain->getProcessor());
    auto& gainParameter = *node.apvts.getParameter ("gain");
    gainParameter.setValueNotifyingHost (gainParameter.convertTo0to1 (-6.0f));

    // The graph needs its channel layout and preparation before processBlock can run the chain.
    graph.graph.setPlayConfigDetails (2, 2, 48000.0, 512);
    graph.graph.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    TestHelpers::fillSine (buffer, 1000.0, 48000.0, 0.5f);
    graph.graph.processBlock (buffer, midi);

    // The node was given its target before preparing, so there is no ramp.
    const auto expected = 0.5 * std::pow (10.0, -0.3) / std::sqrt (2.0);
    // -6 dB is 10^-0.3, about 0.501, and a 0.5 sine has an RMS of 0.5/√2, about 0.354, so the
    // expected value is about 0.177. Ten cycles of 1 kHz at 48 kHz take 480 samples, a whole
    // number of periods.
    EXPECT_NEAR (TestHelpers::rms (buffer, 0, 0, 480), expected, 1.0e-4);
    EXPECT_NEAR (TestHelpers::rms (buffer, 1, 0, 480), expected, 1.0e-4);
}
