#include "EQProcessor.h"

#include "BinaryData.h"
#include "DefaultPresetFile.h"
#include "GainProcessor.h"
#include "LockOwnership.h"
#include "MessageThreadWatch.h"
#include "ModuleConstructors.h"
#include "NodeProcessor.h"
#include "ParamHelpers.h"
#include "PrepareRequests.h"
#include "SafeFileReplace.h"
#include "SafeXmlParse.h"
#include "XmlWriter.h"
#include "editor/FinalPluginEditor.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace Orvane
{
namespace
{
    const juce::Identifier stateTreeType { "Orvane_EQProcessor" };
    const juce::Identifier globalTreeType { "GlobalParameters" };
    const juce::String stateVersion { "1.0.3" };

    const juce::StringArray macroNames { "Sub", "Bass", "Mid", "Upper Mid", "Treble" };

    // Made once, so that forwarding it never builds a string on the audio thread.
    const juce::String presetEqBypassId { "PresetEQBypass" };

    bool isHeadphoneParameter (const juce::String& id)
    {
        return id == "Speaker" || id == "Earpad" || id == "Timbre";
    }

    /** A stored value as a number: 0 when it is absent, not a number, or
        does not read as a finite number ("nan", "inf", 1e999), so nothing
        non-finite can reach a parameter. */
    double readStoredNumber (const juce::var& value)
    {
        if (value.isVoid())
            return 0.0;

        const auto number = value.toString().trim().getDoubleValue();
        return std::isfinite (number) ? number : 0.0;
    }

    /** A stored editor dimension: the integer part of the number the text
        starts with; 0 when absent or unusable. */
    int readStoredDimension (const juce::var& value)
    {
        const auto number = readStoredNumber (value);

        if (! (number >= 1.0))
            return 0;

        return (int) std::min (number, (double) std::numeric_limits<int>::max());
    }
} // namespace

const std::map<EQProcessor::PresetKey, EQProcessor::PresetData> EQProcessor::presetResourceMap {
    { { 0, 0, 0 }, { BinaryData::preset_0_0_0_xml, BinaryData::preset_0_0_0_xmlSize } },
    { { 0, 0, 1 }, { BinaryData::preset_0_0_1_xml, BinaryData::preset_0_0_1_xmlSize } },
    { { 0, 1, 0 }, { BinaryData::preset_0_1_0_xml, BinaryData::preset_0_1_0_xmlSize } },
    { { 0, 1, 1 }, { BinaryData::preset_0_1_1_xml, BinaryData::preset_0_1_1_xmlSize } },
    { { 1, 0, 0 }, { BinaryData::preset_1_0_0_xml, BinaryData::preset_1_0_0_xmlSize } },
    { { 1, 0, 1 }, { BinaryData::preset_1_0_1_xml, BinaryData::preset_1_0_1_xmlSize } },
    { { 1, 1, 0 }, { BinaryData::preset_1_1_0_xml, BinaryData::preset_1_1_0_xmlSize } },
    { { 1, 1, 1 }, { BinaryData::preset_1_1_1_xml, BinaryData::preset_1_1_1_xmlSize } },
    { { 2, 0, 0 }, { BinaryData::preset_2_0_0_xml, BinaryData::preset_2_0_0_xmlSize } },
    { { 2, 0, 1 }, { BinaryData::preset_2_0_1_xml, BinaryData::preset_2_0_1_xmlSize } },
    { { 2, 1, 0 }, { BinaryData::preset_2_1_0_xml, BinaryData::preset_2_1_0_xmlSize } },
    { { 2, 1, 1 }, { BinaryData::preset_2_1_1_xml, BinaryData::preset_2_1_1_xmlSize } },
};

namespace
{
    /** One "PARAM" child of a preset document: its identifier and, when it
        has one, its value read as the parameter tree reads it. */
    struct PresetDocumentEntry
    {
        juce::String id;
        std::optional<float> value;
    };

    struct ParsedPresetDocument
    {
        bool accepted = false;
        std::vector<PresetDocumentEntry> entries;
    };

    ParsedPresetDocument parsePresetDocument (const EQProcessor::PresetData& preset)
    {
        ParsedPresetDocument parsed;

        if (preset.data == nullptr || preset.size <= 0)
            return parsed;

        auto xml = parseXmlSafely (juce::String::fromUTF8 (preset.data, preset.size));

        if (xml == nullptr)
            return parsed;

        parsed.accepted = true;

        for (const auto& child : juce::ValueTree::fromXml (*xml))
        {
            PresetDocumentEntry entry { child["id"].toString(), std::nullopt };

            if (const auto* value = child.getPropertyPointer ("value"))
                entry.value = (float) *value;

            parsed.entries.push_back (std::move (entry));
        }

        return parsed;
    }

    /** The embedded preset documents, parsed once per module on first use
        (the first processor's construction). */
    const std::map<EQProcessor::PresetKey, ParsedPresetDocument>& parsedPresetDocuments()
    {
        static const auto documents = []
        {
            std::map<EQProcessor::PresetKey, ParsedPresetDocument> parsed;

            for (const auto& [key, preset] : EQProcessor::presetResourceMap)
                parsed[key] = parsePresetDocument (preset);

            return parsed;
        }();

        return documents;
    }
} // namespace

//==============================================================================
EQProcessor::EQProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      // Hosts may build instances on their own threads. The parameter trees
      // start their timers before they are filled in, and topology changes
      // made off the message thread leave the graph a rebuild to do there:
      // neither may run before the instance is complete.
      messageThreadExclusion (true),
      processorGraph (getModuleConstructors()),
      apvts (*this, nullptr, globalTreeType, createParameterLayout())
{
    prepareRequests = std::make_shared<PrepareRequests> ([this] (const PrepareRequests::Preparation& preparation) { prepareGraph (preparation); },
                                                         [this] { releaseGraph(); });

    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter ("Bypass"));
    speakerParameter = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter ("Speaker"));
    earpadParameter = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter ("Earpad"));
    timbreParameter = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter ("Timbre"));

    apvts.addParameterListener ("Speaker", this);
    apvts.addParameterListener ("Earpad", this);
    apvts.addParameterListener ("Timbre", this);

    const auto positions = makeNodePositions (5);
    juce::AudioProcessorGraph::Node::Ptr* const slots[] = { &inputNode, &presetEqNode, &customEqNode, &outputGainNode, &outputNode };

    for (int key = inputModule; key <= outputModule; ++key)
    {
        const bool interactable = key != inputModule && key != outputModule;
        *slots[key] = processorGraph.addModule (key, 0.5, (double) positions[(size_t) key], interactable);
    }

    setUpParameterForwarding();
    rebuildGraphConnections();

    // The user's default settings, when there are any and they are accepted;
    // otherwise the embedded defaults.
    bool loaded = false;

    if (const auto text = readTextFileWithin (getDefaultPresetFile(), maxXmlDocumentBytes))
        loaded = loadStateFromXml (*text);

    if (! loaded)
    {
        applyCustomEqDefaults();
        applyPresetSelection();
    }

    loadDefaultPresetCache();

    // An empty file marks the place for the first save; a folder of that
    // name is left alone.
    const auto file = getDefaultPresetFile();

    if (! file.existsAsFile())
        file.create();

    const auto folder = file.getParentDirectory();

    if (folder.getFullPathName().isNotEmpty() && folder.exists())
    {
        fileWatcher.addListener (this);
        fileWatcher.watchPath (folder);
    }

    messageThreadExclusion.release();
}

EQProcessor::~EQProcessor()
{
    // The framework's LV2 client destroys instances on the host's thread
    // while the plug-in's message thread keeps running its timers and
    // asynchronous updates, some of them ours (the parameter trees' timers,
    // the graph's rebuild and its render-sequence timer, file-change
    // delivery). A timer callback already running is not stopped by
    // stopTimer and restarts its timer at its end, so the message thread has
    // to be held before anything goes: the exclusion waits for it while it
    // works, letting it run what is queued (a timer message behind a long
    // repaint, say) into a whole instance, and keeps it out until the last
    // member is gone (the exclusion is destroyed last). Work handed to it
    // later finds the instance gone, and a preparation it is carrying out is
    // finished first. A message thread that stands still for the exclusion's
    // limit is given up on, since it may be blocked on this thread, and so is
    // one that has stayed away for the exclusion's bound, since it may spin
    // or poll while it waits for this thread; it then runs nothing while it
    // stays there, but one that was kept away by something else and moves on
    // before the teardown is done could still run what was queued for it
    // before the exclusion's message.
    messageThreadExclusion.engage();

    prepareRequests->detach();

    fileWatcher.stopWatching();
    fileWatcher.removeListener (this);

    for (const auto& entry : forwardingMap)
        apvts.removeParameterListener (entry.first, this);

    apvts.removeParameterListener ("Speaker", this);
    apvts.removeParameterListener ("Earpad", this);
    apvts.removeParameterListener ("Timbre", this);
}

//==============================================================================
const juce::String EQProcessor::getName() const
{
    return "Halvo Tonveil";
}

bool EQProcessor::mustExcludeMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && ! messageManager->isThisTheMessageThread();
}

void EQProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Some wrappers prepare with the previous rate, which can still be 0; a
    // zero block size would leave the graph without a rendering buffer.
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
        lastUsableSampleRate = sampleRate;
    else
        sampleRate = lastUsableSampleRate;

    if (maximumExpectedSamplesPerBlock > 0)
        lastUsableBlockSize = maximumExpectedSamplesPerBlock;
    else
        maximumExpectedSamplesPerBlock = lastUsableBlockSize;

    // The channel counts and the output gain's posted target are the host's
    // of this moment: it may change the layout, load a state or automate
    // "gain" before the message thread gets to this preparation, and all of
    // that comes after the preparation, as it would have with a free message
    // thread. (The framework's LV2 hosting, for one, makes a new instance for
    // every preparation and loads the state into it right after.) What the
    // preparation does to the posted target is done here too, so that a
    // preparation asked for later, while this one still waits, starts from
    // where this one leaves the gain.
    auto* gain = outputGain();

    carryOut (prepareRequests->requestPreparation ({ sampleRate, maximumExpectedSamplesPerBlock,
                                                     getTotalNumInputChannels(), getTotalNumOutputChannels(),
                                                     gain != nullptr ? std::optional<float> (gain->notePreparationAsked()) : std::nullopt }));
}

void EQProcessor::releaseResources()
{
    // Through the same hand-over as preparing, in order with it: a release
    // is what resets the nodes' state, so one never gets lost behind a
    // later preparation.
    carryOut (prepareRequests->requestRelease());
}

void EQProcessor::carryOut (std::uint64_t request)
{
    if (! mustExcludeMessageThread())
    {
        prepareRequests->performPending();
        return;
    }

    // Hosts on Linux prepare on threads of their own, some from inside their
    // audio callback with the callback lock held, while the message thread
    // may be busy or even waiting for that lock: the caller is kept only
    // briefly, and not at all while it holds the callback lock. Until the
    // message thread gets to the work, processBlock gives silence (or, when
    // rendering offline, waits for it). Each message carries out whatever
    // is queued by then, so those behind it find nothing left to do.
    const bool posted = MessageThreadWatch::post ([requests = prepareRequests] { requests->performPending(); });

    if (posted && ! LockOwnership::isHeldByCurrentThread (getCallbackLock()))
        prepareRequests->waitUntilTakenUp (request, messageThreadWaitMs);
}

void EQProcessor::prepareGraph (const PrepareRequests::Preparation& preparation)
{
    const int ins = preparation.inputChannels;
    const int outs = preparation.outputChannels;

    rebuildGraphConnections (ins, outs, preparation.sampleRate, preparation.blockSize);

    // The framework's graph re-prepares its nodes only when rate, block size
    // or precision change. A node that keeps its old preparation after a
    // change of channel count would be handed more channels than it has
    // filters for, so a new channel count releases the nodes first.
    if (ins != preparedInputChannels || outs != preparedOutputChannels)
        processorGraph.graph.releaseResources();

    preparedInputChannels = ins;
    preparedOutputChannels = outs;

    // The graph prepares a node only when its settings change; whatever it
    // does, the factor is for this preparation alone.
    auto* gain = outputGain();

    if (gain != nullptr)
        gain->setFactorPostedBeforePreparation (preparation.postedGainFactor);

    processorGraph.graph.prepareToPlay (preparation.sampleRate, preparation.blockSize);

    if (gain != nullptr)
        gain->setFactorPostedBeforePreparation (std::nullopt);
}

GainProcessor* EQProcessor::outputGain() const
{
    return outputGainNode != nullptr ? dynamic_cast<GainProcessor*> (outputGainNode->getProcessor()) : nullptr;
}

void EQProcessor::releaseGraph()
{
    processorGraph.graph.releaseResources();
    preparedInputChannels = -1;
    preparedOutputChannels = -1;
}

void EQProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (static_cast<const juce::AudioProcessorParameter*> (bypassParameter)->getValue() >= 0.5f)
        return;

    // Until the message thread has prepared the graph, silence, as the graph
    // itself would give; running it then could meet a rebuild in progress.
    // An offline render has no deadline, and a silent block there would be
    // a hole in the bounce: it waits for the preparation instead.
    if (! prepareRequests->isPrepared() && ! (isNonRealtime() && waitForPreparation()))
    {
        buffer.clear();
        return;
    }

    juce::ScopedNoDenormals noDenormals;

    const int ins = getTotalNumInputChannels();
    const int outs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (! buffer.hasBeenCleared())
        for (int channel = ins; channel < outs; ++channel)
            buffer.clear (channel, 0, buffer.getNumSamples());

    processorGraph.graph.processBlock (buffer, midi);
}

bool EQProcessor::waitForPreparation()
{
    // The message thread would wait here for itself.
    if (! mustExcludeMessageThread())
    {
        prepareRequests->performPending();
        return prepareRequests->isPrepared();
    }

    // Held here: the callback lock, which the framework's clients take
    // around processBlock, and nothing else. The preparation on the message
    // thread takes none of it: it rewires and prepares the graph, which locks
    // only the graph's own state and each node's own callback lock, and the
    // graph takes a node's lock only inside its processBlock, which this
    // block has not reached. A working message thread is waited for as long
    // as a session load or a plug-in scan takes; one that stands still (a
    // host may block its message thread until the render ends) only for
    // offlinePreparationWaitMs, and so is one that cannot be watched.
    MessageThreadWatch::Wait wait ({ std::chrono::milliseconds (offlinePreparationWaitMs),
                                     std::chrono::milliseconds (offlinePreparationWaitMs),
                                     std::chrono::milliseconds (offlineWorkingWaitMs),
                                     false });

    return prepareRequests->waitUntilPrepared (std::chrono::milliseconds (offlineLookMs), [&wait] { return wait.worthWaiting(); });
}

double EQProcessor::getTailLengthSeconds() const { return 0.0; }
bool EQProcessor::acceptsMidi() const { return false; }
bool EQProcessor::producesMidi() const { return false; }

juce::AudioProcessorParameter* EQProcessor::getBypassParameter() const
{
    return wrapperType == wrapperType_LV2 ? nullptr : bypassParameter;
}

juce::AudioProcessorEditor* EQProcessor::createEditor()
{
    return new FinalPluginEditor (*this);
}

bool EQProcessor::hasEditor() const { return true; }

int EQProcessor::getNumPrograms() { return 1; }
int EQProcessor::getCurrentProgram() { return 0; }
void EQProcessor::setCurrentProgram (int) {}
const juce::String EQProcessor::getProgramName (int) { return getName(); }
void EQProcessor::changeProgramName (int, const juce::String&) {}

bool EQProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return NodeProcessor::isMonoOrStereoLayout (layouts);
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout EQProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::unique_ptr<juce::AudioParameterBool> (ParamHelpers::createBoolParam ("Bypass", "Bypass")));
    layout.add (std::unique_ptr<juce::AudioParameterBool> (ParamHelpers::createBoolParam ("PresetEQBypass", "Preset EQ Bypass")));
    layout.add (std::unique_ptr<juce::AudioParameterBool> (ParamHelpers::createBoolParam ("CustomEQBypass", "Custom EQ Bypass")));
    layout.add (std::unique_ptr<juce::AudioParameterFloat> (ParamHelpers::createGainParam (-12.0f, 12.0f)));
    layout.add (std::unique_ptr<juce::AudioParameterChoice> (ParamHelpers::createChoiceParam ("Speaker", "Speaker", { "R10", "R20", "R30" })));
    layout.add (std::unique_ptr<juce::AudioParameterChoice> (ParamHelpers::createChoiceParam ("Earpad", "Earpad", { "P40", "P60" })));
    layout.add (std::unique_ptr<juce::AudioParameterChoice> (ParamHelpers::createChoiceParam ("Timbre", "Timbre", { "Transparent", "Natural" })));

    for (const auto& name : macroNames)
        layout.add (std::unique_ptr<juce::AudioParameterFloat> (ParamHelpers::createGainParam (name.removeCharacters (" "), name, -6.0f, 6.0f)));

    return layout;
}

std::vector<float> EQProcessor::makeNodePositions (int count)
{
    std::vector<float> positions;

    if (count <= 0)
        return positions;

    if (count == 1)
        return { 0.1f };

    positions.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
        positions.push_back ((float) i * (0.9f - 0.1f) * (1.0f / (float) (count - 1)) + 0.1f);

    return positions;
}

void EQProcessor::rebuildGraphConnections()
{
    rebuildGraphConnections (getTotalNumInputChannels(), getTotalNumOutputChannels(), getSampleRate(), getBlockSize());
}

void EQProcessor::rebuildGraphConnections (int ins, int outs, double sampleRate, int samplesPerBlock)
{
    auto& graph = processorGraph.graph;

    for (const auto& connection : graph.getConnections())
        graph.removeConnection (connection);

    graph.setPlayConfigDetails (ins, outs, sampleRate, samplesPerBlock);

    const std::pair<juce::AudioProcessorGraph::Node::Ptr*, juce::AudioProcessorGraph::Node::Ptr*> chain[] = {
        { &inputNode, &presetEqNode },
        { &presetEqNode, &customEqNode },
        { &customEqNode, &outputGainNode },
        { &outputGainNode, &outputNode },
    };

    for (const auto& [source, destination] : chain)
    {
        if (*source == nullptr || *destination == nullptr)
            continue;

        const bool sourceIsInput = (*source)->nodeID == inputNode->nodeID;
        const bool destinationIsOutput = (*destination)->nodeID == outputNode->nodeID;

        setNodeChannelLayout (*source, sourceIsInput ? 0 : ins, outs);
        setNodeChannelLayout (*destination, ins, destinationIsOutput ? 0 : outs);

        processorGraph.addConnection ({ { (*source)->nodeID, 0 }, { (*destination)->nodeID, 0 } });

        if (outs == 2)
            processorGraph.addConnection ({ { (*source)->nodeID, 1 }, { (*destination)->nodeID, 1 } });
    }
}

void EQProcessor::setNodeChannelLayout (juce::AudioProcessorGraph::Node::Ptr& node, int numInputs, int numOutputs)
{
    if (node == nullptr)
        return;

    BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numOutputs));
    node->getProcessor()->setBusesLayout (layout);
}

//==============================================================================
void EQProcessor::setUpParameterForwarding()
{
    forwardingMap["CustomEQBypass"] = { customEqNode->nodeID, "Bypass" };
    forwardingMap["PresetEQBypass"] = { presetEqNode->nodeID, "Bypass" };
    forwardingMap["gain"] = { outputGainNode->nodeID, "gain" };

    for (int i = 0; i < macroNames.size(); ++i)
        forwardingMap[macroNames[i].removeCharacters (" ")] = { customEqNode->nodeID, ParamHelpers::makeParamId ("gain", i) };

    for (const auto& entry : forwardingMap)
        apvts.addParameterListener (entry.first, this);

    buildPresetTables();
}

void EQProcessor::buildPresetTables()
{
    auto* presetNode = dynamic_cast<NodeProcessor*> (presetEqNode->getProcessor());

    if (presetNode == nullptr)
        return;

    for (const auto& [key, document] : parsedPresetDocuments())
    {
        PresetTable table;
        table.accepted = document.accepted;

        // Entries for identifiers the node lacks are skipped, and a missing
        // value means the parameter's default, as the parameter tree does it.
        for (const auto& entry : document.entries)
            if (auto* parameter = presetNode->apvts.getParameter (entry.id))
                table.values.push_back ({ parameter,
                                          presetNode->apvts.getRawParameterValue (entry.id),
                                          entry.value.value_or (parameter->convertFrom0to1 (parameter->getDefaultValue())) });

        presetTables[key] = std::move (table);
    }
}

void EQProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (isHeadphoneParameter (parameterID))
    {
        applyPresetSelection();
        return;
    }

    forwardParameter (parameterID, newValue);
}

void EQProcessor::forwardParameter (const juce::String& parameterID, float newValue)
{
    const auto entry = forwardingMap.find (parameterID);

    if (entry == forwardingMap.end())
        return;

    auto* node = processorGraph.graph.getNodeForId (entry->second.nodeId);

    if (node == nullptr)
        return;

    auto* nodeProcessor = dynamic_cast<NodeProcessor*> (node->getProcessor());

    if (nodeProcessor == nullptr)
        return;

    // The range by reference: a copy would copy its conversion functions.
    const auto* source = apvts.getParameter (parameterID);
    const float normalised = source != nullptr ? source->getNormalisableRange().convertTo0to1 (newValue)
                                               : juce::NormalisableRange<float>().convertTo0to1 (newValue);

    if (auto* target = nodeProcessor->apvts.getParameter (entry->second.parameterId))
        target->setValueNotifyingHost (normalised);
}

void EQProcessor::applyPresetSelection()
{
    PresetKey key { speakerParameter->getIndex(), earpadParameter->getIndex(), timbreParameter->getIndex() };

    auto preset = presetResourceMap.find (key);

    if (preset == presetResourceMap.end())
        preset = presetResourceMap.find ({ 0, 0, 0 });

    // Off the message thread this may be the audio thread (hosts deliver
    // automation inside the process call), where no document may be parsed
    // and nothing allocated: the table made from the same document at
    // construction sets the same values. The message thread loads the
    // document itself, so its parameter tree also ends with the document's
    // own text values.
    const auto table = presetTables.find (preset->first);
    auto* presetEq = dynamic_cast<MultibandEQProcessor<24>*> (presetEqNode->getProcessor());

    if (juce::MessageManager::existsAndIsCurrentThread() || table == presetTables.end() || presetEq == nullptr)
        presetEqNode->getProcessor()->setStateInformation (preset->second.data, preset->second.size);
    else if (table->second.accepted)
        presetEq->applyParameterValues (table->second.values.data(), table->second.values.size());

    // The preset document carries its own "Bypass" (off); the global switch wins.
    auto* presetBypass = apvts.getParameter (presetEqBypassId);
    forwardParameter (presetEqBypassId, presetBypass->convertFrom0to1 (presetBypass->getValue()));
}

void EQProcessor::applyCustomEqDefaults()
{
    customEqNode->getProcessor()->setStateInformation (BinaryData::customEqDefaults_xml, BinaryData::customEqDefaults_xmlSize);
}

//==============================================================================
juce::ValueTree EQProcessor::createStateTree()
{
    juce::ValueTree root (stateTreeType);
    root.setProperty ("Version", stateVersion, nullptr);
    root.setProperty ("EditorWidth", editorWidth.load(), nullptr);
    root.setProperty ("EditorHeight", editorHeight.load(), nullptr);

    // copyState flushes pending parameter values into the tree under the
    // tree's own lock, so the copy is consistent on any thread. Going through
    // text makes every property of the copy a string, as a loaded one is.
    juce::ValueTree globals;

    if (auto xml = apvts.copyState().createXml())
        if (auto reparsed = juce::parseXML (xml->toString()))
            globals = juce::ValueTree::fromXml (*reparsed);

    if (globals.isValid())
        root.appendChild (globals, nullptr);

    return root;
}

void EQProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    copyStringToMemoryBlock (valueTreeToXmlString (createStateTree()), destData);
}

void EQProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Larger than any document this system reads: refused before the bytes
    // are even copied.
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maxXmlDocumentBytes)
        return;

    const auto* bytes = static_cast<const char*> (data);

    // Bytes that are not UTF-8 cannot be a state document; the framework
    // would otherwise read them with undefined results.
    if (! juce::CharPointer_UTF8::isValidString (bytes, sizeInBytes))
        return;

    loadStateFromXml (juce::String::fromUTF8 (bytes, sizeInBytes));
}

bool EQProcessor::loadStateFromXml (const juce::String& text)
{
    auto xml = parseXmlSafely (text);

    if (xml == nullptr)
        return false;

    return applyStateTree (juce::ValueTree::fromXml (*xml));
}

bool EQProcessor::applyStateTree (const juce::ValueTree& state)
{
    if (! state.hasType (stateTreeType))
        return false;

    {
        const int width = state.hasProperty ("EditorWidth") ? readStoredDimension (state["EditorWidth"]) : defaultEditorWidth;
        const int height = state.hasProperty ("EditorHeight") ? readStoredDimension (state["EditorHeight"]) : defaultEditorHeight;

        // A size that is not positive would give an editor nobody can see or
        // resize; the pair falls back to the default together.
        const bool usable = width > 0 && height > 0;
        editorWidth = usable ? width : defaultEditorWidth;
        editorHeight = usable ? height : defaultEditorHeight;
    }

    const auto globals = state.getChildWithName (globalTreeType);

    if (! globals.isValid())
        return false;

    applyCustomEqDefaults();
    applyPresetSelection();

    for (const auto& child : globals)
    {
        const auto id = child["id"].toString();
        auto* parameter = apvts.getParameter (id);

        if (parameter == nullptr)
            continue;

        // Narrowing a finite double beyond the float range would give an
        // infinity; such a value is clamped like any other out-of-range one.
        const auto wide = juce::jlimit ((double) std::numeric_limits<float>::lowest(),
                                        (double) std::numeric_limits<float>::max(),
                                        readStoredNumber (child["value"]));
        const auto value = (float) wide;

        parameter->setValueNotifyingHost (apvts.getParameterRange (id).convertTo0to1 (value));
    }

    // The listeners above only hear values that changed, and the custom
    // equaliser was just reset; bring every forwarded node parameter back in
    // line with its global parameter.
    for (const auto& entry : forwardingMap)
        if (auto* parameter = apvts.getParameter (entry.first))
            forwardParameter (entry.first, parameter->convertFrom0to1 (parameter->getValue()));

    return true;
}
//==============================================================================
void EQProcessor::saveCurrentStateAsDefault()
{
    juce::MemoryBlock state;
    getStateInformation (state);

    // The framework's replaceWithText would move a short file over the old
    // one when the disk is full; this keeps the old file on any failure.
    replaceFileWithTextSafely (getDefaultPresetFile(),
                               juce::String::fromUTF8 (static_cast<const char*> (state.getData()), (int) state.getSize()));

    loadDefaultPresetCache();
}

bool EQProcessor::loadDefaultPresetCache()
{
    // Anything but a small regular file is unusable, like a file that is
    // not XML; it stays in place until the user saves.
    if (const auto text = readTextFileWithin (getDefaultPresetFile(), maxXmlDocumentBytes))
    {
        if (auto xml = parseXmlSafely (*text))
        {
            defaultPresetCache = juce::ValueTree::fromXml (*xml);
            return true;
        }
    }

    defaultPresetCache = juce::ValueTree();
    return false;
}

bool EQProcessor::isCurrentStateDefault()
{
    if (! defaultPresetCache.isValid())
        return false;

    const auto current = createComparablePresetTree (createStateTree());
    const auto stored = createComparablePresetTree (defaultPresetCache);

    return current == stored || current.isEquivalentTo (stored);
}

juce::ValueTree EQProcessor::createComparablePresetTree (const juce::ValueTree& state)
{
    auto copy = state.createCopy();
    auto params = copy.getChildWithName (globalTreeType);

    if (! params.isValid())
        return {};

    removeChildrenWithIds (params, { "Bypass", "gain" });

    if (auto xml = params.createXml())
    {
        roundNumericAttributes (xml.get());

        if (auto reparsed = juce::parseXML (xml->toString()))
            return juce::ValueTree::fromXml (*reparsed);
    }

    return params;
}

void EQProcessor::fileChanged (const juce::File& file, const juce::File& /*oldFile*/, int /*action*/)
{
    // A report for the watched folder itself means that changes may have
    // gone unreported (the folder came back, or reports were lost).
    const auto defaultFile = getDefaultPresetFile();

    if (file == defaultFile || file == defaultFile.getParentDirectory())
        loadDefaultPresetCache();
}
} // namespace Orvane
