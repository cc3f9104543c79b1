#include <gtest/gtest.h>

#include "EqTestSupport.h"
#include "TestHelpers.h"
#include "engine/BandDesign.h"
#include "engine/MultibandEQProcessor.h"

#include <atomic>
#include <thread>

using namespace Orvane;
using namespace EqTestSupport;

// Band designs on two threads while audio runs. The audio goes through a real
// juce::AudioProcessorGraph, which holds the node's callback lock around the
// node's processBlock exactly as it does in the plug-in; the designs only
// take that lock to exchange the coefficients. Under ThreadSanitizer any
// unguarded access to a coefficient set shows up as a race; under the
// address sanitizer a set freed while the audio reads it shows up as a
// use-after-free. In every build the output must stay finite and each band
// must end on the design of its final parameter values.
TEST (MultibandEQConcurrency, DesignsOnTwoThreadsWhileTheGraphRuns)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    juce::AudioProcessorGraph graph;
    graph.setPlayConfigDetails (2, 2, rate, blockSize);

    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
    auto input = graph.addNode (std::make_unique<IO> (IO::audioInputNode));
    auto eqNode = graph.addNode (std::make_unique<MultibandEQProcessor<24>> (-18.0f, 18.0f));
    auto output = graph.addNode (std::make_unique<IO> (IO::audioOutputNode));
    ASSERT_NE (eqNode, nullptr);

    for (int ch = 0; ch < 2; ++ch)
    {
        ASSERT_TRUE (graph.addConnection ({ { input->nodeID, ch }, { eqNode->nodeID, ch } }));
        ASSERT_TRUE (graph.addConnection ({ { eqNode->nodeID, ch }, { output->nodeID, ch } }));
    }

    graph.prepareToPlay (rate, blockSize);
    auto& eq = *dynamic_cast<MultibandEQProcessor<24>*> (eqNode->getProcessor());

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, audibleBlocks { 0 }, badBlocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int seed = 1;

        while (! stop.load() || blocks.load() < 200)
        {
            fillNoise (buffer, seed++, 0.25f);
            graph.processBlock (buffer, midi);

            if (! TestHelpers::allFinite (buffer))
                badBlocks.fetch_add (1);
            if (buffer.getMagnitude (0, blockSize) > 0.0f)
                audibleBlocks.fetch_add (1);

            blocks.fetch_add (1);
        }
    });

    auto changer = [&] (int seed, bool shapeChanger)
    {
        juce::Random random (seed);
        for (int i = 0; i < 3000; ++i)
        {
            const auto& p = eq.getBandParameters (random.nextInt (24));

            if (shapeChanger)
            {
                p.type->setValueNotifyingHost (random.nextFloat());
                p.q->setValueNotifyingHost (random.nextFloat());
            }
            else
            {
                p.freq->setValueNotifyingHost (random.nextFloat());
                p.gain->setValueNotifyingHost (random.nextFloat());
            }
        }
    };

    std::thread first (changer, 11, false), second (changer, 12, true);
    first.join();
    second.join();
    stop.store (true);
    audio.join();

    EXPECT_GE (blocks.load(), 200);
    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_GT (audibleBlocks.load(), 0) << "the graph never ran the node";

    for (int band = 0; band < 24; ++band)
    {
        const auto& p = eq.getBandParameters (band);
        const auto expected = BandDesign::makeBandCoefficients (p.type->getIndex(), p.freq->get(), p.q->get(), p.gain->get(), rate);
        ASSERT_NE (expected, nullptr);

        const auto actual = eq.getBandCoefficients (band);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (actual[(size_t) i], expected->coefficients[i]) << "band " << band + 1 << " did not end on its final values";
    }

    graph.releaseResources();
}
