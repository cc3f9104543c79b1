// The three processing nodes at 48 kHz, mono and stereo, in blocks of 512 and
// 64 frames, beside two plain transposed-direct-form-II cascades of the same
// 29 biquads and the same gain written here as bare loops: one in the
// framework filter's order (each band over the whole block, channel by
// channel), the yardstick the nodes are measured against, and one in the
// fastest plain scalar order (each sample through every band, all channels
// in one loop). BM_FrameworkChains runs the framework's own filter chains
// over the same coefficients, as the nodes did before they had their own
// cascade. Every benchmark reports nanoseconds per frame as
// "ns_per_frame"; compare the medians of one run.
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
constexpr int maxChannels = 2;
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
    NodeChain (int numChannels, int blockSize)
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
        for (int i = 0; i < 8 * 512 / blockSize; ++i)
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
        std::array<float, maxChannels> z1 {}, z2 {};
    };

    std::vector<Section> sections;
    float gain = 1.0f;
};

/** What the nodes ran before they had their own cascade: the framework's
    chains of IIR filters over the same coefficients, then the gain. */
struct FrameworkChains
{
    FrameworkChains (NodeChain& chain, int numChannels, int blockSize)
    {
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };
        presetChain.prepare (spec);
        customChain.prepare (spec);
        copyCoefficients (presetChain, chain.presetEq, std::make_index_sequence<24>());
        copyCoefficients (customChain, chain.customEq, std::make_index_sequence<5>());
        gain = std::pow (10.0f, 0.05f * outputGainDb);
    }

    template <typename Chain, int N, size_t... I>
    static void copyCoefficients (Chain& target, const Orvane::MultibandEQProcessor<N>& node, std::index_sequence<I...>)
    {
        (copyStage<I> (target, node), ...);
    }

    template <size_t I, typename Chain, int N>
    static void copyStage (Chain& target, const Orvane::MultibandEQProcessor<N>& node)
    {
        const auto values = node.getBandCoefficients ((int) I);
        auto& coefficients = target.template get<(int) I>().state->coefficients;
        for (int i = 0; i < 5; ++i)
            coefficients.set (i, values[(size_t) i]);
    }

    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        juce::dsp::AudioBlock<float> block (buffer);
        juce::dsp::ProcessContextReplacing<float> context (block);
        presetChain.process (context);
        customChain.process (context);
        block.multiplyBy (gain);
    }

    Orvane::BandFilterBank<24>::Chain presetChain;
    Orvane::BandFilterBank<5>::Chain customChain;
    float gain = 1.0f;
};

/** The same biquads and gain in the fastest plain scalar order: each frame
    goes through every band before the next, all channels in the same loop. */
struct SampleOrderCascade : PlainCascade
{
    using PlainCascade::PlainCascade;

    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        if (buffer.getNumChannels() == 1)
            processMono (buffer.getWritePointer (0), buffer.getNumSamples());
        else
            processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    }

    void processMono (float* data, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            auto x = data[i];

            for (auto& s : sections)
            {
                const auto y = s.c[0] * x + s.z1[0];
                s.z1[0] = s.c[1] * x - s.c[3] * y + s.z2[0];
                s.z2[0] = s.c[2] * x - s.c[4] * y;
                x = y;
            }

            data[i] = x * gain;
        }
    }

    void processStereo (float* left, float* right, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            auto l = left[i], r = right[i];

            for (auto& s : sections)
            {
                const auto yl = s.c[0] * l + s.z1[0];
                const auto yr = s.c[0] * r + s.z1[1];
                s.z1[0] = s.c[1] * l - s.c[3] * yl + s.z2[0];
                s.z1[1] = s.c[1] * r - s.c[3] * yr + s.z2[1];
                s.z2[0] = s.c[2] * l - s.c[4] * yl;
                s.z2[1] = s.c[2] * r - s.c[4] * yr;
                l = yl;
                r = yr;
            }

            left[i] = l * gain;
            right[i] = r * gain;
        }
    }
};

// Thread CPU time, so that other processes on the machine do not count.
double threadSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

void reportPerFrame (benchmark::State& state, int blockSize)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize * 1.0e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Times one way of filtering, with arguments {channels, frames per block}. */
template <typename Filter>
void timeFiltering (benchmark::State& state, Filter&& filter)
{
    const auto numChannels = (int) state.range (0);
    const auto blockSize = (int) state.range (1);
    juce::AudioBuffer<float> source (numChannels, blockSize), work (numChannels, blockSize);
    fillNoise (source, 1, 0.5f);
    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        work.makeCopyOf (source, true);
        filter (work);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportPerFrame (state, blockSize);
}

void BM_Nodes (benchmark::State& state)
{
    NodeChain chain ((int) state.range (0), (int) state.range (1));
    timeFiltering (state, [&] (juce::AudioBuffer<float>& buffer) { chain.process (buffer); });
}

void BM_PlainCascade (benchmark::State& state)
{
    NodeChain chain ((int) state.range (0), (int) state.range (1));
    PlainCascade plain (chain);
    timeFiltering (state, [&] (juce::AudioBuffer<float>& buffer) { plain.process (buffer); });
}

void BM_FrameworkChains (benchmark::State& state)
{
    NodeChain chain ((int) state.range (0), (int) state.range (1));
    FrameworkChains framework (chain, (int) state.range (0), (int) state.range (1));
    timeFiltering (state, [&] (juce::AudioBuffer<float>& buffer) { framework.process (buffer); });
}

void BM_SampleOrderCascade (benchmark::State& state)
{
    NodeChain chain ((int) state.range (0), (int) state.range (1));
    SampleOrderCascade plain (chain);
    timeFiltering (state, [&] (juce::AudioBuffer<float>& buffer) { plain.process (buffer); });
}

// Times only the second of two blocks, in thread CPU time: loud noise, then
// either noise again or silence, through the node chain.
void timeBlockAfterLoudNoise (benchmark::State& state, bool silence)
{
    constexpr int numChannels = 2, blockSize = 512;
    NodeChain chain (numChannels, blockSize);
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

    reportPerFrame (state, blockSize);
}

void BM_NoiseAfterLoudNoise (benchmark::State& state) { timeBlockAfterLoudNoise (state, false); }
void BM_SilenceAfterLoudNoise (benchmark::State& state) { timeBlockAfterLoudNoise (state, true); }

void channelsAndBlockSizes (benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames ({ "channels", "frames" });

    for (const auto channels : { 2, 1 })
        for (const auto frames : { 512, 64 })
            benchmark->Args ({ channels, frames });
}
} // namespace

BENCHMARK (BM_Nodes)->Apply (channelsAndBlockSizes);
BENCHMARK (BM_PlainCascade)->Apply (channelsAndBlockSizes);
BENCHMARK (BM_SampleOrderCascade)->Apply (channelsAndBlockSizes);
BENCHMARK (BM_FrameworkChains)->Apply (channelsAndBlockSizes);
BENCHMARK (BM_NoiseAfterLoudNoise)->UseManualTime();
BENCHMARK (BM_SilenceAfterLoudNoise)->UseManualTime();

