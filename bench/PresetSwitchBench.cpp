// Block times of the whole processor while the host automates "Speaker" on
// the audio thread, as the VST3 and LV2 clients deliver it: every eighth block
// starts with a change to the next speaker (a new preset), then the block is
// processed. The yardstick is the median block of the same run; the figure
// that matters is how far the blocks with a switch stand above it.

#include <benchmark/benchmark.h>

#include "engine/EQProcessor.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int switchEvery = 8;
constexpr int blocksPerRun = 4096;

struct RunTimes
{
    std::vector<double> switching, other;
};

RunTimes runAutomated (Orvane::EQProcessor& processor, int blockSize)
{
    RunTimes times;
    times.switching.reserve (blocksPerRun / switchEvery + 1);
    times.other.reserve (blocksPerRun);

    // Not the message thread: there the plug-in may take its time.
    std::thread audio ([&]
    {
        auto* speaker = processor.apvts.getParameter ("Speaker");
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        int next = 1;

        for (int block = 0; block < blocksPerRun; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.25f * (random.nextFloat() - 0.5f));

            const bool switching = block % switchEvery == 0;
            const auto start = std::chrono::steady_clock::now();

            if (switching)
            {
                speaker->setValueNotifyingHost (speaker->convertTo0to1 ((float) next));
                next = (next + 1) % 3;
            }

            processor.processBlock (buffer, midi);
            const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
            (switching ? times.switching : times.other).push_back (elapsed.count());
        }
    });

    audio.join();
    return times;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    return values[(size_t) std::min ((double) values.size() - 1.0, p * (double) values.size())];
}

void BM_SpeakerAutomatedOnTheAudioThread (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto blockSize = (int) state.range (0);

    Orvane::EQProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Warm up: every preset once and the output gain's ramp.
    runAutomated (processor, blockSize);

    RunTimes all;

    for (auto _ : state)
    {
        auto run = runAutomated (processor, blockSize);
        all.switching.insert (all.switching.end(), run.switching.begin(), run.switching.end());
        all.other.insert (all.other.end(), run.other.begin(), run.other.end());
    }

    std::vector<double> every (all.other);
    every.insert (every.end(), all.switching.begin(), all.switching.end());

    const auto medianBlock = median (every);
    const auto worstSwitch = *std::max_element (all.switching.begin(), all.switching.end());
    const auto worstOther = *std::max_element (all.other.begin(), all.other.end());

    state.counters["median_us"] = medianBlock;
    state.counters["median_switch_us"] = median (all.switching);
    state.counters["p99_switch_us"] = percentile (all.switching, 0.99);
    state.counters["worst_switch_us"] = worstSwitch;
    state.counters["worst_other_us"] = worstOther;
    state.counters["worst_switch_ratio"] = worstSwitch / medianBlock;
    state.counters["median_switch_ratio"] = median (all.switching) / medianBlock;
    state.counters["worst_other_ratio"] = worstOther / medianBlock;
}
} // namespace

BENCHMARK (BM_SpeakerAutomatedOnTheAudioThread)->Arg (64)->Arg (512)->Iterations (4)->Unit (benchmark::kMillisecond);
