#include "ProcessorGraph.h"

namespace Tessarine
{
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

    if (entry == moduleConstructors.end() || ! entry->second)
        return {};

    return entry->second();
}

juce::AudioProcessorGraph::Node::Ptr ProcessorGraph::addModule (int key, double x, double y, bool isInteractable)
{
    auto node = graph.addNode (createModule (key));

    if (node == nullptr)
        return {};

    node->getProcessor()->enableAllBuses();

    auto& properties = node->properties;
    properties.set (GraphIDs::x, x);
    properties.set (GraphIDs::y, y);
    properties.set (GraphIDs::factoryId, key);

    const auto instance = instanceCounters[key]++;
    properties.set (GraphIDs::nodeInstanceId, instance);
    properties.set (GraphIDs::isInteractable, isInteractable);

    listeners.call ([&] (Listener& l) { l.nodeAdded (node->nodeID); });
    return node;
}

void ProcessorGraph::addConnection (const juce::AudioProcessorGraph::Connection& connection)
{
    graph.addConnection (connection);
    listeners.call ([&] (Listener& l) { l.connectionAdded (connection); });
}

void ProcessorGraph::clear()
{
    listeners.call ([] (Listener& l) { l.graphAboutToClear(); });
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
    const auto entry = instanceCounters.find (key);
    return entry == instanceCounters.end() ? 0 : entry->second;
}
} // namespace Tessarine
