#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace Tessarine
{
/** Factory key to creator; every call of a creator makes a new processor
    and hands it to the caller. */
using ModuleConstructorMap = std::unordered_map<int, std::function<std::unique_ptr<juce::AudioProcessor>()>>;

/** Names of the properties that ProcessorGraph::addModule stores on each node. */
namespace GraphIDs
{
    inline const juce::Identifier x { "x" };
    inline const juce::Identifier y { "y" };
    inline const juce::Identifier factoryId { "factoryId" };
    inline const juce::Identifier nodeInstanceId { "nodeInstanceId" };
    inline const juce::Identifier isInteractable { "isInteractable" };
} // namespace GraphIDs

/** Holds a framework processing graph and builds its nodes from a table of
    creator functions keyed by a small integer, tagging each node with its
    position, factory key and instance number, and telling listeners about
    nodes and connections added and about the graph being cleared.

    Takes no lock of its own: call it from the thread that builds or tears
    down the owning processor (the message thread, so that topology changes
    apply at once). */
class ProcessorGraph
{
public:
    /** Told about changes made through the ProcessorGraph, on the thread
        that made them. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A node was added through addModule. */
        virtual void nodeAdded (juce::AudioProcessorGraph::NodeID nodeId) = 0;
        /** A connection was requested, whether or not the graph accepted it. */
        virtual void connectionAdded (const juce::AudioProcessorGraph::Connection& connection) = 0;
        /** The graph is about to lose all its nodes and connections. */
        virtual void graphAboutToClear() = 0;
    };

    explicit ProcessorGraph (ModuleConstructorMap constructors);
    /** Clears the graph (telling the listeners) before the members go. */
    ~ProcessorGraph();

    /** A new processor from the creator stored under key; empty for an
        unknown key. */
    std::unique_ptr<juce::AudioProcessor> createModule (int key) const;

    /** Makes a processor of the key and adds it as a node carrying the
        properties of GraphIDs. Returns the node, or an empty pointer with
        nothing changed when no node could be made. */
    juce::AudioProcessorGraph::Node::Ptr addModule (int key, double x, double y, bool isInteractable);

    /** Asks the graph for the connection (a refused one is simply not made)
        and tells the listeners either way. */
    void addConnection (const juce::AudioProcessorGraph::Connection& connection);

    /** Tells the listeners, then removes every node and connection and
        forgets the instance counts. */
    void clear();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Number of nodes made from the key so far: the instance number the
        next node of that key receives. */
    int getInstanceCount (int key) const;
    /** Whether any key has been counted since construction or the last clear. */
    bool hasInstanceCounts() const noexcept { return ! instanceCounters.empty(); }

    juce::AudioProcessorGraph graph;

private:
    ModuleConstructorMap moduleConstructors;
    juce::ListenerList<Listener> listeners;
    std::map<int, int> instanceCounters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorGraph)
};
} // namespace Tessarine
