/*
 * Builds the nodes of a framework processing graph from a table of creator functions and tells
 * registered listeners about each node added, each connection requested and each clear. addModule
 * gets a processor from createModule, adds it as a node and tags it with position, factory key,
 * instance number and the interactable flag before notifying. instanceCounters is shared by
 * addModule, clear and getInstanceCount. The destructor runs clear, so listeners hear of the
 * teardown.
 */
#include "ProcessorGraph.h"

#include <utility>

namespace Tessarine
{
namespace
{
    // GCC 12 reports the iterator that juce::ListenerList links into the list
    // for the length of a call as a dangling pointer (-Wdangling-pointer); the
    // list unlinks it before the call returns, so the warning is silenced here
    // and nowhere else.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    // Every listener notification goes through this one function, so the warning stays silenced
    // only around the list call.
    template <typename Listeners, typename Callback>
    void callListeners (Listeners& listeners, Callback&& callback)
    {
        listeners.call (std::forward<Callback> (callback));
    }
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif
} // namespace

ProcessorGraph::ProcessorGraph (ModuleConstructorMap constructors)
    : moduleConstructors (std::move (constructors))
{
}

ProcessorGraph::~ProcessorGraph()
{
    clear();
}

std::unique_ptr<juce::AudioProcessor> ProcessorGraph::createModule (int key) const
{
    const auto entry = moduleConstructors.find (key);

    // An unknown key and a key mapped to an empty function both give an empty pointer.
    if (entry == moduleConstructors.end() || ! entry->second)
        return {};

    return entry->second();
}

juce::AudioProcessorGraph::Node::Ptr ProcessorGraph::addModule (int key, double x, double y, bool isInteractable)
{
    auto node = graph.addNode (createModule (key));

    // A failed creation returns here, before any counter or listener is touched.
    if (node == nullptr)
        return {};

    node->getProcessor()->enableAllBuses();

    auto& properties = node->properties;
    properties.set (GraphIDs::x, x);
    properties.set (GraphIDs::y, y);
    properties.set (GraphIDs::factoryId, key);

    // Post-increment: the first node of a key gets instance 0 and the second gets 1, while the
    // stored count becomes 2.
    const auto instance = instanceCounters[key]++;
    properties.set (GraphIDs::nodeInstanceId, instance);
    properties.set (GraphIDs::isInteractable, isInteractable);

    callListeners (listeners, [&] (Listener& l) { l.nodeAdded (node->nodeID); });
    return node;
}

void ProcessorGraph::addConnection (const juce::AudioProcessorGraph::Connection& connection)
{
    graph.addConnection (connection);
    // The graph's result is ignored, so listeners hear of refused connections too.
    callListeners (listeners, [&] (Listener& l) { l.connectionAdded (connection); });
}

void ProcessorGraph::clear()
{
    // Listeners are told before the nodes are removed, so they can still look them up.
    callListeners (listeners, [] (Listener& l) { l.graphAboutToClear(); });
    graph.clear();
    instanceCounters.clear();
}

void ProcessorGraph::addListener (Listener* listener)
{
    listeners.add (listener);
}

void ProcessorGraph::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

int ProcessorGraph::getInstanceCount (int key) const
{
    // find is used instead of operator[], so a query never inserts a key and hasInstanceCounts
    // stays accurate.
    const auto entry = instanceCounters.find (key);
    return entry == instanceCounters.end() ? 0 : entry->second;
}
} // namespace Tessarine
