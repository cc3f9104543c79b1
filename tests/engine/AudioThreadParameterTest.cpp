#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "EQProcessorTestSupport.h"

#include <string>
#include <thread>
#include <vector>

using namespace Orvane;
using namespace EQProcessorTestSupport;

namespace
{
/** How a host's client hands a parameter change to the plug-in inside its
    process call. */
enum class Delivery
{
    notifyingHost, // the LV2 client: setValueNotifyingHost
    setThenNotify  // the VST3 client: setValue, then the listeners
};

void deliver (juce::RangedAudioParameter& parameter, float plainValue, Delivery delivery)
{
    const auto normalised = parameter.convertTo0to1 (plainValue);

    if (delivery == Delivery::notifyingHost)
    {
        parameter.setValueNotifyingHost (normalised);
    }
    else
    {
        parameter.setValue (normalised);
        parameter.sendValueChangedMessageToListeners (normalised);
    }
}

struct Change
{
    juce::String id;
    float value;
};

/** Every global parameter moved through several values, ending where it
    started, and every headphone configuration visited. */
std::vector<Change> everyKindOfChange()
{
    std::vector<Change> changes {
        { "Bypass", 1.0f }, { "Bypass", 0.0f },
        { "PresetEQBypass", 1.0f }, { "PresetEQBypass", 0.0f },
        { "CustomEQBypass", 1.0f }, { "CustomEQBypass", 0.0f },
        { "gain", -12.0f }, { "gain", 6.5f }, { "gain", 0.0f },
    };

    for (const char* macro : { "Sub", "Bass", "Mid", "UpperMid", "Treble" })
        for (float value : { -6.0f, 3.3f, 6.0f, 0.0f })
            changes.push_back ({ macro, value });

    // All twelve presets, each reached by a change of one of the three
    // headphone parameters.
    for (int speaker = 0; speaker < 3; ++speaker)
    {
        changes.push_back ({ "Speaker", (float) speaker });

        for (int earpad = 0; earpad < 2; ++earpad)
        {
            changes.push_back ({ "Earpad", (float) earpad });

            for (int timbre = 0; timbre < 2; ++timbre)
                changes.push_back ({ "Timbre", (float) timbre });
        }
    }

    changes.push_back ({ "Speaker", 0.0f });
    changes.push_back ({ "Earpad", 0.0f });
    changes.push_back ({ "Timbre", 0.0f });
    return changes;
}

struct Finding
{
    std::string what;
    AllocationCounter::Counts counts;
};
} // namespace

// Hosts deliver automation inside their process call, so the global
// parameter listeners, the forwarding to the nodes, the band designs and the
// preset selection all run on the audio thread. None of it may touch the heap
// there.
TEST (AudioThreadParameterChange, AllocatesAndFreesNothingOnTheAudioThread)
{
    for (auto delivery : { Delivery::notifyingHost, Delivery::setThenNotify })
    {
        auto processor = makePrepared (2, 48000.0, 256);
        const auto changes = everyKindOfChange();

        std::vector<Finding> findings;
        findings.reserve (changes.size());
        std::vector<juce::RangedAudioParameter*> parameters;

        for (const auto& change : changes)
        {
            parameters.push_back (processor->apvts.getParameter (change.id));
            ASSERT_NE (parameters.back(), nullptr) << change.id;
        }

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            buffer.clear();

            const AllocationCounter::ScopedAudioThread marked;

            for (size_t i = 0; i < changes.size(); ++i)
            {
                const auto counts = AllocationCounter::countDuring ([&] { deliver (*parameters[i], changes[i].value, delivery); });

                if (counts.allocations != 0 || counts.frees != 0)
                    findings.push_back ({ changes[i].id.toStdString() + " = " + std::to_string (changes[i].value), counts });

                processor->processBlock (buffer, midi);
            }
        });

        audio.join();

        for (const auto& finding : findings)
            ADD_FAILURE() << (delivery == Delivery::notifyingHost ? "setValueNotifyingHost" : "setValue + listeners")
                          << ": " << finding.what << " made " << finding.counts.allocations << " allocations and "
                          << finding.counts.frees << " frees on the audio thread";

        // The changes did take effect.
        EXPECT_FLOAT_EQ (nodeValue (processor->customEqNode, "gain_01"), 0.0f);
        EXPECT_EQ (nodeValues (processor->presetEqNode).at ("freq_01"),
                   (float) snapped (documentValues (BinaryData::preset_0_0_0_xml, BinaryData::preset_0_0_0_xmlSize).at ("freq_01"), 20.0f, 1.0f));
    }
}

// The counter itself: it must see what it is meant to catch.
TEST (AudioThreadParameterChange, CounterSeesAllocationsOnTheMarkedThreadOnly)
{
    AllocationCounter::Counts marked, unmarked;

    std::thread ([&]
    {
        const AllocationCounter::ScopedAudioThread scope;
        marked = AllocationCounter::countDuring ([]
        {
            // Through a volatile pointer, so the pair cannot be optimised away.
            static int* volatile kept = nullptr;
            kept = new int (3);
            delete kept;
            const juce::String text ("not a short literal at all");
        });
    }).join();

    std::thread ([&]
    {
        unmarked = AllocationCounter::countDuring ([]
        {
            static int* volatile kept = nullptr;
            kept = new int (3);
            delete kept;
        });
    }).join();

    EXPECT_GE (marked.allocations, 2);
    EXPECT_GE (marked.frees, 2);
    EXPECT_EQ (unmarked.allocations, 0);
    EXPECT_EQ (unmarked.frees, 0);
}
