#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "FileWatcher.h"
#include "MessageThreadExclusion.h"
#include "MultibandEQProcessor.h"
#include "PrepareRequests.h"
#include "ProcessorGraph.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace Orvane
{
class GainProcessor;

/** The plug-in's processor: the one object per instance that the host sees.

    It owns the twelve host-visible global parameters, the processing graph
    with its fixed chain (input, 24-band preset equaliser, 5-band custom
    equaliser, output gain, output), the forwarding of global parameters to
    the node parameters, and the state document the host stores.

    Construction and destruction run on whichever thread the host uses,
    also while the message thread is running; processBlock on the audio
    thread; parameter changes and state loads on whichever thread makes them. */
class EQProcessor : public juce::AudioProcessor,
                    public juce::AudioProcessorValueTreeState::Listener,
                    public Tessarine::FileWatcher::FileWatcherListener
{
    /** Keeps the message thread out while the instance is built or torn
        down on another thread, waiting for it while it works (boundedly) and
        only briefly once it stands still. Declared first so that it is engaged
        before any member starts a timer or an asynchronous update, and
        destroyed last, after every member that the message thread could
        otherwise still be calling into (timers, asynchronous updates, the
        graph's rebuild). */
    MessageThreadExclusion messageThreadExclusion;

public:
    /** Where a forwarded global parameter goes: a graph node and the
        identifier of a parameter in that node's own tree. */
    struct ForwardTarget
    {
        juce::AudioProcessorGraph::NodeID nodeId;
        juce::String parameterId;
    };

    /** (speaker, earpad, timbre) choice indices. */
    using PresetKey = std::tuple<int, int, int>;

    /** One embedded preset document and its length in bytes. */
    struct PresetData
    {
        const char* data;
        int size;
    };

    /** The twelve embedded presets by headphone configuration. Built at
        module load, read-only afterwards. */
    static const std::map<PresetKey, PresetData> presetResourceMap;

    /** What loading one embedded preset document does to the preset
        equaliser's parameters, worked out once from the document so that a
        selection can be applied without parsing it again. */
    struct PresetTable
    {
        bool accepted = false;
        std::vector<NodeParameterValue> values;
    };

    /** Builds the whole instance: parameters, nodes, forwarding, wiring; then
        the per-user default settings when they exist and are accepted, else
        the embedded custom default with the preset of the default headphone
        configuration; then caches the default-settings file (creating it
        empty when missing) and watches its folder. On a thread other than
        the message thread it first waits for the message thread to be held
        and keeps it out until it is done, so no timer or deferred graph
        rebuild runs into a half-built instance. A working message thread is
        waited for while it works, up to MessageThreadExclusion::waitLimitMs
        from the start of its absence; one that stands still for
        MessageThreadExclusion::standingStillLimitMs is not waited for any
        longer (see the destructor for what that leaves open). */
    EQProcessor();

    /** Any thread. Off the message thread it first waits until the message
        thread is held, then keeps it out until the last member is gone, so
        no timer, asynchronous update, file-change delivery or graph rebuild
        runs into a half-destroyed instance: a message thread that is working
        gets through what was queued for it, timer messages included, while
        everything is still whole. A message thread that stands still for
        MessageThreadExclusion::standingStillLimitMs (blocked, perhaps on this
        very thread), or that has stayed away for
        MessageThreadExclusion::waitLimitMs whatever it did, is not waited for
        any longer, and one already given up on in the same absence (by the
        build before, say) not beyond a first look; what was queued for it
        can then still run during the teardown if it moves on before the
        teardown is done, which a message thread blocked on the tearing-down
        thread cannot. */
    ~EQProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    /** Any host thread: rewires the chain for the channel counts of the
        moment of the call and prepares every node, always on the message
        thread and after every preparation and release asked for before.
        Called from another thread, it hands the work over and waits only
        briefly for the message thread to take it up (not at all while the
        caller holds the callback lock); until the message thread has done
        it, realtime blocks come back silent and offline blocks wait for it.
        A rate or block size that is not positive is replaced by the last
        usable one (or 44100 Hz / 512), so the instance keeps working. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Any host thread: releases every node, through the same hand-over as
        prepareToPlay and in order with it. Every call is carried out,
        whenever the message thread gets to it, so the nodes start from the
        same state as with a free message thread, and the one called last is
        what the graph ends up with. */
    void releaseResources() override;

    /** Audio thread. Leaves the block untouched while "Bypass" is on;
        otherwise runs the chain with denormals flushed. Before the graph has
        been prepared, a realtime block comes back silent, while an offline
        (non-realtime) one waits for the preparation once per preparation:
        while the message thread works, up to offlineWorkingWaitMs; once it
        has stood still for offlinePreparationWaitMs, no longer. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    /** The global "Bypass", which the host wrappers use as their own bypass;
        none in LV2. The framework's LV2 client would write its "enabled"
        port into this parameter on every block, so neither the host nor the
        editor could ever switch "Bypass"; without one, that client passes
        the audio through itself while the host disables the plug-in, and
        "Bypass" stays an ordinary parameter. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    /** The one program carries the product's name: hosts list it by that
        name, and validators reject a program without one. */
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    /** The state document (any thread the host uses for project data). */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Applies a state document; a document that is not accepted is ignored. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Mono to mono and stereo to stereo only. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** The twelve global parameters in their fixed index order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** count floats spread evenly from 0.1 to 0.9 (the nodes' "y" positions). */
    static std::vector<float> makeNodePositions (int count);

    /** Message thread (or where there is none): removes every connection
        and wires the chain anew for the processor's current channel counts. */
    void rebuildGraphConnections();

    /** Gives the node's processor one input and one output bus with the given
        channel counts (0 means disabled). */
    void setNodeChannelLayout (juce::AudioProcessorGraph::Node::Ptr& node, int numInputs, int numOutputs);

    //==============================================================================
    /** Fills forwardingMap and listens to every forwarded global parameter.
        Called once by the constructor. */
    void setUpParameterForwarding();

    /** Global parameter listener, on the thread that changed the parameter:
        re-selects the preset for the headphone parameters, else copies the
        value into the forwarded node parameter. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Hands the preset of the current headphone configuration to the preset
        equaliser and keeps its bypass equal to "PresetEQBypass". */
    void applyPresetSelection();

    //==============================================================================
    /** The state tree (root "Orvane_EQProcessor"); safe off the message thread. */
    juce::ValueTree createStateTree();

    /** Parses a state document and applies it. False when the text does not
        parse or the document is not accepted. Used for host state and for
        the per-user default-settings file alike. */
    bool loadStateFromXml (const juce::String& text);

    /** Applies a parsed state tree: editor size, reset of the custom
        equaliser, preset re-selection, the saved global values, and finally
        every forwarded node parameter aligned with its global parameter. */
    bool applyStateTree (const juce::ValueTree& state);

    //==============================================================================
    /** Writes the current state into the per-user default-settings file,
        whole or not at all, and reloads the cache. Message thread. */
    void saveCurrentStateAsDefault();

    /** Re-reads the default-settings file into defaultPresetCache; false when
        the file is missing or is not XML. Message thread (or constructor). */
    bool loadDefaultPresetCache();

    /** Whether the current settings, apart from "Bypass", "gain" and the
        editor size, equal the stored default. Message thread. */
    bool isCurrentStateDefault();

    /** The "GlobalParameters" child of a state tree without "Bypass" and
        "gain", every number written with two decimals and every value a
        text; the invalid tree when there is no such child. */
    static juce::ValueTree createComparablePresetTree (const juce::ValueTree& state);

    /** A change in the watched settings folder, on the message thread: a
        change of the default file's own path reloads the cache. */
    void fileChanged (const juce::File& file, const juce::File& oldFile, int action) override;

    //==============================================================================
    Tessarine::ProcessorGraph processorGraph;

    juce::AudioProcessorGraph::Node::Ptr inputNode;
    juce::AudioProcessorGraph::Node::Ptr outputNode;
    juce::AudioProcessorGraph::Node::Ptr presetEqNode;
    juce::AudioProcessorGraph::Node::Ptr customEqNode;
    juce::AudioProcessorGraph::Node::Ptr outputGainNode;

    juce::AudioParameterBool* bypassParameter = nullptr;

    juce::AudioProcessorValueTreeState apvts;

    /** Watches the folder of the per-user default settings. */
    Tessarine::FileWatcher::FileWatcher fileWatcher;

    /** The parsed default-settings file; invalid when it is missing or not
        XML. Only the message thread touches it once construction is done. */
    juce::ValueTree defaultPresetCache;

    std::unordered_map<juce::String, ForwardTarget> forwardingMap;

    /** The preset documents applied to this instance's preset equaliser, by
        headphone configuration; built with the forwarding, constant after. */
    std::map<PresetKey, PresetTable> presetTables;

    juce::AudioParameterChoice* speakerParameter = nullptr;
    juce::AudioParameterChoice* earpadParameter = nullptr;
    juce::AudioParameterChoice* timbreParameter = nullptr;

    /** Size of the editor last shown. The editor writes it on the message
        thread while the host may read the state on any other thread. */
    std::atomic<int> editorWidth { defaultEditorWidth };
    std::atomic<int> editorHeight { defaultEditorHeight };

    static constexpr int defaultEditorWidth = 742;
    static constexpr int defaultEditorHeight = 420;

    /** How long prepareToPlay and releaseResources wait for a busy message
        thread to take up their work before returning without it. */
    static constexpr int messageThreadWaitMs = 40;

    /** How long an offline block waits for a preparation that the message
        thread has not carried out yet while that thread stands still, or
        cannot be watched: a host may block its message thread until the
        render is over, which would otherwise never end. Each preparation is
        waited for once at most. */
    static constexpr int offlinePreparationWaitMs = 5000;

    /** How long an offline block waits for a preparation while the message
        thread is working. Offline there is no deadline, so this is far longer
        than a working message thread keeps away (a session load, a plug-in
        scan); it only bounds the wait where a host's message thread spins or
        polls until the render is over. */
    static constexpr int offlineWorkingWaitMs = 30000;

    /** How often an offline block looks at the message thread while it waits. */
    static constexpr int offlineLookMs = 10;

private:
    /** Copies a global value (in its own units) into its forwarded node
        parameter; does nothing for identifiers that are not forwarded. */
    void forwardParameter (const juce::String& parameterID, float newValue);

    /** Fills presetTables from the embedded preset documents. */
    void buildPresetTables();

    /** Hands the embedded default document to the custom equaliser. */
    void applyCustomEqDefaults();

    /** Rewires the chain for the channel counts the host had when it asked
        and prepares the graph; runs on the message thread (or where there is
        no message thread at all; see prepareToPlay). */
    void prepareGraph (const PrepareRequests::Preparation& preparation);

    /** rebuildGraphConnections for the given channel counts and settings. */
    void rebuildGraphConnections (int ins, int outs, double sampleRate, int samplesPerBlock);

    /** Releases the graph's nodes; same thread as prepareGraph. */
    void releaseGraph();

    /** The output-gain node's processor; null only while there is none. */
    GainProcessor* outputGain() const;

    /** Has the requests up to this one carried out: at once where this
        thread may change the graph, else by the message thread, waiting for
        it only briefly and not at all under the callback lock. */
    void carryOut (std::uint64_t request);

    /** Offline processBlock: waits, boundedly, for a preparation still to be
        carried out; returns whether the graph is prepared. */
    bool waitForPreparation();

    /** Whether this thread must leave the graph work to the message thread:
        a message manager exists and this is not its thread. */
    static bool mustExcludeMessageThread();

    /** The preparations and releases asked for and carried out, shared with
        the work handed to the message thread, which may run after the
        instance is gone. Until all of them are carried out, processBlock
        gives silence (or waits, offline) instead of running a graph that is
        still being rebuilt. */
    std::shared_ptr<PrepareRequests> prepareRequests;

    // Channel counts and settings the nodes were last prepared with, so a
    // change of channel count re-prepares them and an unusable rate or block
    // size falls back to the last usable one.
    std::atomic<int> preparedInputChannels { -1 };
    std::atomic<int> preparedOutputChannels { -1 };
    double lastUsableSampleRate = 44100.0;
    int lastUsableBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQProcessor)
};
} // namespace Orvane
