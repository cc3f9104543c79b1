/*
 * Checks bit for bit that the equaliser nodes, the bare biquad kernel and the gain node match a
 * reference computed with the framework's own IIR filters. A FrameworkReference of N stages is
 * prepared beside a node. Before each of its blocks it takes the node's per-band coefficients.
 * compareWithFramework then feeds both the same seeded input in blocks and reports the first
 * differing sample. Test signals cover plain noise, signed zeros, denormals, infinities, NaNs and
 * a decay into silence. Scenarios cover embedded presets, macro gains, parameter changes between
 * blocks, bypass, channel-count changes, and the kernel at many section and channel counts.
 */
#include <gtest/gtest.h>

#include "EqTestSupport.h"
#include "engine/BiquadCascade.h"
#include "engine/EQProcessor.h"
#include "engine/GainProcessor.h"
#include "engine/MultibandEQProcessor.h"

#include "BinaryData.h"

#include <cstring>
#include <functional>
#include <limits>
#include <sstream>

using namespace Orvane;
using namespace EqTestSupport;

// The equaliser nodes filter through their own cascade. These tests run the
// framework's chain of IIR filters beside them, one filter per band and
// channel over the very coefficient values the node holds before each block,
// and require the node's output to equal the chain's bit for bit.

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using FrameworkStage = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, Coefficients>;

// Maps an index sequence of length N to a framework ProcessorChain of N identical duplicated IIR
// stages.
template <typename Indices>
struct FrameworkChainOf;

template <size_t... I>
struct FrameworkChainOf<std::index_sequence<I...>>
{
    // StageAt ignores its index, so expanding StageAt<I>... over 0..N-1 yields N copies of
    // FrameworkStage.
    template <size_t>
    using StageAt = FrameworkStage;

    using Type = juce::dsp::ProcessorChain<StageAt<I>...>;
};

/** The framework's own cascade of N biquads, fed the node's coefficients. */
template <int N>
struct FrameworkReference
{
    using Chain = typename FrameworkChainOf<std::make_index_sequence<(size_t) N>>::Type;

    // The spec's channel count sizes each stage's per-channel filters, and preparedChannels limits
    // how many channels process later feeds.
    void prepare (double rate, int blockSize, int channels)
    {
        chain.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels });
        preparedChannels = channels;
    }

    // Expands the index sequence so each compile-time stage index gets its own copyStage call.
    void copyCoefficientsFrom (const MultibandEQProcessor<N>& node)
    {
        copy (node, std::make_index_sequence<(size_t) N>());
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        // Denormal flushing is switched on while the reference runs; the comparison is bitwise, so
        // the floating-point mode affects the result.
        juce::ScopedNoDenormals noDenormals;
        juce::dsp::AudioBlock<float> block (buffer);
        // Only the first min(block channels, prepared channels) channels are filtered. Prepared
        // for stereo and given a one-channel block, only the first channel's filter runs, and the
        // second keeps its state for later blocks.
        auto used = block.getSubsetChannelBlock (0, (size_t) juce::jmin ((int) block.getNumChannels(), preparedChannels));
        chain.process (juce::dsp::ProcessContextReplacing<float> (used));
    }

    // The fold expression calls copyStage for each index in order, because chain.get needs the
    // stage index at compile time.
    template <size_t... I>
    void copy (const MultibandEQProcessor<N>& node, std::index_sequence<I...>)
    {
        (copyStage<I> (node), ...);
    }

    template <size_t I>
    void copyStage (const MultibandEQProcessor<N>& node)
    {
        // values is indexed 0..4 and written in that order into the stage's five stored
        // coefficients, so it must hold at least five entries.
        const auto values = node.getBandCoefficients ((int) I);
        // The stage's coefficient object lives in the duplicator's shared state, so writing it
        // once updates the filter of every channel.
        auto& target = chain.template get<(int) I>().state->coefficients;
        // A failed ASSERT_EQ returns only from this copyStage call. The other stages are still
        // copied and the test carries on.
        ASSERT_EQ (target.size(), 5);
        for (int i = 0; i < 5; ++i)
            target.set (i, values[(size_t) i]);
    }

    Chain chain;
    int preparedChannels = 0;
};

// memcpy reinterprets the bit pattern, so signed zeros, denormals, infinities and NaNs can be
// built exactly from their IEEE-754 bits.
float fromBits (uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

enum class Signal
{
    noise,
    silence,           // +0 throughout
    negativeZeros,     // -0 throughout
    denormals,         // denormals of both signs, among zeros of both signs
    noiseWithSpecials, // noise with denormals, -0, an infinity and a NaN here and there
    decayToSilence     // a loud burst, then long silence: the states decay through the flush
};

// Gives the label printed in failure messages. The final return is reached only by a value outside
// the listed enumerators.
const char* nameOf (Signal signal)
{
    switch (signal)
    {
        case Signal::noise:             return "noise";
        case Signal::silence:           return "silence";
        case Signal::negativeZeros:     return "negative zeros";
        case Signal::denormals:         return "denormals";
        case Signal::noiseWithSpecials: return "noise with specials";
        case Signal::decayToSilence:    return "decay to silence";
    }
    return "";
}

void fill (juce::AudioBuffer<float>& buffer, Signal signal, int seed)
{
    // Seeded generator, so equal seeds give identical buffers and a failing case can be replayed.
    juce::Random random (seed);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Drawn for every sample whatever the signal, uniform in [-0.5, 0.5): nextFloat gives
            // [0, 1), doubling and subtracting 1 gives [-1, 1), and halving gives the range.
            const auto noise = 0.5f * (2.0f * random.nextFloat() - 1.0f);

            switch (signal)
            {
                case Signal::noise:         data[i] = noise; break;
                case Signal::silence:       data[i] = 0.0f; break;
                case Signal::negativeZeros: data[i] = -0.0f; break;

                case Signal::denormals:
                {
                    // Roughly one sample in four becomes a zero. The rest get a random mantissa
                    // from 1 to 0x7ffffe with a zero exponent, which is a denormal, and either
                    // sign.
                    const auto pick = random.nextInt (4);
                    const auto sign = random.nextBool() ? 0x80000000u : 0u;
                    data[i] = pick == 0 ? fromBits (sign) : fromBits (sign | (uint32_t) (1 + random.nextInt (0x7ffffe)));
                    break;
                }

                case Signal::noiseWithSpecials:
                {
                    // About one sample in 200 becomes -0 and another one in 200 a positive
                    // denormal. The remaining samples keep the noise.
                    const auto pick = random.nextInt (200);
                    data[i] = pick == 0 ? fromBits (0x80000000u)
                            : pick == 1 ? fromBits ((uint32_t) (1 + random.nextInt (0x7ffffe)))
                            : noise;
                    break;
                }

                case Signal::decayToSilence:
                    // The first 300 samples are noise in [-1, 1), and everything after is +0, so
                    // any filter state must decay on its own.
                    data[i] = i < 300 ? 2.0f * noise : 0.0f;
                    break;
            }
        }

        // One infinity and one NaN per channel.
        if (signal == Signal::noiseWithSpecials)
        {
            // The primes spread the specials per channel: with 9000 samples, channel 0 gets
            // infinity at 301 and NaN at 5411, channel 1 at 398 and 5500. With one or two samples
            // both land on the same index, and the NaN, written second, wins.
            const auto n = buffer.getNumSamples();
            data[(ch * 97 + 301) % n] = std::numeric_limits<float>::infinity();
            data[(ch * 89 + 5411) % n] = std::numeric_limits<float>::quiet_NaN();
        }
    }
}

/** Runs the same input through the node and the reference, block by block,
    calling beforeBlock (index) before each, and reports the first block and
    sample where they differ in any bit. Returns an empty string when equal. */
template <int N>
std::string compareWithFramework (MultibandEQProcessor<N>& node, FrameworkReference<N>& reference,
                                  const juce::AudioBuffer<float>& input, int blockSize,
                                  const std::function<void (int)>& beforeBlock = {})
{
    // Both paths work on their own copy of the input and filter it in place.
    juce::AudioBuffer<float> viaNode (input), viaFramework (input);
    juce::MidiBuffer midi;
    int index = 0;

    // The last block may be short: 9000 samples in blocks of 4096 run as 4096, 4096 and 808, and
    // in blocks of 64 the last is 40.
    for (int start = 0; start < input.getNumSamples(); start += blockSize, ++index)
    {
        // The callback runs before the node processes the block, so parameter changes it makes
        // apply to that block.
        if (beforeBlock)
            beforeBlock (index);

        const auto length = juce::jmin (blockSize, input.getNumSamples() - start);
        // These buffers point into the copies at offset start without allocating, so processing
        // writes straight into viaNode and viaFramework.
        juce::AudioBuffer<float> nodeBlock (viaNode.getArrayOfWritePointers(), viaNode.getNumChannels(), start, length);
        juce::AudioBuffer<float> frameworkBlock (viaFramework.getArrayOfWritePointers(), viaFramework.getNumChannels(), start, length);

        node.processBlock (nodeBlock, midi);

        // While the node reports bypass at 0.5 or above, the reference is skipped. Its block stays
        // equal to the input and its filter states do not advance.
        if (node.getBypassParameter()->getValue() < 0.5f)
        {
            // Coefficients are copied after the node's processBlock, so the reference uses
            // whatever the node holds once that block is done.
            reference.copyCoefficientsFrom (node);
            reference.process (frameworkBlock);
        }

        // memcmp compares raw bits, so +0 against -0, or two different NaN payloads, count as
        // differences. Only a channel that differs is scanned sample by sample.
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            if (std::memcmp (nodeBlock.getReadPointer (ch), frameworkBlock.getReadPointer (ch), sizeof (float) * (size_t) length) != 0)
                for (int i = 0; i < length; ++i)
                {
                    const auto a = nodeBlock.getSample (ch, i), b = frameworkBlock.getSample (ch, i);
                    if (std::memcmp (&a, &b, sizeof (float)) != 0)
                    {
                        std::ostringstream out;
                        // Nine significant digits are enough to tell any two distinct finite
                        // floats apart when printed.
                        out.precision (9);
                        out << "block " << index << ", channel " << ch << ", sample " << start + i << ": node " << a << ", framework " << b;
                        return out.str();
                    }
                }
    }

    // An empty string means every block and channel matched; callers compare against "".
    return {};
}

template <int N>
void prepareBoth (MultibandEQProcessor<N>& node, FrameworkReference<N>& reference, int channels, int blockSize, double rate = 48000.0)
{
    // The bus layout is set before prepareToPlay so the node prepares for the same channel count
    // as the reference.
    node.setPlayConfigDetails (channels, channels, rate, blockSize);
    node.prepareToPlay (rate, blockSize);
    reference.prepare (rate, blockSize, channels);
}

void loadDocument (juce::AudioProcessor& node, const char* data, int size)
{
    node.setStateInformation (data, size);
}

struct Scenario
{
    // Label added to failure messages.
    std::string name;
    // Applied to a freshly prepared node before any input is processed.
    std::function<void (MultibandEQProcessor<24>&)> setUp;
};

/** The twelve embedded presets of the preset equaliser. */
std::vector<Scenario> presetScenarios()
{
    std::vector<Scenario> result;

    // Each map entry gives one scenario. Its name joins the three parts of the key.
    for (const auto& [key, preset] : EQProcessor::presetResourceMap)
    {
        std::ostringstream name;
        name << "preset " << std::get<0> (key) << std::get<1> (key) << std::get<2> (key);
        // The lambda captures its own copy, so the scenario holds the preset's data pointer and
        // size after the loop moves on.
        const auto data = preset;
        result.push_back ({ name.str(), [data] (MultibandEQProcessor<24>& node) { loadDocument (node, data.data, data.size); } });
    }

    return result;
}

// Covers single samples, a small odd size, powers of two, and a size that does not divide the
// power-of-two lengths, so state must carry across block edges.
const std::array<int, 5> blockSizes { 1, 3, 64, 500, 4096 };
// 9000 samples: two full blocks of 4096 plus a short one, and an exact 18 blocks of 500.
constexpr int signalLength = 9000;
} // namespace

//==============================================================================
TEST (BandCascadeBitIdentity, EveryPresetMatchesTheFrameworkChain)
{
    for (const auto& scenario : presetScenarios())
        for (const auto channels : { 1, 2 })
            for (const auto blockSize : blockSizes)
            {
                // The node is constructed with -18 and 18 and is rebuilt and prepared fresh for
                // each combination, so no state leaks between runs.
                MultibandEQProcessor<24> node (-18.0f, 18.0f);
                FrameworkReference<24> reference;
                prepareBoth (node, reference, channels, blockSize);
                scenario.setUp (node);

                juce::AudioBuffer<float> input (channels, signalLength);
                // The seed depends on block size and channel count, so every combination filters
                // different noise.
                fill (input, Signal::noise, blockSize + channels);

                const auto difference = compareWithFramework (node, reference, input, blockSize);
                EXPECT_EQ (difference, "") << scenario.name << ", " << channels << " channel(s), blocks of " << blockSize;
            }
}

TEST (BandCascadeBitIdentity, MacroSettingsOfTheCustomEqualiserMatchTheFrameworkChain)
{
    // Macro gains as the forwarding sets them on "gain_01" .. "gain_05".
    const std::vector<std::array<float, 5>> macroSettings {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { 6.0f, -6.0f, 6.0f, -6.0f, 6.0f },
        { -6.0f, -3.5f, 0.0f, 2.5f, 6.0f },
        { 1.3f, 0.0f, -4.4f, 0.0f, 5.9f },
    };

    for (const auto& gains : macroSettings)
        for (const auto channels : { 1, 2 })
            for (const auto blockSize : blockSizes)
            {
                // The five-band node is constructed with -6 and 6, the same values as the macro
                // gains in the table.
                MultibandEQProcessor<5> node (-6.0f, 6.0f);
                FrameworkReference<5> reference;
                prepareBoth (node, reference, channels, blockSize);
                // Band settings come from the embedded default document before the gains are
                // overridden, so only the gains differ between rows.
                loadDocument (node, BinaryData::customEqDefaults_xml, BinaryData::customEqDefaults_xmlSize);

                for (int band = 0; band < 5; ++band)
                    setPlain (node.getBandParameters (band).gain, gains[(size_t) band]);

                juce::AudioBuffer<float> input (channels, signalLength);
                fill (input, Signal::noise, 100 + blockSize);

                const auto difference = compareWithFramework (node, reference, input, blockSize);
                EXPECT_EQ (difference, "") << "macro gains " << gains[0] << " " << gains[1] << " " << gains[2] << " " << gains[3] << " " << gains[4]
                                           << ", " << channels << " channel(s), blocks of " << blockSize;
            }
}

TEST (BandCascadeBitIdentity, ChangesBetweenBlocksMatchTheFrameworkChain)
{
    // The first entry of the preset map in its iteration order, loaded by several cases.
    const auto firstPreset = EQProcessor::presetResourceMap.begin()->second;

    struct Case
    {
        const char* name;
        Signal signal;
        std::function<void (MultibandEQProcessor<24>&, int)> beforeBlock;
    };

    // Per the case comments, type 3 is the value these cases use to disable a band and type 2 to
    // make it active again.
    const auto setType = [] (MultibandEQProcessor<24>& node, int band, int type) { setPlain (node.getBandParameters (band).type, (float) type); };
    const auto setBypass = [] (MultibandEQProcessor<24>& node, bool on) { setPlain (node.apvts.getParameter ("Bypass"), on ? 1.0f : 0.0f); };

    const std::vector<Case> cases {
        // A band ringing with a loud, narrow boost is disabled and enabled again
        // while its state is far from zero; its neighbours stay active.
        { "band toggled between disabled and active", Signal::noise, [&] (MultibandEQProcessor<24>& node, int block)
          {
              if (block == 0)
                  setBand (node, 5, 2, 700.0f, 12.0f, 18.0f);
              // Blocks 1, 4, 7 and so on disable band 5, and blocks 2, 5, 8 and so on re-enable
              // it. Other blocks change nothing.
              if (block % 3 == 1)
                  setType (node, 5, 3);
              if (block % 3 == 2)
                  setType (node, 5, 2);
          } },
        // Every band disabled, then one band enabled and disabled again: the
        // disabled cascade meets a signal with denormals and zeros of both signs.
        { "all disabled with specials", Signal::noiseWithSpecials, [&] (MultibandEQProcessor<24>& node, int block)
          {
              if (block == 0)
                  disableAllBands (node);
              // One band is enabled two blocks after all are disabled, and disabled again at block
              // 4.
              if (block == 2)
                  setBand (node, 23, 0, 90.0f, 0.8f, 9.0f);
              if (block == 4)
                  setType (node, 23, 3);
          } },
        { "all disabled with denormals", Signal::denormals, [&] (MultibandEQProcessor<24>& node, int block)
          {
              // The braced list passes band 11 to disableAllBands alongside the node.
              if (block == 0)
                  disableAllBands (node, { 11 });
              if (block == 3)
                  setType (node, 11, 3);
          } },
        { "preset on silence", Signal::silence, [&] (MultibandEQProcessor<24>& node, int block)
          {
              if (block == 0)
                  loadDocument (node, firstPreset.data, firstPreset.size);
          } },
        { "preset on negative zeros", Signal::negativeZeros, [&] (MultibandEQProcessor<24>& node, int block)
          {
              if (block == 0)
                  loadDocument (node, firstPreset.data, firstPreset.size);
          } },
        { "preset with specials", Signal::noiseWithSpecials, [&] (MultibandEQProcessor<24>& node, int block)
          {
              if (block == 0)
                  loadDocument (node, firstPreset.data, firstPreset.size);
          } },
        { "decay into the flush with some bands disabled", Signal::decayToSilence, [&] (MultibandEQProcessor<24>& node, int block)
          {
              if (block == 0)
              {
                  loadDocument (node, firstPreset.data, firstPreset.size);
                  // Disables bands 0, 3, 6, ..., 21, eight of the 24, while the rest keep the
                  // preset.
                  for (int band = 0; band < 24; band += 3)
                      setType (node, band, 3);
              }
          } },
        // New designs between blocks: every block redesigns a few bands.
        { "coefficient swaps between blocks", Signal::noise, [&] (MultibandEQProcessor<24>& node, int block)
          {
              // Seeding by block index makes the same redesigns occur at the same block in every
              // channel count and block size.
              juce::Random random (block);
              for (int i = 0; i < 3; ++i)
                  setBand (node, random.nextInt (24), random.nextInt (4), 20.0f + 15000.0f * random.nextFloat() * random.nextFloat(),
                           0.3f + 8.0f * random.nextFloat(), 36.0f * random.nextFloat() - 18.0f);
          } },
        // Bypassed blocks leave the input as it is and freeze every state.
        { "bypass on and off", Signal::noise, [&] (MultibandEQProcessor<24>& node, int block)
          {
              if (block == 0)
                  loadDocument (node, firstPreset.data, firstPreset.size);
              // Bypass is on for blocks 2, 3, 6, 7 and so on, so at least four blocks are needed
              // to see it switch off and on again.
              setBypass (node, block % 4 == 2 || block % 4 == 3);
          } },
    };

    for (const auto& c : cases)
        for (const auto channels : { 1, 2 })
            for (const auto blockSize : blockSizes)
            {
                MultibandEQProcessor<24> node (-18.0f, 18.0f);
                FrameworkReference<24> reference;
                prepareBoth (node, reference, channels, blockSize);

                // With blocks of 4096, 9000 samples give only three blocks, too few for the
                // patterns above. Eight blocks, 32768 samples, let them cycle.
                juce::AudioBuffer<float> input (channels, blockSize == 4096 ? 8 * blockSize : signalLength);
                fill (input, c.signal, 7 + blockSize);

                // Blocks of one sample change things every few samples; the
                // steps still land on all the states they are meant to reach.
                const auto difference = compareWithFramework (node, reference, input, blockSize, [&] (int block) { c.beforeBlock (node, block); });
                EXPECT_EQ (difference, "") << c.name << ", " << nameOf (c.signal) << ", " << channels << " channel(s), blocks of " << blockSize;
            }
}

TEST (BandCascadeBitIdentity, ChannelCountChangesMatchTheFrameworkChain)
{
    // The last entry of the preset map in its iteration order.
    const auto preset = EQProcessor::presetResourceMap.rbegin()->second;
    MultibandEQProcessor<24> node (-18.0f, 18.0f);
    FrameworkReference<24> reference;

    // Stereo, then mono, then stereo again: every preparation starts from
    // cleared states, whatever the previous channel count left behind.
    for (const auto channels : { 2, 1, 2 })
    {
        // Each pass prepares both sides again, for 2, then 1, then 2 channels, and reloads the
        // preset.
        prepareBoth (node, reference, channels, 256);
        loadDocument (node, preset.data, preset.size);

        juce::AudioBuffer<float> input (channels, 3000);
        fill (input, Signal::noise, channels);
        EXPECT_EQ (compareWithFramework (node, reference, input, 256), "") << channels << " channel(s)";
    }

    // Prepared for stereo, handed blocks of one and of two channels in turn:
    // the left channel's state carries over between them.
    juce::AudioBuffer<float> stereoInput (2, 4096);
    fill (stereoInput, Signal::noise, 3);
    juce::AudioBuffer<float> viaNode (stereoInput), viaFramework (stereoInput);
    juce::MidiBuffer midi;

    // 32 blocks of 128 samples. Even blocks carry one channel and odd blocks two, while both sides
    // stay prepared for stereo from the last pass above.
    for (int start = 0, index = 0; start < 4096; start += 128, ++index)
    {
        const auto channels = index % 2 == 0 ? 1 : 2;
        juce::AudioBuffer<float> nodeBlock (viaNode.getArrayOfWritePointers(), channels, start, 128);
        juce::AudioBuffer<float> frameworkBlock (viaFramework.getArrayOfWritePointers(), channels, start, 128);
        node.processBlock (nodeBlock, midi);
        // The reference limits each block to its prepared two channels, so one-channel blocks
        // advance only its left filter, as the node should.
        reference.copyCoefficientsFrom (node);
        reference.process (frameworkBlock);
    }

    // Channel 1 is filtered only in odd blocks and left as input in even ones, on both sides.
    EXPECT_TRUE (bitIdentical (viaNode, viaFramework, 0));
    EXPECT_TRUE (bitIdentical (viaNode, viaFramework, 1));
}

//==============================================================================
// The kernel on its own, against the framework filter run section by section:
// every cascade length from 1 to 20 sections, 1 to 4 channels, blocks from 1
// to 300 samples, some sections identities.
namespace
{
/** A stable section with poles at radius r and angle w, and arbitrary zeros. */
BiquadCascade::Section randomSection (juce::Random& random)
{
    // About one section in five is an exact identity, to exercise the kernel's handling of
    // identity sections.
    if (random.nextInt (5) == 0)
        return { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    // The denominator 1 + a1 z^-1 + a2 z^-2, with a1 = -2 r cos w and a2 = r squared, has poles at
    // radius r in [0.5, 0.99), inside the unit circle.
    const auto r = 0.5f + 0.49f * random.nextFloat();
    const auto w = 3.1f * random.nextFloat();
    // Fields are in the order b0, b1, b2, a1, a2, as read when building the framework
    // coefficients. b0 lies in [0.5, 1.5), b1 in [-1, 1), b2 in [-0.4, 0.4).
    return { 0.5f + random.nextFloat(), 2.0f * random.nextFloat() - 1.0f, 0.8f * random.nextFloat() - 0.4f,
             -2.0f * r * std::cos (w), r * r };
}

void runFrameworkFilters (const std::vector<BiquadCascade::Section>& sections, std::vector<std::vector<juce::dsp::IIR::Filter<float>>>& filters,
                          juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    juce::dsp::AudioBlock<float> block (buffer);

    // Each channel runs its sections in order, each as a separate mono filter over the whole block
    // in place, so section s filters the full output of section s-1.
    for (size_t ch = 0; ch < filters.size(); ++ch)
        for (size_t s = 0; s < sections.size(); ++s)
        {
            auto single = block.getSingleChannelBlock (ch);
            filters[ch][s].process (juce::dsp::ProcessContextReplacing<float> (single));
        }
}
} // namespace

// 20 section counts times 4 channel counts give 80 configurations. Each runs seven blocks of mixed
// lengths and then a check after preparing again.
TEST (BiquadCascade, EveryLengthAndChannelCountMatchesTheFrameworkFilter)
{
    juce::Random random (99);

    for (int numSections = 1; numSections <= 20; ++numSections)
        for (int channels = 1; channels <= 4; ++channels)
        {
            std::vector<BiquadCascade::Section> sections;
            for (int s = 0; s < numSections; ++s)
                sections.push_back (randomSection (random));

            std::vector<std::vector<juce::dsp::IIR::Filter<float>>> filters ((size_t) channels);
            for (auto& channelFilters : filters)
                for (const auto& s : sections)
                {
                    // a0 is passed as 1, so the framework's normalisation leaves the other four
                    // coefficients unchanged.
                    channelFilters.emplace_back (new Coefficients (s.b0, s.b1, s.b2, 1.0f, s.a1, s.a2));
                    // Each filter handles one channel, so it is prepared as mono.
                    channelFilters.back().prepare ({ 48000.0, 512, 1 });
                }

            BiquadCascade cascade;
            cascade.prepare (numSections, channels);

            int block = 0;
            // The cascade and the filters keep their state across these seven blocks, so every
            // block boundary is also checked.
            for (const auto length : { 1, 2, 5, 17, 300, 3, 64 })
            {
                juce::AudioBuffer<float> input (channels, length);
                // Blocks 2 and 5 carry specials. The seed mixes block and section count so each
                // configuration gets different data.
                fill (input, block % 3 == 2 ? Signal::noiseWithSpecials : Signal::noise, block + 17 * numSections);
                juce::AudioBuffer<float> viaCascade (input), viaFramework (input);

                {
                    // The kernel runs with denormal flushing on, the same mode the framework
                    // filters run under.
                    juce::ScopedNoDenormals noDenormals;
                    cascade.process (sections.data(), viaCascade.getArrayOfWritePointers(), channels, length);
                }

                runFrameworkFilters (sections, filters, viaFramework);

                // ASSERT_TRUE ends the test at the first mismatch, since later blocks would differ
                // anyway once states diverge.
                for (int ch = 0; ch < channels; ++ch)
                    ASSERT_TRUE (bitIdentical (viaCascade, viaFramework, ch))
                        << numSections << " sections, " << channels << " channel(s), block " << block << " of " << length << " samples, channel " << ch;

                ++block;
            }

            // Preparing again clears every state, as fresh framework filters start.
            cascade.prepare (numSections, channels);
            // The framework filters are reset to match the cascade's fresh preparation.
            for (auto& channelFilters : filters)
                for (auto& f : channelFilters)
                    f.reset();

            juce::AudioBuffer<float> input (channels, 100);
            fill (input, Signal::noise, 5);
            juce::AudioBuffer<float> viaCascade (input), viaFramework (input);
            {
                juce::ScopedNoDenormals noDenormals;
                cascade.process (sections.data(), viaCascade.getArrayOfWritePointers(), channels, 100);
            }
            runFrameworkFilters (sections, filters, viaFramework);

            for (int ch = 0; ch < channels; ++ch)
                ASSERT_TRUE (bitIdentical (viaCascade, viaFramework, ch)) << numSections << " sections, " << channels << " channel(s) after preparing again";
        }
}

TEST (BiquadCascade, OnlyPositiveZeroAndNormalNumbersPassAnIdentitySectionUnchanged)
{
    struct Case
    {
        uint32_t bits;
        bool passes;
    };

    const Case cases[] {
        { 0x00000000u, true },  // +0
        { 0x80000000u, false }, // -0
        { 0x00000001u, false }, // smallest denormal
        { 0x807fffffu, false }, // largest negative denormal
        { 0x00800000u, true },  // smallest normal
        { 0x80800000u, true },
        { 0x7f7fffffu, true },  // largest finite
        { 0x7f800000u, false }, // +inf
        { 0xff800000u, false }, // -inf
        { 0x7fc00000u, false }, // NaN
        { 0x3f800000u, true },  // 1
    };

    // The table requires true only for +0 and finite normal numbers of either sign. -0, denormals,
    // infinities and NaN must report false.
    for (const auto& c : cases)
        EXPECT_EQ (BiquadCascade::isPassedUnchanged (fromBits (c.bits)), c.passes) << std::hex << c.bits;

    EXPECT_TRUE (BiquadCascade::isIdentity ({ 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }));
    // The two false cases require identity to be judged exactly: a -0 in b1 or a tiny nonzero a2
    // is enough to make the section count as not an identity.
    EXPECT_FALSE (BiquadCascade::isIdentity ({ 1.0f, -0.0f, 0.0f, 0.0f, 0.0f }));
    EXPECT_FALSE (BiquadCascade::isIdentity ({ 1.0f, 0.0f, 0.0f, 0.0f, 1.0e-30f }));
}

//==============================================================================
// At a settled factor of exactly 1 the gain node may leave out its multiply,
// but its output must stay that of the multiply with denormals flushed.
TEST (GainNodeUnity, OutputEqualsTheProductWithOneBitForBit)
{
    // Constructed with -12 and 12, prepared for stereo at 48000 Hz with blocks of 512.
    GainProcessor node (-12.0f, 12.0f);
    node.setPlayConfigDetails (2, 2, 48000.0, 512);
    node.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    // Let the start-up ramp reach 1.
    juce::AudioBuffer<float> warmUp (2, 4096);
    fill (warmUp, Signal::noise, 1);
    // One 4096-sample block is processed before the checks so its output is ignored.
    node.processBlock (warmUp, midi);

    for (const auto signal : { Signal::noise, Signal::silence, Signal::negativeZeros, Signal::denormals, Signal::noiseWithSpecials })
    {
        juce::AudioBuffer<float> buffer (2, 512);
        fill (buffer, signal, 5);
        juce::AudioBuffer<float> expected (buffer);

        {
            juce::ScopedNoDenormals noDenormals;
            // volatile stops the compiler from folding x * 1 away, so each expected sample comes
            // from a real multiply done with denormal flushing on.
            volatile float one = 1.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    expected.setSample (ch, i, expected.getSample (ch, i) * one);
        }

        // Processed after the expected copy is made, since the node filters the buffer in place.
        node.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (bitIdentical (buffer, expected, ch)) << nameOf (signal) << ", channel " << ch;
    }
}
