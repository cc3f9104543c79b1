// The three processing nodes on a stereo 512-frame block at 48 kHz, beside a
// plain transposed-direct-form-II cascade of the same 29 biquads and the same
// gain written here as a tight loop: the yardstick for the nodes' overhead.
// Also: a block of silence right after loud noise, which costs as much as
// noise only when denormals are flushed.

#include <benchmark/benchmark.h>

#include "engine/GainProcessor.h"
#include "engine/MultibandEQProcessor.h"
#include "engine/EqTestSupport.h"

#include <array>
#include <ctime>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr float outputGainDb = 3.0f;

using EqTestSupport::setBand;
using EqTestSupport::setPlain;

void fillNoise (juce::AudioBuffer<float>& buffer, int seed, float amplitude)
{
    juce::Random random (seed);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

/** The plugin's chain: 24 bands (16 active, 8 disabled), 5 bands, output gain. */
struct NodeChain
{
    NodeChain()
    {
        for (int band = 0; band < 24; ++band)
        {
            if (band >= 16)
                setBand (presetEq, band, 3, 1000.0f, 0.71f, 0.0f);
            else
                setBand (presetEq, band, band == 0 ? 0 : band == 15 ? 1 : 2,
                         25.0f * std::pow (1.5f, (float) band), 0.7f + 0.25f * (float) (band % 5), (band % 2 == 0 ? 1.0f : -1.0f) * (1.0f + 0.5f * (float) band));
        }

        setBand (customEq, 0, 0, 60.0f, 0.71f, 2.0f);
        setBand (customEq, 1, 2, 250.0f, 0.9f, -1.5f);
        setBand (customEq, 2, 2, 1000.0f, 0.9f, 1.0f);
        setBand (customEq, 3, 2, 3500.0f, 0.9f, -2.0f);
        setBand (customEq, 4, 1, 9000.0f, 0.71f, 3.0f);
        setPlain (outputGain.apvts.getParameter ("gain"), outputGainDb);

        for (juce::AudioProcessor* node : { (juce::AudioProcessor*) &presetEq, (juce::AudioProcessor*) &customEq, (juce::AudioProcessor*) &outputGain })
        {
            node->setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
            node->prepareToPlay (sampleRate, blockSize);
        }

        // Let the gain ramp settle.
        juce::AudioBuffer<float> warmUp (numChannels, blockSize);
        for (int i = 0; i < 8; ++i)
        {
            fillNoise (warmUp, i, 0.1f);
            process (warmUp);
        }
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        presetEq.processBlock (buffer, midi);
        customEq.processBlock (buffer, midi);
        outputGain.processBlock (buffer, midi);
    }

    Orvane::MultibandEQProcessor<24> presetEq { -18.0f, 18.0f };
    Orvane::MultibandEQProcessor<5> customEq { -6.0f, 6.0f };
    Orvane::GainProcessor outputGain { -12.0f, 12.0f };
    juce::MidiBuffer midi;
};

/** The same 29 biquads and gain as a bare loop. */
struct PlainCascade
{
    explicit PlainCascade (const NodeChain& chain)
    {
        for (int band = 0; band < 24; ++band)
            sections.push_back ({ chain.presetEq.getBandCoefficients (band) });
        for (int band = 0; band < 5; ++band)
            sections.push_back ({ chain.customEq.getBandCoefficients (band) });

        gain = std::pow (10.0f, 0.05f * outputGainDb);
    }

    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* data = buffer.getWritePointer (ch);
            const auto n = buffer.getNumSamples();

            for (auto& s : sections)
            {
                const auto b0 = s.c[0], b1 = s.c[1], b2 = s.c[2], a1 = s.c[3], a2 = s.c[4];
                auto z1 = s.z1[(size_t) ch], z2 = s.z2[(size_t) ch];

                for (int i = 0; i < n; ++i)
                {
                    const auto x = data[i];
                    const auto y = b0 * x + z1;
                    z1 = b1 * x - a1 * y + z2;
                    z2 = b2 * x - a2 * y;
                    data[i] = y;
                }

                s.z1[(size_t) ch] = z1;
                s.z2[(size_t) ch] = z2;
            }

            for (int i = 0; i < n; ++i)
                data[i] *= gain;
        }
    }

    struct Section
    {
        std::array<float, 5> c;
        std::array<float, numChannels> z1 {}, z2 {};
    };

    std::vector<Section> sections;
    float gain = 1.0f;
};

// Thread CPU time, so that other processes on the machine do not count.
double threadSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

void reportPerFrame (benchmark::State& state)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    state.counters["frames"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Nodes (benchmark::State& state)
{
    NodeChain chain;
    juce::AudioBuffer<float> source (numChannels, blockSize), work (numChannels, blockSize);
    fillNoise (source, 1, 0.5f);

    for (auto _ : state)
    {
        work.makeCopyOf (source, true);
        chain.process (work);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportPerFrame (state);
}

void BM_PlainCascade (benchmark::State& state)
{
    NodeChain chain;
    PlainCascade plain (chain);
    juce::AudioBuffer<float> source (numChannels, blockSize), work (numChannels, blockSize);
    fillNoise (source, 1, 0.5f);
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        work.makeCopyOf (source, true);
        plain.process (work);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportPerFrame (state);
}

// Times only the second of two blocks, in thread CPU time: loud noise, then
// either noise again or silence, through the node chain.
void timeBlockAfterLoudNoise (benchmark::State& state, bool silence)
{
    NodeChain chain;
    juce::AudioBuffer<float> loud (numChannels, blockSize), loudWork (numChannels, blockSize), second (numChannels, blockSize), work (numChannels, blockSize);
    fillNoise (loud, 2, 1.0f);
    if (silence)
        second.clear();
    else
        fillNoise (second, 3, 1.0f);

    for (auto _ : state)
    {
        loudWork.makeCopyOf (loud, true);
        chain.process (loudWork);
        work.makeCopyOf (second, true);

        const auto start = threadSeconds();
        chain.process (work);
        benchmark::ClobberMemory();
        state.SetIterationTime (threadSeconds() - start);
    }

    reportPerFrame (state);
}

void BM_NoiseAfterLoudNoise (benchmark::State& state) { timeBlockAfterLoudNoise (state, false); }
void BM_SilenceAfterLoudNoise (benchmark::State& state) { timeBlockAfterLoudNoise (state, true); }
} // namespace

BENCHMARK (BM_Nodes);
BENCHMARK (BM_PlainCascade);
BENCHMARK (BM_NoiseAfterLoudNoise)->UseManualTime();
BENCHMARK (BM_SilenceAfterLoudNoise)->UseManualTime();
