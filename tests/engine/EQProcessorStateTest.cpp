/*
 * Tests how the processor writes and reads its saved state: the exact XML it writes, round trips
 * into a fresh instance, repeated and partial loads, malformed input, and state writes that run
 * alongside parameter changes on other threads. The helpers turn the state into a std::string,
 * build documents from PARAM lines and read every global parameter in real units. processesFinite
 * runs sine blocks and reports whether any output sample is NaN or infinite.
 * expectNodesFollowGlobals checks that the node parameters driven by global parameters match them,
 * and most tests call it after a load.
 */
#include "EQProcessorTestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <vector>
#include <thread>

using namespace EQProcessorTestSupport;
using Orvane::EQProcessor;

namespace
{
// Copies the block from getStateInformation into a std::string, so tests can compare whole
// documents with EXPECT_EQ and search them with find. The length comes from the block size, so
// embedded zero bytes are kept.
std::string stateBytes (EQProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

void applyBytes (EQProcessor& processor, const std::string& bytes)
{
    // setStateInformation takes an int length, so the size is cast, and the bytes need no
    // terminating zero.
    processor.setStateInformation (bytes.data(), (int) bytes.size());
}

/** A state document with the given PARAM lines inside GlobalParameters. */
std::string stateDocument (const std::string& params, const std::string& rootAttributes = " Version=\"1.0.3\" EditorWidth=\"742.00\" EditorHeight=\"420.00\"")
{
    // The CRLF endings and the blank line after the declaration match the layout the default
    // instance writes. A built document therefore has the same form as a written one. An empty
    // rootAttributes gives a root with no Version and no editor size.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Orvane_EQProcessor" + rootAttributes + ">\r\n  <GlobalParameters>\r\n"
           + params + "  </GlobalParameters>\r\n</Orvane_EQProcessor>\r\n";
}

std::string param (const std::string& id, const std::string& value)
{
    // The four-space indent and CRLF match the PARAM lines a written document holds, so find() on
    // written output can match this exact text.
    return "    <PARAM id=\"" + id + "\" value=\"" + value + "\"/>\r\n";
}

bool processesFinite (EQProcessor& processor)
{
    // Runs four 512-sample stereo blocks of a 997 Hz sine at 48 kHz. It returns false at the first
    // block that holds any NaN or infinity.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < 4; ++i)
    {
        TestHelpers::fillSine (buffer, 997.0, 48000.0);
        processor.processBlock (buffer, midi);

        if (! TestHelpers::allFinite (buffer))
            return false;
    }

    return true;
}

// Maps each parameter ID to convertFrom0to1 of its normalised value, so gain reads as, for
// example, -7.3 rather than as a 0..1 position. Parameters that are not RangedAudioParameter are
// skipped.
std::map<juce::String, float> globals (EQProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

/** Every node parameter that a global parameter drives equals it. */
void expectNodesFollowGlobals (EQProcessor& processor)
{
    // Pairs a global ID with the custom-equaliser parameter it drives: Sub to Treble map to
    // gain_01 to gain_05, and CustomEQBypass maps to the node's Bypass. The 1e-5 tolerance covers
    // the float rounding between the normalised and real-unit values.
    const std::pair<const char*, const char*> custom[] = { { "Sub", "gain_01" }, { "Bass", "gain_02" }, { "Mid", "gain_03" },
                                                           { "UpperMid", "gain_04" }, { "Treble", "gain_05" }, { "CustomEQBypass", "Bypass" } };
    for (const auto& [globalId, nodeId] : custom)
        EXPECT_NEAR (nodeValue (processor.customEqNode, nodeId), global (processor, globalId), 1e-5) << globalId;

    EXPECT_NEAR (nodeValue (processor.presetEqNode, "Bypass"), global (processor, "PresetEQBypass"), 1e-5);
    EXPECT_NEAR (nodeValue (processor.outputGainNode, "gain"), global (processor, "gain"), 1e-5);
}
} // namespace

TEST (EQProcessorState, DefaultInstanceWritesTheExactDocument)
{
    EQProcessor processor;
    // The editor size 742 by 420 is written as a float with two decimals.
    std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                           "\r\n"
                           "<Orvane_EQProcessor Version=\"1.0.3\" EditorWidth=\"742.00\" EditorHeight=\"420.00\">\r\n"
                           "  <GlobalParameters>\r\n";

    // The IDs are in sorted order, with "gain" last because lowercase sorts after uppercase. This
    // differs from the layout order of getParameters. Every default is written as 0.00.
    for (const char* id : { "Bass", "Bypass", "CustomEQBypass", "Earpad", "Mid", "PresetEQBypass", "Speaker", "Sub", "Timbre", "Treble", "UpperMid", "gain" })
        expected += param (id, "0.00");

    expected += "  </GlobalParameters>\r\n"
                "</Orvane_EQProcessor>\r\n";

    const auto written = stateBytes (processor);
    // The size is checked on its own so that a mismatch reports the length difference next to the
    // long string comparison.
    EXPECT_EQ (written.size(), 668u);
    EXPECT_EQ (written, expected);
}

TEST (EQProcessorState, WrittenValuesUseChoiceIndicesAndTwoDecimals)
{
    EQProcessor processor;
    // Speaker is a choice parameter, and its index 2 is written as "2.00", not as the text of the
    // choice.
    setGlobal (processor, "Speaker", 2.0f);
    setGlobal (processor, "Sub", 3.5f);
    setGlobal (processor, "gain", -7.3f);
    setGlobal (processor, "PresetEQBypass", 1.0f);
    // The integer width 1060 is written as "1060.00".
    processor.editorWidth = 1060;
    processor.editorHeight = 600;

    const auto written = stateBytes (processor);
    EXPECT_NE (written.find (param ("Speaker", "2.00")), std::string::npos);
    EXPECT_NE (written.find (param ("Sub", "3.50")), std::string::npos);
    EXPECT_NE (written.find (param ("gain", "-7.30")), std::string::npos);
    EXPECT_NE (written.find (param ("PresetEQBypass", "1.00")), std::string::npos);
    EXPECT_NE (written.find ("Version=\"1.0.3\" EditorWidth=\"1060.00\" EditorHeight=\"600.00\""), std::string::npos);
}

TEST (EQProcessorState, RoundTripToAFreshInstance)
{
    EQProcessor source;
    // Sets all 12 global parameters away from their defaults, with every choice parameter at index
    // 1, so a value the load misses cannot pass as a default.
    const std::pair<const char*, float> values[] = { { "Bypass", 1.0f }, { "PresetEQBypass", 1.0f }, { "CustomEQBypass", 1.0f },
                                                     { "gain", -4.2f }, { "Speaker", 1.0f }, { "Earpad", 1.0f },
                                                     { "Timbre", 1.0f }, { "Sub", 3.5f }, { "Bass", -1.2f },
                                                     { "Mid", 6.0f }, { "UpperMid", -6.0f }, { "Treble", 0.3f } };
    for (const auto& [id, value] : values)
        setGlobal (source, id, value);

    source.editorWidth = 901;
    source.editorHeight = 510;

    EQProcessor restored;
    applyBytes (restored, stateBytes (source));

    // The 0.005 tolerance is half the last written decimal. For example, -4.2 is written as
    // "-4.20" and reads back as -4.2 up to float rounding.
    for (const auto& [id, value] : values)
        EXPECT_NEAR (global (restored, id), value, 0.005) << id;

    EXPECT_EQ (restored.editorWidth.load(), 901);
    EXPECT_EQ (restored.editorHeight.load(), 510);
    expectNodesFollowGlobals (restored);
    // The whole node maps are compared, so the load must rebuild the preset bands chosen by
    // Speaker, Earpad and Timbre at 1, and every custom band, exactly as the source has them.
    EXPECT_EQ (nodeValues (restored.presetEqNode), nodeValues (source.presetEqNode));
    EXPECT_EQ (nodeValues (restored.customEqNode), nodeValues (source.customEqNode));
    // Writing the restored instance must give the source's bytes, so the round trip is stable.
    EXPECT_EQ (stateBytes (restored), stateBytes (source));
}

TEST (EQProcessorState, ApplyingTheSameDocumentTwiceLeavesTheNodesAsAfterTheFirst)
{
    // Mixes forwarded globals (Sub, Treble, gain, CustomEQBypass) with Speaker, which selects a
    // preset for the preset equaliser.
    const auto doc = stateDocument (param ("Sub", "3.00") + param ("CustomEQBypass", "1.00") + param ("gain", "5.00")
                                    + param ("Speaker", "1.00") + param ("Treble", "-2.00"));
    EQProcessor processor;
    applyBytes (processor, doc);

    const auto custom = nodeValues (processor.customEqNode);
    const auto preset = nodeValues (processor.presetEqNode);
    const auto gain = nodeValues (processor.outputGainNode);
    // Exact equality holds because 3, -2 and 5 are exact in float.
    EXPECT_EQ (custom.at ("gain_01"), 3.0f);
    EXPECT_EQ (custom.at ("Bypass"), 1.0f);
    EXPECT_EQ (custom.at ("gain_05"), -2.0f);
    EXPECT_EQ (gain.at ("gain"), 5.0f);

    // After a second load of the same document, every node map must equal its snapshot from the
    // first load, so repeating a load changes nothing.
    applyBytes (processor, doc);
    EXPECT_EQ (nodeValues (processor.customEqNode), custom);
    EXPECT_EQ (nodeValues (processor.presetEqNode), preset);
    EXPECT_EQ (nodeValues (processor.outputGainNode), gain);
}

TEST (EQProcessorState, LoadResetsTheCustomBandsAndKeepsUnlistedGlobals)
{
    EQProcessor processor;
    setGlobal (processor, "Bass", 2.0f);
    setGlobal (processor, "Timbre", 1.0f);
    // Band settings no global parameter reaches: a load puts them back.
    node (processor.customEqNode).apvts.getParameter ("freq_01")->setValueNotifyingHost (0.5f);
    node (processor.customEqNode).apvts.getParameter ("type_03")->setValueNotifyingHost (0.0f);
    node (processor.presetEqNode).apvts.getParameter ("gain_02")->setValueNotifyingHost (1.0f);

    // The document lists only Sub.
    applyBytes (processor, stateDocument (param ("Sub", "3.00")));

    EXPECT_EQ (global (processor, "Sub"), 3.0f);
    // Bass and Timbre are absent from the document, so they keep the values set before the load.
    EXPECT_EQ (global (processor, "Bass"), 2.0f);
    EXPECT_EQ (global (processor, "Timbre"), 1.0f);
    // freq_01 at 28 Hz and type_03 at 2 are the custom defaults that the default-instance test
    // also checks, so the load reset both bands.
    EXPECT_EQ (nodeValue (processor.customEqNode, "freq_01"), 28.0f);
    EXPECT_EQ (nodeValue (processor.customEqNode, "type_03"), 2.0f);
    // gain_02 is back to Bass at 2.0 after the reset, because the forwarded gain is applied over
    // the band defaults.
    EXPECT_EQ (nodeValue (processor.customEqNode, "gain_02"), 2.0f);
    expectNodesFollowGlobals (processor);

    // Timbre 1 with Speaker and Earpad at 0 selects preset_0_0_1. The load put that preset's
    // gain_02 back over the hand-set value.
    const auto doc = documentValues (BinaryData::preset_0_0_1_xml, BinaryData::preset_0_0_1_xmlSize);
    EXPECT_NEAR (nodeValue (processor.presetEqNode, "gain_02"), doc.at ("gain_02"), 0.051);
}

TEST (EQProcessorState, PresetEqBypassInTheDocumentLeavesThePresetEqualiserBypassed)
{
    // Each speaker choice, with Earpad at 1, loads a different preset while the same document asks
    // for the bypass.
    for (const char* speaker : { "0.00", "1.00", "2.00" })
    {
        EQProcessor processor;
        // PresetEQBypass is listed before Speaker and Earpad. Loading the preset they select must
        // not clear a bypass already applied from the same document.
        applyBytes (processor, stateDocument (param ("PresetEQBypass", "1.00") + param ("Speaker", speaker) + param ("Earpad", "1.00")));
        EXPECT_EQ (nodeValue (processor.presetEqNode, "Bypass"), 1.0f) << speaker;
        EXPECT_EQ (global (processor, "PresetEQBypass"), 1.0f);
    }

    // Listed before the headphone parameters that load a new preset, too.
    EQProcessor processor;
    // The first load selects Speaker 1. The second lists the bypass first and moves Speaker back
    // to 0, so a real preset change happens after the bypass within one document.
    applyBytes (processor, stateDocument (param ("Speaker", "1.00") + param ("PresetEQBypass", "1.00")));
    applyBytes (processor, stateDocument (param ("PresetEQBypass", "1.00") + param ("Speaker", "0.00")));
    EXPECT_EQ (nodeValue (processor.presetEqNode, "Bypass"), 1.0f);
}

TEST (EQProcessorState, BadAndOddInputNeverCrashesAndNeverReachesTheAudio)
{
    // name labels the case through SCOPED_TRACE, bytes goes to setStateInformation, and check runs
    // after the load.
    struct Case
    {
        const char* name;
        std::string bytes;
        std::function<void (EQProcessor&)> check;
    };

    // Checks for the values set before each load in the loop below. A case that must reject the
    // whole document uses this to show that nothing was applied, editor size included.
    auto unchanged = [] (EQProcessor& p)
    {
        EXPECT_EQ (global (p, "Sub"), 1.5f);
        EXPECT_EQ (global (p, "Speaker"), 1.0f);
        EXPECT_EQ (p.editorWidth.load(), 800);
        EXPECT_EQ (p.editorHeight.load(), 453);
    };

    // Returns a check for one global within 1e-5. The inner lambda copies id and value, so it
    // stays valid after this call returns.
    auto expectGlobal = [] (const char* id, float value)
    {
        return [id, value] (EQProcessor& p) { EXPECT_NEAR (global (p, id), value, 1e-5) << id; };
    };

    // Fills 4096 bytes from a fixed seed, so every run feeds the same bytes.
    std::string randomBytes (4096, '\0');
    juce::Random random (99);
    for (auto& c : randomBytes)
        c = (char) random.nextInt (256);

    // Many unknown children, still well inside the size a document may have.
    std::string many;
    // Writes 15000 unknown PARAM lines and then Sub at 4.00 as the last child, so the case fails
    // if parsing stops early or the document is refused for its number of children.
    for (int i = 0; i < 15000; ++i)
        many += param ("Unknown" + std::to_string (i), std::to_string (i));
    many += param ("Sub", "4.00");

    // The expectations encode these rules. Empty input, non-XML text, a wrong or differently cased
    // root, invalid UTF-8 and a zero byte all leave everything unchanged. A missing value,
    // non-numeric text, NaN or an overflow to infinity sets the parameter to 0. Finite values are
    // clamped: 1e300 becomes 6, 20 becomes 12 and speaker 7 becomes index 2. A later duplicate
    // wins, and any child tag with an id and value is read. An absent, zero, negative, NaN or text
    // editor size restores both dimensions to 742 by 420, and fractions are truncated.
    const Case cases[] = {
        { "empty block", "", unchanged },
        { "not XML", "this is not a state document", unchanged },
        { "random bytes", randomBytes, unchanged },
        { "invalid UTF-8 inside", stateDocument (param ("Sub", "\xff\xfe")), unchanged },
        { "root GlobalParameters", "<GlobalParameters>" + param ("Sub", "3.00") + "</GlobalParameters>", unchanged },
        { "right root without GlobalParameters", "<Orvane_EQProcessor EditorWidth=\"1000.00\" EditorHeight=\"566.00\"/>",
          [] (EQProcessor& p)
          {
              EXPECT_EQ (p.editorWidth.load(), 1000);
              EXPECT_EQ (p.editorHeight.load(), 566);
              EXPECT_EQ (global (p, "Sub"), 1.5f);
              EXPECT_EQ (global (p, "Speaker"), 1.0f);
          } },
        { "root in other letter case", "<orvane_eqprocessor><GlobalParameters>" + param ("Sub", "3.00") + "</GlobalParameters></orvane_eqprocessor>", unchanged },
        { "unknown id", stateDocument (param ("Volume", "3.00")), expectGlobal ("Sub", 1.5f) },
        { "no id", stateDocument ("<PARAM value=\"3.00\"/>"), expectGlobal ("Sub", 1.5f) },
        { "no value", stateDocument ("<PARAM id=\"Sub\"/>"), expectGlobal ("Sub", 0.0f) },
        { "value not a number", stateDocument (param ("Sub", "loud")), expectGlobal ("Sub", 0.0f) },
        { "nan", stateDocument (param ("Sub", "nan")), expectGlobal ("Sub", 0.0f) },
        { "NaN", stateDocument (param ("Sub", "NaN")), expectGlobal ("Sub", 0.0f) },
        { "inf", stateDocument (param ("gain", "inf")), expectGlobal ("gain", 0.0f) },
        { "-inf", stateDocument (param ("gain", "-inf")), expectGlobal ("gain", 0.0f) },
        { "beyond double", stateDocument (param ("Sub", "1e999")), expectGlobal ("Sub", 0.0f) },
        { "beyond float", stateDocument (param ("Sub", "1e300")), expectGlobal ("Sub", 6.0f) },
        { "out of range high", stateDocument (param ("gain", "20.00")), expectGlobal ("gain", 12.0f) },
        { "out of range low", stateDocument (param ("Mid", "-9.00")), expectGlobal ("Mid", -6.0f) },
        { "speaker 7", stateDocument (param ("Speaker", "7.00")), expectGlobal ("Speaker", 2.0f) },
        { "speaker -1", stateDocument (param ("Speaker", "-1.00")), expectGlobal ("Speaker", 0.0f) },
        { "same id twice", stateDocument (param ("Sub", "1.00") + param ("Sub", "2.00")), expectGlobal ("Sub", 2.0f) },
        { "other child tag", stateDocument ("<VALUE id=\"Sub\" value=\"2.50\"/>"), expectGlobal ("Sub", 2.5f) },
        { "many unknown children", stateDocument (many), expectGlobal ("Sub", 4.0f) },
        { "editor size absent", stateDocument (param ("Sub", "1.50"), ""),
          [] (EQProcessor& p) { EXPECT_EQ (p.editorWidth.load(), 742); EXPECT_EQ (p.editorHeight.load(), 420); } },
        { "editor size truncated", stateDocument ("", " EditorWidth=\"1060.75\" EditorHeight=\"600.20\""),
          [] (EQProcessor& p) { EXPECT_EQ (p.editorWidth.load(), 1060); EXPECT_EQ (p.editorHeight.load(), 600); } },
        { "editor size nan", stateDocument ("", " EditorWidth=\"nan\" EditorHeight=\"600.00\""),
          [] (EQProcessor& p) { EXPECT_EQ (p.editorWidth.load(), 742); EXPECT_EQ (p.editorHeight.load(), 420); } },
        { "editor size negative", stateDocument ("", " EditorWidth=\"900.00\" EditorHeight=\"-5.00\""),
          [] (EQProcessor& p) { EXPECT_EQ (p.editorWidth.load(), 742); EXPECT_EQ (p.editorHeight.load(), 420); } },
        { "editor size zero", stateDocument ("", " EditorWidth=\"0.00\" EditorHeight=\"0.00\""),
          [] (EQProcessor& p) { EXPECT_EQ (p.editorWidth.load(), 742); EXPECT_EQ (p.editorHeight.load(), 420); } },
        { "editor size text", stateDocument ("", " EditorWidth=\"wide\" EditorHeight=\"tall\""),
          [] (EQProcessor& p) { EXPECT_EQ (p.editorWidth.load(), 742); EXPECT_EQ (p.editorHeight.load(), 420); } },
        { "editor size beyond int", stateDocument ("", " EditorWidth=\"99999999999999\" EditorHeight=\"600.00\""),
          [] (EQProcessor& p) { EXPECT_GT (p.editorWidth.load(), 0); EXPECT_EQ (p.editorHeight.load(), 600); } },
        { "other version", stateDocument (param ("Sub", "2.00"), " Version=\"9.9\""), expectGlobal ("Sub", 2.0f) },
        { "zero byte inside", std::string ("<Orvane_EQProcessor>\0", 21) + "garbage", unchanged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh instance, so no case sees state left by another.
        auto processor = makePrepared (2);
        // Sub 1.5, Speaker 1 and a size of 800 by 453 are all non-default, so a rejected document
        // can be told apart from one that resets values.
        setGlobal (*processor, "Sub", 1.5f);
        setGlobal (*processor, "Speaker", 1.0f);
        processor->editorWidth = 800;
        processor->editorHeight = 453;

        applyBytes (*processor, c.bytes);
        c.check (*processor);

        // In every case, each global must stay finite, the nodes must still follow the globals and
        // the audio must stay finite.
        for (const auto& [id, value] : globals (*processor))
            EXPECT_TRUE (std::isfinite (value)) << id;

        expectNodesFollowGlobals (*processor);
        EXPECT_TRUE (processesFinite (*processor));
    }
}

TEST (EQProcessorState, LoadStateFromXmlReportsAcceptance)
{
    EQProcessor processor;
    // Returns false for empty text, for a root other than the expected one, and for the right root
    // with no GlobalParameters child. The bad-input test shows that setStateInformation still
    // takes the editor size from such a root.
    EXPECT_FALSE (processor.loadStateFromXml (""));
    EXPECT_FALSE (processor.loadStateFromXml ("<GlobalParameters/>"));
    EXPECT_FALSE (processor.loadStateFromXml ("<Orvane_EQProcessor/>"));
    EXPECT_TRUE (processor.loadStateFromXml ("<Orvane_EQProcessor><GlobalParameters/></Orvane_EQProcessor>"));
    // The processor's own written document is accepted.
    EXPECT_TRUE (processor.loadStateFromXml (juce::String (stateBytes (processor))));
}

TEST (EQProcessorState, StateIsWrittenConsistentlyWhileParametersChangeOnAnotherThread)
{
    // The host may ask for the state on its own thread while the message
    // thread flushes parameter values into the tree.
    EQProcessor processor;
    // The writer thread sets this after its 200 writes, and the loop below runs until then.
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            // Every write must parse as XML whose GlobalParameters holds all 12 children, never a
            // partly filled tree.
            const auto text = stateBytes (processor);
            auto xml = juce::parseXML (juce::String (text));
            auto* params = xml != nullptr ? xml->getChildByName ("GlobalParameters") : nullptr;
            EXPECT_NE (params, nullptr);

            if (params != nullptr)
                EXPECT_EQ (params->getNumChildElements(), 12);
        }

        done = true;
    });

    int step = 0;
    while (! done)
    {
        // Steps Sub through -6 to 5 so that each pass is a real change. pumpMessages lets
        // message-thread work run while the writer reads.
        setGlobal (processor, "Sub", (float) (step++ % 12) - 6.0f);
        TestHelpers::pumpMessages (1);
    }

    writer.join();
}

TEST (EQProcessorState, NotANumberFromTheHostKeepsEveryParameterAndNeverReachesTheState)
{
    EQProcessor processor;

    // Every global parameter away from its default, so "kept" cannot be
    // mistaken for "reset".
    const std::map<juce::String, float> settings {
        { "Bypass", 1.0f }, { "PresetEQBypass", 1.0f }, { "CustomEQBypass", 1.0f }, { "gain", -4.5f },
        { "Speaker", 2.0f }, { "Earpad", 1.0f }, { "Timbre", 1.0f }, { "Sub", 2.5f },
        { "Bass", -1.5f }, { "Mid", 3.0f }, { "UpperMid", -6.0f }, { "Treble", 0.5f },
    };

    // Makes sure the map covers every global, so the NaN loop below reaches no parameter whose
    // value is left unchecked.
    ASSERT_EQ (processor.getParameters().size(), (int) settings.size());

    for (const auto& [id, value] : settings)
        setGlobal (processor, id, value);

    // Lets pending message-thread updates land before the reference document is taken.
    TestHelpers::pumpMessages (100);
    const auto documentBefore = stateBytes (processor);

    // Collects every parameter of the three inner nodes, so their normalised values can be
    // compared by index after the NaN values are sent.
    std::vector<juce::AudioProcessorParameter*> nodeParameters;
    for (auto* graphNode : { &processor.presetEqNode, &processor.customEqNode, &processor.outputGainNode })
        for (auto* parameter : node (*graphNode).getParameters())
            nodeParameters.push_back (parameter);

    std::vector<float> nodeValuesBefore;
    for (auto* parameter : nodeParameters)
        nodeValuesBefore.push_back (parameter->getValue());

    // What a plug-in client does with a value from the host: setValue, then
    // the listeners (the parameter tree among them) hear it.
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Sends NaN to every global and every node parameter, both through setValue and through
    // listener notification.
    for (auto* parameter : processor.getParameters())
    {
        parameter->setValue (nan);
        parameter->sendValueChangedMessageToListeners (nan);
    }

    for (auto* parameter : nodeParameters)
    {
        parameter->setValue (nan);
        parameter->sendValueChangedMessageToListeners (nan);
    }

    // The globals are compared in real units and the node parameters as exact normalised values,
    // so a parameter that moved at all is caught.
    for (const auto& [id, value] : settings)
        EXPECT_FLOAT_EQ (global (processor, id), value) << id;

    for (size_t i = 0; i < nodeParameters.size(); ++i)
        EXPECT_EQ (nodeParameters[i]->getValue(), nodeValuesBefore[i]) << nodeParameters[i]->getName (100);

    // The parameter tree is written on a timer as well: look again after it ran.
    for (int pass = 0; pass < 2; ++pass)
    {
        // Runs two passes: one at once, and one after the pumped messages let the timer write the
        // tree. Both times the document must match the earlier one byte for byte and must not
        // contain "nan" in any letter case.
        const auto document = stateBytes (processor);
        EXPECT_EQ (juce::String (document).indexOfIgnoreCase ("nan"), -1) << document;
        EXPECT_EQ (document, documentBefore);

        for (auto* graphNode : { &processor.presetEqNode, &processor.customEqNode, &processor.outputGainNode })
        {
            juce::MemoryBlock block;
            // Each node's own state must also be free of "nan".
            node (*graphNode).getStateInformation (block);
            EXPECT_EQ (block.toString().indexOfIgnoreCase ("nan"), -1) << block.toString();
        }

        TestHelpers::pumpMessages (100);
    }
}
