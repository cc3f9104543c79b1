#include <gtest/gtest.h>

#include "EQProcessorTestSupport.h"

#include <thread>
#include <vector>

using namespace Orvane;
using namespace EQProcessorTestSupport;

namespace
{
struct Step
{
    const char* id;
    float value;
};

/** Every preset in turn, with the preset equaliser's bypass switched on and
    off on the way. */
std::vector<Step> walkThroughEveryPreset()
{
    std::vector<Step> steps;

    for (int speaker : { 1, 2, 0 })
    {
        steps.push_back ({ "Speaker", (float) speaker });

        for (int earpad : { 1, 0 })
        {
            steps.push_back ({ "Earpad", (float) earpad });

            for (int timbre : { 1, 0 })
                steps.push_back ({ "Timbre", (float) timbre });
        }

        steps.push_back ({ "PresetEQBypass", speaker == 2 ? 1.0f : 0.0f });
    }

    steps.push_back ({ "PresetEQBypass", 0.0f });
    steps.push_back ({ "Timbre", 1.0f });
    return steps;
}

MultibandEQProcessor<24>& presetEq (EQProcessor& processor)
{
    return *dynamic_cast<MultibandEQProcessor<24>*> (processor.presetEqNode->getProcessor());
}

juce::MemoryBlock stateDocument (EQProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** Compares what a preset selection leaves behind in two processors. */
void expectSameOutcome (EQProcessor& loaded, EQProcessor& other, const std::string& where)
{
    SCOPED_TRACE (where);

    EXPECT_EQ (nodeValues (loaded.presetEqNode), nodeValues (other.presetEqNode));
    EXPECT_EQ (nodeValues (loaded.customEqNode), nodeValues (other.customEqNode));

    for (int band = 0; band < 24; ++band)
        EXPECT_EQ (presetEq (loaded).getBandCoefficients (band), presetEq (other).getBandCoefficients (band)) << "band " << band + 1;

    EXPECT_EQ (stateDocument (loaded), stateDocument (other));

    // The node's parameter tree, once the parameter values are flushed into
    // it: the same children in the same order. Loading a document leaves its
    // own text in the tree for a value the parameter then rounds to its step
    // ("98.50" for a frequency that becomes 98 or 99 Hz) whenever the
    // parameter's value did not change, so there the document-loaded tree
    // depends on the preset before; the table keeps every value equal to
    // its parameter. Wherever the loaded tree agrees with its own
    // parameter, both trees hold the same value.
    const auto a = node (loaded.presetEqNode).apvts.copyState();
    const auto b = node (other.presetEqNode).apvts.copyState();
    EXPECT_EQ (a.getType(), b.getType());
    EXPECT_EQ (a.getNumProperties(), b.getNumProperties());
    ASSERT_EQ (a.getNumChildren(), b.getNumChildren());

    const auto values = nodeValues (other.presetEqNode);

    for (int i = 0; i < a.getNumChildren(); ++i)
    {
        const auto ca = a.getChild (i), cb = b.getChild (i);
        const auto id = ca["id"].toString();
        EXPECT_EQ (ca.getType(), cb.getType()) << i;
        EXPECT_EQ (ca.getNumProperties(), cb.getNumProperties()) << i;
        EXPECT_EQ (id, cb["id"].toString()) << i;
        EXPECT_EQ ((float) cb["value"], values.at (id)) << id;

        if ((float) ca["value"] == values.at (id))
            EXPECT_EQ ((float) ca["value"], (float) cb["value"]) << id;
    }
}
} // namespace

// The message thread loads a preset's document as it always has; any other
// thread (the audio thread among them) applies the table made from the same
// document. Both must leave the same parameters, bands, documents and tree.
TEST (PresetSelectionThreads, OtherThreadsEndExactlyWhereTheDocumentLoadEnds)
{
    for (double rate : { 48000.0, 768000.0 })
    {
        auto onMessageThread = makePrepared (2, rate, 256);
        auto elsewhere = makePrepared (2, rate, 256);

        expectSameOutcome (*onMessageThread, *elsewhere, "after construction");

        for (const auto& step : walkThroughEveryPreset())
        {
            setGlobal (*onMessageThread, step.id, step.value);
            std::thread ([&] { setGlobal (*elsewhere, step.id, step.value); }).join();

            expectSameOutcome (*onMessageThread, *elsewhere, std::string (step.id) + " = " + std::to_string (step.value) + " at " + std::to_string (rate));
        }
    }
}

// Each of the twelve selections on another thread gives the preset
// equaliser exactly the values of its document.
TEST (PresetSelectionThreads, EveryPresetReachesTheEqualiserFromAnotherThread)
{
    auto processor = makePrepared (2, 48000.0, 256);

    for (const auto& [key, data] : EQProcessor::presetResourceMap)
    {
        const auto [speaker, earpad, timbre] = key;

        std::thread ([&]
        {
            setGlobal (*processor, "Speaker", (float) speaker);
            setGlobal (*processor, "Earpad", (float) earpad);
            setGlobal (*processor, "Timbre", (float) timbre);
        }).join();

        const auto document = documentValues (data.data, data.size);
        const auto values = nodeValues (processor->presetEqNode);

        for (const auto& [id, value] : document)
        {
            const auto start = id.startsWith ("freq") ? 20.0f : id.startsWith ("q") ? 0.1f : id.startsWith ("gain") ? -18.0f : 0.0f;
            const auto step = id.startsWith ("freq") ? 1.0f : id.startsWith ("q") ? 0.01f : id.startsWith ("gain") ? 0.1f : 1.0f;
            EXPECT_FLOAT_EQ (values.at (id), (float) snapped (value, start, step)) << id << " of preset " << speaker << earpad << timbre;
        }
    }
}
