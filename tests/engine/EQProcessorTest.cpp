/*
 * Tests the processor's fixed setup and its audio behaviour. The setup covers its reported
 * identity, the 12 global parameters, and five graph nodes that a prepare wires with one
 * connection per channel between each pair. The tests also check how globals are forwarded to node
 * parameters, and how Speaker, Earpad and Timbre select a preset document for the 24-band preset
 * equaliser. Further tests check that master bypass, repeated prepares, unusable rates and block
 * sizes, and prepares on another thread all leave the chain processing. One test measures the
 * whole chain's gain at several frequencies against responses computed from the preset and
 * custom-default documents.
 */
#include "EQProcessorTestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace EQProcessorTestSupport;
using Orvane::EQProcessor;

namespace
{
// Fills every sample with uniform noise in [-1, 1). The same seed gives the same sequence, so two
// buffers filled with one seed are identical.
void fillNoise (juce::AudioBuffer<float>& buffer, int seed)
{
    juce::Random random (seed);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            buffer.setSample (ch, s, random.nextFloat() * 2.0f - 1.0f);
}

int connectionCount (EQProcessor& processor)
{
    // Counts every connection in the internal graph. With the five nodes linked pair by pair, this
    // comes to four per channel.
    return (int) processor.processorGraph.graph.getConnections().size();
}
} // namespace

TEST (EQProcessor, IdentityAndPrograms)
{
    EQProcessor processor;
    EXPECT_EQ (processor.getName(), "Halvo Tonveil");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Halvo Tonveil");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    // The host bypass parameter is the "Bypass" global itself.
    EXPECT_EQ (processor.getBypassParameter(), processor.apvts.getParameter ("Bypass"));
    EXPECT_EQ (processor.getParameters().size(), 12);
    EXPECT_EQ (processor.editorWidth.load(), 742);
    EXPECT_EQ (processor.editorHeight.load(), 420);
}

TEST (EQProcessor, GlobalParameterLayout)
{
    EQProcessor processor;
    // This is the index order of getParameters, which differs from the sorted order of the written
    // state.
    const char* expectedIds[] = { "Bypass", "PresetEQBypass", "CustomEQBypass", "gain", "Speaker", "Earpad",
                                  "Timbre", "Sub", "Bass", "Mid", "UpperMid", "Treble" };
    const auto& parameters = processor.getParameters();

    for (int i = 0; i < 12; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expectedIds[i]) << "index " << i;
        EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << expectedIds[i];
    }

    EXPECT_EQ (parameters[10]->getName (100), "Upper Mid");
    EXPECT_EQ (processor.apvts.getParameterRange ("gain").start, -12.0f);
    EXPECT_EQ (processor.apvts.getParameterRange ("Treble").end, 6.0f);
    EXPECT_EQ (processor.speakerParameter->choices, juce::StringArray ({ "R10", "R20", "R30" }));
    EXPECT_EQ (processor.timbreParameter->choices, juce::StringArray ({ "Transparent", "Natural" }));
    // Index 3 is "gain", and its default text has one decimal and a unit.
    EXPECT_EQ (parameters[3]->getText (parameters[3]->getValue(), 0), "0.0 dB");
}

TEST (EQProcessor, NodePositionsAreEvenlySpreadInSinglePrecision)
{
    // Five positions spaced 0.2 apart from 0.1 to 0.9. The test pins the exact float results,
    // including the two that fall one float step below 0.3 and 0.5.
    const auto positions = EQProcessor::makeNodePositions (5);
    ASSERT_EQ (positions.size(), 5u);
    EXPECT_EQ (positions[0], 0.1f);
    EXPECT_EQ (positions[1], std::nextafter (0.3f, 0.0f));
    EXPECT_EQ (positions[2], std::nextafter (0.5f, 0.0f));
    EXPECT_EQ (positions[3], 0.7f);
    EXPECT_EQ (positions[4], 0.9f);
}

TEST (EQProcessor, ChainNodesCarryTheirIdsAndProperties)
{
    EQProcessor processor;
    const juce::AudioProcessorGraph::Node::Ptr nodes[] = { processor.inputNode, processor.presetEqNode, processor.customEqNode,
                                                           processor.outputGainNode, processor.outputNode };

    // key is the node's index in the array. Its uid is key + 1, its factoryId equals key, and only
    // the three middle nodes are interactable.
    for (int key = 0; key < 5; ++key)
    {
        ASSERT_NE (nodes[key], nullptr);
        EXPECT_EQ (nodes[key]->nodeID.uid, (juce::uint32) key + 1);
        EXPECT_EQ ((int) nodes[key]->properties["factoryId"], key);
        EXPECT_EQ ((bool) nodes[key]->properties["isInteractable"], key != 0 && key != 4);
    }

    EXPECT_NE (dynamic_cast<Orvane::MultibandEQProcessor<24>*> (processor.presetEqNode->getProcessor()), nullptr);
    EXPECT_NE (dynamic_cast<Orvane::MultibandEQProcessor<5>*> (processor.customEqNode->getProcessor()), nullptr);
    EXPECT_NE (dynamic_cast<Orvane::GainProcessor*> (processor.outputGainNode->getProcessor()), nullptr);
}

TEST (EQProcessor, MasterBypassFromExactlyHalfReturnsTheBlockBitForBit)
{
    auto processor = makePrepared (2);
    // Boosting gain and Sub makes a processed block differ clearly from its input. The noise run
    // beforehand means the chain is not at rest.
    setGlobal (*processor, "gain", 6.0f);
    setGlobal (*processor, "Sub", 6.0f);
    processNoise (*processor, 2, 512, 20);

    struct Case { float value; bool bypassed; };
    // The bypass takes effect from a normalised value of 0.5 upward: 0.5 and 1.0 bypass, while
    // 0.49 and 0.0 process.
    const Case cases[] = { { 0.5f, true }, { 1.0f, true }, { 0.49f, false }, { 0.0f, false } };

    for (const auto& c : cases)
    {
        processor->bypassParameter->setValueNotifyingHost (c.value);
        // Confirms the parameter holds the exact value and does not snap it, so the threshold is
        // tested where it lies.
        ASSERT_EQ (static_cast<juce::AudioProcessorParameter*> (processor->bypassParameter)->getValue(), c.value);

        juce::AudioBuffer<float> buffer (2, 512), original;
        fillNoise (buffer, 7);
        original.makeCopyOf (buffer);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);

        // A bypassed block must equal its input bit for bit, and a processed block must not.
        EXPECT_EQ (TestHelpers::sameBits (buffer, original), c.bypassed) << "bypass value " << c.value;
        EXPECT_TRUE (TestHelpers::allFinite (buffer));
    }
}

TEST (EQProcessor, MasterBypassLeavesNodeStatesWhereTheyWere)
{
    // Two identical instances; one is bypassed for a while in the middle.
    // When it resumes, it must continue exactly as the other does from the
    // same point, since no node ran during the bypass.
    auto a = makePrepared (1);
    // Two mono instances are fed identical noise for 10 blocks, so their filter states match.
    auto b = makePrepared (1);

    juce::AudioBuffer<float> blockA (1, 256), blockB (1, 256), ignored (1, 256);
    juce::MidiBuffer midi;

    for (int i = 0; i < 10; ++i)
    {
        fillNoise (blockA, i);
        blockB.makeCopyOf (blockA);
        a->processBlock (blockA, midi);
        b->processBlock (blockB, midi);
    }

    // b is bypassed for five blocks of other noise. If any node ran during that time, b's state
    // would no longer match a's.
    b->bypassParameter->setValueNotifyingHost (1.0f);
    for (int i = 0; i < 5; ++i)
    {
        fillNoise (ignored, 100 + i);
        b->processBlock (ignored, midi);
    }
    b->bypassParameter->setValueNotifyingHost (0.0f);

    fillNoise (blockA, 42);
    blockB.makeCopyOf (blockA);
    a->processBlock (blockA, midi);
    b->processBlock (blockB, midi);
    // After the resume, both instances process the same block and must agree bit for bit.
    EXPECT_TRUE (TestHelpers::sameBits (blockA, blockB));
}

TEST (EQProcessor, EveryPrepareLeavesOneConnectionPerChannelAndPair)
{
    EQProcessor processor;

    struct Step { int channels; int expectedConnections; };
    // Prepares for one and two channels in changing order, with repeats. The expected counts are 4
    // for mono and 8 for stereo, so a repeated prepare neither adds connections nor leaves old
    // ones.
    const Step steps[] = { { 1, 4 }, { 1, 4 }, { 1, 4 }, { 2, 8 }, { 2, 8 }, { 1, 4 }, { 2, 8 } };

    for (const auto& step : steps)
    {
        prepare (processor, step.channels, 44100.0, 256);
        EXPECT_EQ (connectionCount (processor), step.expectedConnections) << step.channels << " channels";

        const auto ins = step.channels;
        // The graph's input node takes no inputs and its output node gives no outputs. Each middle
        // node takes and gives exactly the prepared channel count.
        EXPECT_EQ (processor.inputNode->getProcessor()->getTotalNumInputChannels(), 0);
        EXPECT_EQ (processor.outputNode->getProcessor()->getTotalNumOutputChannels(), 0);

        for (const auto& middle : { processor.presetEqNode, processor.customEqNode, processor.outputGainNode })
        {
            EXPECT_EQ (middle->getProcessor()->getTotalNumInputChannels(), ins);
            EXPECT_EQ (middle->getProcessor()->getTotalNumOutputChannels(), ins);
        }

        // No connection crosses channels.
        for (const auto& connection : processor.processorGraph.graph.getConnections())
            EXPECT_EQ (connection.source.channelIndex, connection.destination.channelIndex);
    }
}

TEST (EQProcessor, ChannelCountChangesWithoutReleaseKeepProcessing)
{
    // Same rate and block size throughout: only the channel count changes,
    // and the nodes must follow it.
    EQProcessor processor;
    // 4 dB on Bass, whose custom band defaults to 160 Hz, the frequency of the test sine.
    setGlobal (processor, "Bass", 4.0f);

    for (int channels : { 1, 2, 1, 2 })
    {
        prepare (processor, channels, 48000.0, 512);

        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < 8; ++i)
        {
            buffer.clear();
            TestHelpers::fillSine (buffer, 160.0, 48000.0);
            processor.processBlock (buffer, midi);
        }

        ASSERT_TRUE (TestHelpers::allFinite (buffer));

        // An RMS above 0.1 on every channel shows that signal still passes after each change of
        // channel count.
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_GT (TestHelpers::rms (buffer, ch, 0, 512), 0.1) << channels << " channels, channel " << ch;

        // Both channels get the same sine and run the same settings, so they must be equal sample
        // for sample.
        if (channels == 2)
            for (int s = 0; s < 512; ++s)
                ASSERT_EQ (buffer.getSample (0, s), buffer.getSample (1, s)) << "both channels run the same chain";
    }
}

TEST (EQProcessor, UnusableRateOrBlockSizeStillLeavesAWorkingInstance)
{
    struct Case { double rate; int block; };
    // Covers a zero, negative or NaN rate and a zero or negative block size. Each is tried on a
    // fresh instance and after a valid 48 kHz, 512-sample prepare.
    const Case cases[] = { { 0.0, 0 }, { 0.0, 512 }, { 48000.0, 0 }, { -1.0, -5 }, { std::nan (""), 256 } };

    for (const auto& c : cases)
    {
        for (bool preparedBefore : { false, true })
        {
            EQProcessor processor;
            setChannelCount (processor, 2);

            if (preparedBefore)
                processor.prepareToPlay (48000.0, 512);

            processor.prepareToPlay (c.rate, c.block);

            // The 1024-sample blocks are larger than every block size passed to prepareToPlay
            // here.
            juce::AudioBuffer<float> buffer (2, 1024);
            juce::MidiBuffer midi;

            for (int i = 0; i < 4; ++i)
            {
                TestHelpers::fillSine (buffer, 1000.0, 48000.0);
                processor.processBlock (buffer, midi);
            }

            EXPECT_TRUE (TestHelpers::allFinite (buffer)) << c.rate << " / " << c.block;
            // Finite output with real level shows the instance neither produced bad values nor
            // fell silent.
            EXPECT_GT (TestHelpers::rms (buffer, 0, 0, 1024), 0.1) << c.rate << " / " << c.block;
        }
    }
}

TEST (EQProcessor, NewInstanceHoldsDefaultPresetAndCustomDefault)
{
    EQProcessor processor;

    for (auto* parameter : processor.getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (100);

    // Speaker, Earpad and Timbre all at 0 select preset_0_0_0, which holds 97 values.
    const auto preset = documentValues (BinaryData::preset_0_0_0_xml, BinaryData::preset_0_0_0_xmlSize);
    ASSERT_EQ (preset.size(), 97u);
    const auto presetNode = nodeValues (processor.presetEqNode);

    for (const auto& [id, value] : preset)
    {
        // The tolerance is half of the step taken for each kind of value, plus 1e-4. The step is 1
        // for freq, type and Bypass, 0.01 for q and 0.1 otherwise.
        const double step = id.startsWith ("freq") ? 1.0 : id.startsWith ("type") || id == "Bypass" ? 1.0 : id.startsWith ("q") ? 0.01 : 0.1;
        EXPECT_NEAR (presetNode.at (id), value, step / 2 + 1e-4) << id;
    }

    EXPECT_EQ (nodeValue (processor.presetEqNode, "type_03"), 0.0f);
    EXPECT_EQ (nodeValue (processor.presetEqNode, "type_16"), 1.0f);
    EXPECT_EQ (nodeValue (processor.presetEqNode, "type_17"), 3.0f);

    struct Band { float freq, q; int type; };
    // The custom-equaliser defaults per band are frequency, q and filter type, and every band gain
    // is 0.
    const Band custom[] = { { 28, 0.60f, 2 }, { 160, 0.68f, 2 }, { 800, 0.72f, 2 }, { 2500, 0.80f, 2 }, { 4500, 0.80f, 1 } };

    for (int b = 0; b < 5; ++b)
    {
        // Pads the band number to two digits, so 1 becomes "01" in "freq_01".
        const auto n = juce::String (b + 1).paddedLeft ('0', 2);
        EXPECT_FLOAT_EQ (nodeValue (processor.customEqNode, "freq_" + n), custom[b].freq);
        EXPECT_NEAR (nodeValue (processor.customEqNode, "q_" + n), custom[b].q, 1e-4);
        EXPECT_EQ (nodeValue (processor.customEqNode, "type_" + n), (float) custom[b].type);
        EXPECT_EQ (nodeValue (processor.customEqNode, "gain_" + n), 0.0f);
    }

    EXPECT_EQ (nodeValue (processor.customEqNode, "Bypass"), 0.0f);
    EXPECT_EQ (nodeValue (processor.presetEqNode, "Bypass"), 0.0f);
    EXPECT_EQ (nodeValue (processor.outputGainNode, "gain"), 0.0f);
}

TEST (EQProcessor, ForwardedParametersReachTheirNodes)
{
    EQProcessor processor;

    // node indexes the array built in the loop: 0 is the preset equaliser, 1 the custom equaliser
    // and 2 the output gain.
    struct Case { const char* global; float value; int node; const char* nodeParameter; };
    // node: 0 preset equaliser, 1 custom equaliser, 2 output gain
    const Case cases[] = {
        { "Sub", 3.0f, 1, "gain_01" },        { "Bass", -2.5f, 1, "gain_02" },   { "Mid", 6.0f, 1, "gain_03" },
        { "UpperMid", -6.0f, 1, "gain_04" },  { "Treble", 1.2f, 1, "gain_05" },  { "gain", -12.0f, 2, "gain" },
        { "gain", 7.5f, 2, "gain" },          { "CustomEQBypass", 1.0f, 1, "Bypass" },
        { "PresetEQBypass", 1.0f, 0, "Bypass" },
    };

    for (const auto& c : cases)
    {
        setGlobal (processor, c.global, c.value);
        const juce::AudioProcessorGraph::Node::Ptr nodes[] = { processor.presetEqNode, processor.customEqNode, processor.outputGainNode };
        EXPECT_NEAR (nodeValue (nodes[c.node], c.nodeParameter), c.value, 1e-5) << c.global;
    }

    // There are eight forwarded globals: five band gains, two equaliser bypasses and the output
    // gain. Bypass, Speaker, Earpad and Timbre are not in the map.
    EXPECT_EQ (processor.forwardingMap.size(), 8u);
    EXPECT_EQ (processor.forwardingMap.at ("UpperMid").parameterId, "gain_04");
    EXPECT_EQ (processor.forwardingMap.at ("UpperMid").nodeId, processor.customEqNode->nodeID);
}

TEST (EQProcessor, MasterBypassReachesNoNode)
{
    EQProcessor processor;
    // Master bypass is not forwarded, so all three node maps must be equal before and after it is
    // set.
    const auto before = std::make_tuple (nodeValues (processor.presetEqNode), nodeValues (processor.customEqNode), nodeValues (processor.outputGainNode));
    setGlobal (processor, "Bypass", 1.0f);
    const auto after = std::make_tuple (nodeValues (processor.presetEqNode), nodeValues (processor.customEqNode), nodeValues (processor.outputGainNode));
    EXPECT_EQ (before, after);
}

TEST (EQProcessor, HeadphoneConfigurationSelectsItsPreset)
{
    struct Case { int speaker, earpad, timbre; const char* data; int size; };
    // Each case gives the three headphone choices and the document they should select, named
    // preset_speaker_earpad_timbre.
    const Case cases[] = {
        { 1, 1, 1, BinaryData::preset_1_1_1_xml, BinaryData::preset_1_1_1_xmlSize },
        { 0, 0, 1, BinaryData::preset_0_0_1_xml, BinaryData::preset_0_0_1_xmlSize },
        { 1, 0, 0, BinaryData::preset_1_0_0_xml, BinaryData::preset_1_0_0_xmlSize },
        { 0, 1, 0, BinaryData::preset_0_1_0_xml, BinaryData::preset_0_1_0_xmlSize },
    };

    for (const auto& c : cases)
    {
        EQProcessor processor;
        setGlobal (processor, "Speaker", (float) c.speaker);
        setGlobal (processor, "Earpad", (float) c.earpad);
        setGlobal (processor, "Timbre", (float) c.timbre);

        // Hand the same document to a fresh equaliser of the same kind; the
        // selected preset must leave the node exactly as that does.
        auto reference = std::make_unique<Orvane::MultibandEQProcessor<24>> (-18.0f, 18.0f);
        reference->setStateInformation (c.data, c.size);

        auto expected = std::map<juce::String, float>();
        for (auto* parameter : reference->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                expected[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());

        EXPECT_EQ (nodeValues (processor.presetEqNode), expected) << c.speaker << c.earpad << c.timbre;
    }
}

TEST (EQProcessor, SpeakerR30GivesTheSameNodeAsR10)
{
    // Across all four earpad and timbre combinations, Speaker index 2 must give the same preset
    // node as index 0, while index 1 must differ.
    for (int earpad = 0; earpad < 2; ++earpad)
    {
        for (int timbre = 0; timbre < 2; ++timbre)
        {
            EQProcessor processor;
            setGlobal (processor, "Earpad", (float) earpad);
            setGlobal (processor, "Timbre", (float) timbre);
            setGlobal (processor, "Speaker", 0.0f);
            const auto r10 = nodeValues (processor.presetEqNode);
            setGlobal (processor, "Speaker", 1.0f);
            const auto r20 = nodeValues (processor.presetEqNode);
            setGlobal (processor, "Speaker", 2.0f);
            const auto r30 = nodeValues (processor.presetEqNode);

            EXPECT_EQ (r10, r30) << earpad << timbre;
            EXPECT_NE (r10, r20) << earpad << timbre;
        }
    }
}

TEST (EQProcessor, PresetEqBypassSurvivesPresetChanges)
{
    EQProcessor processor;
    // The bypass is set first, and each following headphone change then loads another preset.
    setGlobal (processor, "PresetEQBypass", 1.0f);
    ASSERT_EQ (nodeValue (processor.presetEqNode, "Bypass"), 1.0f);

    for (const auto& [id, value] : { std::pair { "Speaker", 1.0f }, { "Earpad", 1.0f }, { "Timbre", 1.0f }, { "Speaker", 2.0f } })
    {
        setGlobal (processor, id, value);
        EXPECT_EQ (nodeValue (processor.presetEqNode, "Bypass"), 1.0f) << id;
    }

    // The new preset was loaded all the same.
    const auto doc = documentValues (BinaryData::preset_2_1_1_xml, BinaryData::preset_2_1_1_xmlSize);
    EXPECT_NEAR (nodeValue (processor.presetEqNode, "freq_05"), doc.at ("freq_05"), 0.5);

    // After the bypass is cleared, a preset change must leave the preset equaliser active.
    setGlobal (processor, "PresetEQBypass", 0.0f);
    setGlobal (processor, "Speaker", 0.0f);
    EXPECT_EQ (nodeValue (processor.presetEqNode, "Bypass"), 0.0f);
}

TEST (EQProcessor, SettingTheSameValueAgainChangesNothing)
{
    EQProcessor processor;
    // Selects a preset, sets its gain_01 to the top of the range (18 dB), then sets Speaker to 1
    // again. That is no change, so gain_01 stays at 18. A reload would have put the preset's value
    // back.
    setGlobal (processor, "Speaker", 1.0f);
    // Overwrite a band behind the processor's back: only a real change of a
    // headphone parameter may load a preset again.
    node (processor.presetEqNode).apvts.getParameter ("gain_01")->setValueNotifyingHost (1.0f);
    setGlobal (processor, "Speaker", 1.0f);
    EXPECT_EQ (nodeValue (processor.presetEqNode, "gain_01"), 18.0f);
}

TEST (EQProcessor, WholeChainMatchesTheCookbookDesignOfTheSelectedPreset)
{
    // 150 blocks of 480 samples at 48 kHz settle the filters over 1.5 s. 50 blocks, or 24000
    // samples, are then measured. For example, 100 Hz gives 50 whole cycles and 3000 Hz gives
    // 1500.
    constexpr double fs = 48000.0;
    constexpr int blockSize = 480;
    constexpr int settleBlocks = 150; // 1.5 s
    constexpr int measureBlocks = 50; // 0.5 s: a whole number of cycles at every test frequency

    struct Setting { int speaker, earpad, timbre; const char* data; int size; float sub, mid, treble, gain; bool customBypass; };
    const Setting settings[] = {
        { 0, 0, 0, BinaryData::preset_0_0_0_xml, BinaryData::preset_0_0_0_xmlSize, 0.0f, 0.0f, 0.0f, 0.0f, false },
        { 1, 1, 1, BinaryData::preset_1_1_1_xml, BinaryData::preset_1_1_1_xmlSize, 3.0f, -4.0f, 2.5f, -3.0f, false },
        { 0, 1, 0, BinaryData::preset_0_1_0_xml, BinaryData::preset_0_1_0_xmlSize, 5.0f, 2.0f, -6.0f, 4.0f, true },
    };

    const auto customDoc = documentValues (BinaryData::customEqDefaults_xml, BinaryData::customEqDefaults_xmlSize);

    for (const auto& setting : settings)
    {
        auto processor = makePrepared (1, fs, blockSize);
        setGlobal (*processor, "Speaker", (float) setting.speaker);
        setGlobal (*processor, "Earpad", (float) setting.earpad);
        setGlobal (*processor, "Timbre", (float) setting.timbre);
        setGlobal (*processor, "Sub", setting.sub);
        setGlobal (*processor, "Mid", setting.mid);
        setGlobal (*processor, "Treble", setting.treble);
        setGlobal (*processor, "gain", setting.gain);
        setGlobal (*processor, "CustomEQBypass", setting.customBypass ? 1.0f : 0.0f);

        const auto presetDoc = documentValues (setting.data, setting.size);

        for (double f : { 100.0, 400.0, 1000.0, 3000.0, 8000.0 })
        {
            // The expected level in dB is the preset response plus the output gain. Unless the
            // custom equaliser is bypassed, it also adds the custom-default response with the band
            // gains replaced by Sub, 0, Mid, 0 and Treble, in band order.
            double expectedDb = documentResponseDb (presetDoc, 24, -18.0f, f, fs) + setting.gain;

            if (! setting.customBypass)
                expectedDb += documentResponseDb (customDoc, 5, -6.0f, f, fs, { { 0, setting.sub }, { 1, 0.0 }, { 2, setting.mid }, { 3, 0.0 }, { 4, setting.treble } });

            juce::AudioBuffer<float> buffer (1, blockSize);
            juce::MidiBuffer midi;
            double inEnergy = 0.0, outEnergy = 0.0;
            // n counts samples across blocks, so the sine stays continuous from one block to the
            // next.
            long long n = 0;

            for (int block = 0; block < settleBlocks + measureBlocks; ++block)
            {
                for (int s = 0; s < blockSize; ++s, ++n)
                    buffer.setSample (0, s, (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * f * (double) n / fs)));

                // The input energy is summed before processBlock, because the buffer is processed
                // in place.
                double blockIn = 0.0;
                for (int s = 0; s < blockSize; ++s)
                    blockIn += (double) buffer.getSample (0, s) * buffer.getSample (0, s);

                processor->processBlock (buffer, midi);

                // Only the blocks after the settling period add to either energy.
                if (block >= settleBlocks)
                {
                    inEnergy += blockIn;
                    for (int s = 0; s < blockSize; ++s)
                        outEnergy += (double) buffer.getSample (0, s) * buffer.getSample (0, s);
                }
            }

            // Converts the power ratio to dB. For example, output energy half the input gives
            // about -3.01 dB, and this must lie within 0.1 dB of the design.
            const double measuredDb = 10.0 * std::log10 (outEnergy / inEnergy);
            EXPECT_NEAR (measuredDb, expectedDb, 0.1) << "preset " << setting.speaker << setting.earpad << setting.timbre << " at " << f << " Hz";
        }
    }
}

TEST (EQProcessor, PrepareOnAnotherThreadLeavesTheChainRunningAtOnce)
{
    // Linux hosts prepare and process on threads other than the plug-in's
    // message thread. The first block after the prepare must already run
    // through the whole chain, not the silence of a graph still waiting for
    // its rebuild.
    EQProcessor processor;
    setGlobal (processor, "gain", -6.0f);
    std::atomic<bool> finished { false };
    double inputRms = 0.0, outputRms = 0.0;

    std::thread host ([&]
    {
        // For each channel count, the host thread sets the layout and rate, prepares, and at once
        // processes one block.
        for (int channels : { 2, 1, 2 })
        {
            setChannelCount (processor, channels);
            processor.setRateAndBufferSizeDetails (48000.0, 480);
            processor.prepareToPlay (48000.0, 480);

            juce::AudioBuffer<float> buffer (channels, 480);
            juce::MidiBuffer midi;
            TestHelpers::fillSine (buffer, 1000.0, 48000.0);
            inputRms = TestHelpers::rms (buffer, channels - 1, 0, 480);
            processor.processBlock (buffer, midi);
            // outputRms keeps the smallest RMS across all rounds, with 0 meaning not yet set, and
            // inputRms comes from the last round.
            outputRms = std::min (outputRms == 0.0 ? 1e9 : outputRms, TestHelpers::rms (buffer, channels - 1, 0, 480));
        }

        finished = true;
    });

    EXPECT_TRUE (TestHelpers::waitFor ([&] { return finished.load(); }, 20000));
    host.join();
    // At -6 dB the output is about half the input's RMS, so more than 0.3 of it shows that the
    // first block after every prepare ran through the chain. The last prepare is stereo, so 8
    // connections remain.
    EXPECT_GT (outputRms, inputRms * 0.3);
    EXPECT_EQ (connectionCount (processor), 8);
}
