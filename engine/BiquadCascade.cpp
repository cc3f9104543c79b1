#include "BiquadCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

// SSE2 is part of every x86-64 processor; elsewhere the plain scalar path
// runs. Defining ORVANE_CASCADE_SSE2 as 0 forces that path here too.
#ifndef ORVANE_CASCADE_SSE2
 #if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
  #define ORVANE_CASCADE_SSE2 1
 #else
  #define ORVANE_CASCADE_SSE2 0
 #endif
#endif

#if ORVANE_CASCADE_SSE2
 #include <emmintrin.h>
#endif

// The steps of the one-channel pipeline must stay inside its loops, or its
// states would leave their registers at every step. (The channel-pair
// pipeline, with more registers live, is faster left to the compiler.)
#if defined(__clang__)
 #define ORVANE_CASCADE_INLINE __attribute__ ((always_inline)) noexcept
#elif defined(__GNUC__)
 #define ORVANE_CASCADE_INLINE noexcept __attribute__ ((always_inline))
#else
 #define ORVANE_CASCADE_INLINE noexcept
#endif

namespace Orvane
{
namespace
{
    // Sections run sample by sample in groups of this many: enough independent
    // recursions to keep the arithmetic units busy while one waits on its own
    // previous sample, few enough that every state stays in a register.
    constexpr int groupSize = 4;

    // Frames of a channel pair interleaved into the lanes at a time.
    constexpr int chunkFrames = 256;

    uint32_t bitsOf (float value) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    template <typename Run, size_t... Size>
    void withGroupSize (int count, Run&& run, std::index_sequence<Size...>) noexcept
    {
        ((count == (int) Size + 1 ? run (std::integral_constant<size_t, Size + 1>()) : void()), ...);
    }

    /** Calls run with count (1 to groupSize) as a compile-time constant. */
    template <typename Run>
    void withGroupSize (int count, Run&& run) noexcept
    {
        withGroupSize (count, run, std::make_index_sequence<(size_t) groupSize>());
    }

    /** Runs the sections [first, last) in groups, calling runGroup (firstOfGroup, count). */
    template <typename RunGroup>
    void runInGroups (int first, int last, RunGroup&& runGroup) noexcept
    {
        for (int section = first; section < last; section += groupSize)
            runGroup (section, std::min (groupSize, last - section));
    }

    /** Runs the cascade's sections in order over one unit of channels,
        leaving out runs of sections that pass the signal unchanged.
        passesThrough (s) tells whether section s is an identity with +0 state
        for this unit; signalIsClean() whether the signal as it stands holds
        only values such sections return unchanged. */
    template <typename PassesThrough, typename SignalIsClean, typename RunSections>
    void walkSections (int numSections, PassesThrough&& passesThrough, SignalIsClean&& signalIsClean, RunSections&& runSections) noexcept
    {
        for (int first = 0; first < numSections;)
        {
            auto last = first;

            if (passesThrough (first))
            {
                while (last < numSections && passesThrough (last))
                    ++last;

                if (! signalIsClean())
                    runSections (first, last);
            }
            else
            {
                while (last < numSections && ! passesThrough (last))
                    ++last;

                runSections (first, last);
            }

            first = last;
        }
    }

    /** One group of G sections over one channel, sample by sample. */
    template <size_t G>
    void runScalarGroup (float* data, int numSamples, const BiquadCascade::Section* sections, float* const* s1State, float* const* s2State) noexcept
    {
        float b0[G], b1[G], b2[G], a1[G], a2[G], s1[G], s2[G];

        for (size_t g = 0; g < G; ++g)
        {
            b0[g] = sections[g].b0;
            b1[g] = sections[g].b1;
            b2[g] = sections[g].b2;
            a1[g] = sections[g].a1;
            a2[g] = sections[g].a2;
            s1[g] = *s1State[g];
            s2[g] = *s2State[g];
        }

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = data[i];

            for (size_t g = 0; g < G; ++g)
            {
                const auto y = (x * b0[g]) + s1[g];
                s1[g] = (x * b1[g]) - (y * a1[g]) + s2[g];
                s2[g] = (x * b2[g]) - (y * a2[g]);
                x = y;
            }

            data[i] = x;
        }

        for (size_t g = 0; g < G; ++g)
        {
            *s1State[g] = s1[g];
            *s2State[g] = s2[g];
        }
    }

    bool allPassedUnchanged (const float* data, int count) noexcept
    {
        int i = 0;

       #if ORVANE_CASCADE_SSE2
        const auto absMask = _mm_set1_epi32 (0x7fffffff);
        const auto smallestNormal = _mm_set1_epi32 (0x00800000);
        const auto signFlip = _mm_set1_epi32 ((int) 0x80000000u);
        // (|bits| - 0x00800000) < 0x7f000000 as unsigned, compared signed after flipping the sign bits.
        const auto normalLimit = _mm_set1_epi32 ((int) (0x7f000000u ^ 0x80000000u));
        const auto zero = _mm_setzero_si128();
        auto clean = _mm_cmpeq_epi32 (zero, zero);

        for (; i + 4 <= count; i += 4)
        {
            const auto bits = _mm_castps_si128 (_mm_loadu_ps (data + i));
            const auto offset = _mm_xor_si128 (_mm_sub_epi32 (_mm_and_si128 (bits, absMask), smallestNormal), signFlip);
            const auto isNormal = _mm_cmplt_epi32 (offset, normalLimit);
            const auto isPositiveZero = _mm_cmpeq_epi32 (bits, zero);
            clean = _mm_and_si128 (clean, _mm_or_si128 (isNormal, isPositiveZero));
        }

        if (_mm_movemask_epi8 (clean) != 0xffff)
            return false;
       #endif

        for (; i < count; ++i)
            if (! BiquadCascade::isPassedUnchanged (data[i]))
                return false;

        return true;
    }

   #if ORVANE_CASCADE_SSE2
    // Two floats at any 4-byte boundary (the states of a channel pair need
    // not be 8-byte aligned), through memcpy so that no misaligned double is
    // dereferenced; the compiler still emits single 8-byte moves.
    __m128 loadPair (const float* p) noexcept
    {
        double pair;
        std::memcpy (&pair, p, sizeof (pair));
        return _mm_castpd_ps (_mm_load_sd (&pair));
    }

    void storePair (float* p, __m128 v) noexcept
    {
        double pair;
        _mm_store_sd (&pair, _mm_castps_pd (v));
        std::memcpy (p, &pair, sizeof (pair));
    }

    void storeHighPair (float* p, __m128 v) noexcept
    {
        storePair (p, _mm_movehl_ps (v, v));
    }

    __m128 selectLanes (__m128 mask, __m128 ifSet, __m128 ifClear) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, ifClear));
    }

    /** One step of four lanes of sections: the framework filter's operations
        in its order. With isEdge, only the lanes whose frame lies in
        [firstStep, endStep) at step t take their new state. Returns the
        output. */
    template <typename IsEdge>
    forcedinline __m128 stepSections (__m128 in, const __m128 (&c)[5], __m128& s1, __m128& s2,
                                      __m128i firstStep, __m128i endStep, int t) noexcept
    {
        const auto y = _mm_add_ps (_mm_mul_ps (in, c[0]), s1);
        const auto nextS1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (in, c[1]), _mm_mul_ps (y, c[3])), s2);
        const auto nextS2 = _mm_sub_ps (_mm_mul_ps (in, c[2]), _mm_mul_ps (y, c[4]));

        if constexpr (IsEdge::value)
        {
            const auto now = _mm_set1_epi32 (t);
            const auto mask = _mm_castsi128_ps (_mm_andnot_si128 (_mm_cmpgt_epi32 (firstStep, now),
                                                                  _mm_cmpgt_epi32 (endStep, now)));
            s1 = selectLanes (mask, nextS1, s1);
            s2 = selectLanes (mask, nextS2, s2);
        }
        else
        {
            juce::ignoreUnused (firstStep, endStep, t);
            s1 = nextS1;
            s2 = nextS2;
        }

        return y;
    }

    /** Up to 2 P sections over an interleaved channel pair, two sections to a
        register: lanes 0 and 1 run section 2p on the left and right channel,
        lanes 2 and 3 run section 2p + 1 one frame behind, fed by the output
        lanes 0 and 1 gave one step earlier. So section j of the group handles
        frame t - j at step t, and the last section's output trails the input
        by count - 1 steps. Every lane performs exactly the scalar section's
        operations on its own frame; at the first and last steps, where some
        sections have no frame, those lanes keep their states. With
        halfLast, the group has 2 P - 1 sections and the upper lanes of the
        last register carry none. */
    template <size_t P, bool halfLast>
    void runPipelinedPairGroup (float* frames, int numFrames, const BiquadCascade::Section* sections, float* const* s1State, float* const* s2State) noexcept
    {
        constexpr int count = 2 * (int) P - (halfLast ? 1 : 0);
        constexpr int lag = count - 1;

        __m128 c[P][5], s1[P], s2[P], out[P];
        __m128i firstStep[P], endStep[P];
        const auto zero = _mm_setzero_ps();

        for (size_t p = 0; p < P; ++p)
        {
            const auto& lo = sections[2 * p];
            const auto hasHigh = (int) (2 * p + 1) < count;
            const BiquadCascade::Section hi = hasHigh ? sections[2 * p + 1] : BiquadCascade::Section { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };

            c[p][0] = _mm_set_ps (hi.b0, hi.b0, lo.b0, lo.b0);
            c[p][1] = _mm_set_ps (hi.b1, hi.b1, lo.b1, lo.b1);
            c[p][2] = _mm_set_ps (hi.b2, hi.b2, lo.b2, lo.b2);
            c[p][3] = _mm_set_ps (hi.a1, hi.a1, lo.a1, lo.a1);
            c[p][4] = _mm_set_ps (hi.a2, hi.a2, lo.a2, lo.a2);
            s1[p] = _mm_movelh_ps (loadPair (s1State[2 * p]), hasHigh ? loadPair (s1State[2 * p + 1]) : zero);
            s2[p] = _mm_movelh_ps (loadPair (s2State[2 * p]), hasHigh ? loadPair (s2State[2 * p + 1]) : zero);
            out[p] = zero;

            const auto low = 2 * (int) p;
            const auto high = hasHigh ? low + 1 : std::numeric_limits<int>::max() - numFrames;
            firstStep[p] = _mm_set_epi32 (high, high, low, low);
            endStep[p] = _mm_add_epi32 (firstStep[p], _mm_set1_epi32 (numFrames));
        }

        const auto step = [&] (int t, auto isEdge) noexcept
        {
            // Descending, so that each register still reads what the one
            // before it gave at the previous step.
            for (size_t q = P; q-- > 0;)
            {
                __m128 in;

                if (q == 0)
                    in = _mm_movelh_ps (isEdge && t >= numFrames ? zero : loadPair (frames + 2 * t), out[0]);
                else
                    in = _mm_shuffle_ps (out[q - 1], out[q], _MM_SHUFFLE (1, 0, 3, 2));

                // A lane holds a frame while firstStep <= t < firstStep + numFrames.
                out[q] = stepSections<decltype (isEdge)> (in, c[q], s1[q], s2[q], firstStep[q], endStep[q], t);
            }

            const auto frame = t - lag;

            if (! isEdge || (frame >= 0 && frame < numFrames))
            {
                if constexpr (halfLast)
                    storePair (frames + 2 * frame, out[P - 1]);
                else
                    storeHighPair (frames + 2 * frame, out[P - 1]);
            }
        };

        const std::true_type edge;
        const std::false_type inside;
        int t = 0;

        for (; t < lag; ++t)
            step (t, edge);

        for (; t < numFrames; ++t)
            step (t, inside);

        for (; t < numFrames + lag; ++t)
            step (t, edge);

        for (size_t p = 0; p < P; ++p)
        {
            storePair (s1State[2 * p], s1[p]);
            storePair (s2State[2 * p], s2[p]);

            if ((int) (2 * p + 1) < count)
            {
                storeHighPair (s1State[2 * p + 1], s1[p]);
                storeHighPair (s2State[2 * p + 1], s2[p]);
            }
        }
    }

    // Sections per pipelined group of a channel pair: four registers of two.
    constexpr int pairGroupSize = 8;

    template <size_t... P>
    void runPairGroup (int count, float* frames, int numFrames, const BiquadCascade::Section* sections, float* const* s1State, float* const* s2State, std::index_sequence<P...>) noexcept
    {
        ((count == 2 * (int) P + 1 ? runPipelinedPairGroup<P + 1, true> (frames, numFrames, sections, s1State, s2State) : void()), ...);
        ((count == 2 * (int) P + 2 ? runPipelinedPairGroup<P + 1, false> (frames, numFrames, sections, s1State, s2State) : void()), ...);
    }

    /** count (1 to pairGroupSize) sections over an interleaved channel pair. */
    void runPairGroup (int count, float* frames, int numFrames, const BiquadCascade::Section* sections, float* const* s1State, float* const* s2State) noexcept
    {
        runPairGroup (count, frames, numFrames, sections, s1State, s2State, std::make_index_sequence<(size_t) pairGroupSize / 2>());
    }

    /** Up to 4 Q sections over one channel, four sections to a register:
        lane j of register q runs section 4 q + j, one sample behind the lane
        before it, which fed it its input one step earlier. Section j of the
        group so handles sample t - j at step t; every lane performs exactly
        the scalar section's operations on its own sample, and at the first
        and last steps, lanes without a sample keep their states. The last
        register carries sections in lanes 0 to lastLane. */
    template <size_t Q, int lastLane>
    void runPipelinedMonoGroup (float* data, int numSamples, const BiquadCascade::Section* sections, float* const* s1State, float* const* s2State) noexcept
    {
        constexpr int count = 4 * ((int) Q - 1) + lastLane + 1;
        constexpr int lag = count - 1;

        __m128 c[Q][5], s1[Q], s2[Q], out[Q];
        __m128i firstStep[Q], endStep[Q];
        const auto zero = _mm_setzero_ps();

        for (size_t q = 0; q < Q; ++q)
        {
            alignas (16) float values[5][4] {};
            alignas (16) float states[2][4] {};
            alignas (16) int first[4];

            for (int lane = 0; lane < 4; ++lane)
            {
                const auto section = 4 * (int) q + lane;
                first[lane] = std::numeric_limits<int>::max() - numSamples;

                if (section < count)
                {
                    const auto& v = sections[section];
                    values[0][lane] = v.b0;
                    values[1][lane] = v.b1;
                    values[2][lane] = v.b2;
                    values[3][lane] = v.a1;
                    values[4][lane] = v.a2;
                    states[0][lane] = *s1State[section];
                    states[1][lane] = *s2State[section];
                    first[lane] = section;
                }
            }

            for (size_t k = 0; k < 5; ++k)
                c[q][k] = _mm_load_ps (values[k]);

            s1[q] = _mm_load_ps (states[0]);
            s2[q] = _mm_load_ps (states[1]);
            out[q] = zero;
            firstStep[q] = _mm_load_si128 (reinterpret_cast<const __m128i*> (first));
            endStep[q] = _mm_add_epi32 (firstStep[q], _mm_set1_epi32 (numSamples));
        }

        const auto step = [&] (int t, auto isEdge) ORVANE_CASCADE_INLINE
        {
            for (size_t q = Q; q-- > 0;)
            {
                // {previous register's lane 3 (or the new sample), own lanes 0 to 2}.
                const auto feed = q == 0 ? _mm_shuffle_ps (isEdge && t >= numSamples ? zero : _mm_load_ss (data + t), out[0], _MM_SHUFFLE (0, 0, 0, 0))
                                         : _mm_shuffle_ps (out[q - 1], out[q], _MM_SHUFFLE (0, 0, 3, 3));
                const auto in = _mm_shuffle_ps (feed, out[q], _MM_SHUFFLE (2, 1, 2, 0));

                out[q] = stepSections<decltype (isEdge)> (in, c[q], s1[q], s2[q], firstStep[q], endStep[q], t);
            }

            const auto sample = t - lag;

            if (! isEdge || (sample >= 0 && sample < numSamples))
                _mm_store_ss (data + sample, _mm_shuffle_ps (out[Q - 1], out[Q - 1], _MM_SHUFFLE (lastLane, lastLane, lastLane, lastLane)));
        };

        const std::true_type edge;
        const std::false_type inside;
        int t = 0;

        for (; t < lag; ++t)
            step (t, edge);

        for (; t < numSamples; ++t)
            step (t, inside);

        for (; t < numSamples + lag; ++t)
            step (t, edge);

        for (size_t q = 0; q < Q; ++q)
        {
            alignas (16) float states[2][4];
            _mm_store_ps (states[0], s1[q]);
            _mm_store_ps (states[1], s2[q]);

            for (int lane = 0; lane < 4 && 4 * (int) q + lane < count; ++lane)
            {
                *s1State[4 * (int) q + lane] = states[0][lane];
                *s2State[4 * (int) q + lane] = states[1][lane];
            }
        }
    }

    // Sections per pipelined group of one channel: four registers of four.
    constexpr int monoGroupSize = 16;

    template <size_t... Index>
    void runMonoGroup (int count, float* data, int numSamples, const BiquadCascade::Section* sections, float* const* s1State, float* const* s2State, std::index_sequence<Index...>) noexcept
    {
        // Index enumerates (registers - 1) * 4 + lastLane.
        ((count == (int) Index + 1 ? runPipelinedMonoGroup<Index / 4 + 1, (int) (Index % 4)> (data, numSamples, sections, s1State, s2State) : void()), ...);
    }

    /** count (1 to monoGroupSize) sections over one channel. */
    void runMonoGroup (int count, float* data, int numSamples, const BiquadCascade::Section* sections, float* const* s1State, float* const* s2State) noexcept
    {
        runMonoGroup (count, data, numSamples, sections, s1State, s2State, std::make_index_sequence<(size_t) monoGroupSize>());
    }

    void interleave (const float* left, const float* right, float* frames, int numFrames) noexcept
    {
        int i = 0;

        for (; i + 4 <= numFrames; i += 4)
        {
            const auto l = _mm_loadu_ps (left + i);
            const auto r = _mm_loadu_ps (right + i);
            _mm_store_ps (frames + 2 * i, _mm_unpacklo_ps (l, r));
            _mm_store_ps (frames + 2 * i + 4, _mm_unpackhi_ps (l, r));
        }

        for (; i < numFrames; ++i)
        {
            frames[2 * i] = left[i];
            frames[2 * i + 1] = right[i];
        }
    }

    void deinterleave (const float* frames, float* left, float* right, int numFrames) noexcept
    {
        int i = 0;

        for (; i + 4 <= numFrames; i += 4)
        {
            const auto lo = _mm_load_ps (frames + 2 * i);
            const auto hi = _mm_load_ps (frames + 2 * i + 4);
            _mm_storeu_ps (left + i, _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (right + i, _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1)));
        }

        for (; i < numFrames; ++i)
        {
            left[i] = frames[2 * i];
            right[i] = frames[2 * i + 1];
        }
    }
   #endif
} // namespace

void BiquadCascade::prepare (int sectionCount, int channelCount)
{
    numSections = std::max (0, sectionCount);
    numChannels = std::max (0, channelCount);
    state.assign ((size_t) numSections * 2 * (size_t) numChannels, 0.0f);
}

void BiquadCascade::reset() noexcept
{
    std::fill (state.begin(), state.end(), 0.0f);
}

bool BiquadCascade::isIdentity (const Section& section) noexcept
{
    return bitsOf (section.b0) == bitsOf (1.0f)
        && (bitsOf (section.b1) | bitsOf (section.b2) | bitsOf (section.a1) | bitsOf (section.a2)) == 0;
}

bool BiquadCascade::isPassedUnchanged (float value) noexcept
{
    const auto bits = bitsOf (value);
    return bits == 0 || (bits & 0x7fffffffu) - 0x00800000u < 0x7f000000u;
}

bool BiquadCascade::stateIsPositiveZero (int section, int firstChannel, int count) noexcept
{
    uint32_t bits = 0;

    for (int which = 0; which < 2; ++which)
        for (int c = 0; c < count; ++c)
            bits |= bitsOf (*stateOf (section, which, firstChannel + c));

    return bits == 0;
}

void BiquadCascade::process (const Section* sections, float* const* channelData, int numChannelsToProcess, int numSamples) noexcept
{
    const auto channels = std::min (numChannelsToProcess, numChannels);

    if (channels <= 0 || numSamples <= 0 || numSections == 0)
        return;

    int channel = 0;

   #if ORVANE_CASCADE_SSE2
    for (; channel + 2 <= channels; channel += 2)
        processChannelPair (sections, channelData[channel], channelData[channel + 1], channel, numSamples);
   #endif

    for (; channel < channels; ++channel)
        processChannel (sections, channelData[channel], channel, numSamples);

    snapStatesToZero (channels);
}

void BiquadCascade::processChannel (const Section* sections, float* data, int channel, int numSamples) noexcept
{
    const auto passesThrough = [&] (int s) { return isIdentity (sections[s]) && stateIsPositiveZero (s, channel, 1); };
    const auto signalIsClean = [&] { return allPassedUnchanged (data, numSamples); };

   #if ORVANE_CASCADE_SSE2
    const auto runSections = [&] (int first, int last)
    {
        for (int s = first; s < last; s += monoGroupSize)
        {
            const auto count = std::min (monoGroupSize, last - s);
            float* s1[monoGroupSize];
            float* s2[monoGroupSize];
            gatherStates (s, count, channel, s1, s2);

            runMonoGroup (count, data, numSamples, sections + s, s1, s2);
        }
    };
   #else
    const auto runSections = [&] (int first, int last)
    {
        runInGroups (first, last, [&] (int s, int count)
        {
            float* s1[groupSize];
            float* s2[groupSize];
            gatherStates (s, count, channel, s1, s2);

            withGroupSize (count, [&] (auto size) { runScalarGroup<decltype (size)::value> (data, numSamples, sections + s, s1, s2); });
        });
    };
   #endif

    walkSections (numSections, passesThrough, signalIsClean, runSections);
}

void BiquadCascade::processChannelPair (const Section* sections, float* left, float* right, int channel, int numSamples) noexcept
{
   #if ORVANE_CASCADE_SSE2
    alignas (16) float frames[2 * chunkFrames];

    for (int start = 0; start < numSamples; start += chunkFrames)
    {
        const auto count = std::min (chunkFrames, numSamples - start);
        interleave (left + start, right + start, frames, count);

        // Decided per chunk: a section left out of one chunk has kept its +0
        // state, so it may run in the next if the signal there needs it.
        const auto passesThrough = [&] (int s) { return isIdentity (sections[s]) && stateIsPositiveZero (s, channel, 2); };
        const auto signalIsClean = [&] { return allPassedUnchanged (frames, 2 * count); };

        const auto runSections = [&] (int first, int last)
        {
            for (int s = first; s < last; s += pairGroupSize)
            {
                const auto groupCount = std::min (pairGroupSize, last - s);
                float* s1[pairGroupSize];
                float* s2[pairGroupSize];
                gatherStates (s, groupCount, channel, s1, s2);

                runPairGroup (groupCount, frames, count, sections + s, s1, s2);
            }
        };

        walkSections (numSections, passesThrough, signalIsClean, runSections);
        deinterleave (frames, left + start, right + start, count);
    }
   #else
    processChannel (sections, left, channel, numSamples);
    processChannel (sections, right, channel + 1, numSamples);
   #endif
}

void BiquadCascade::snapStatesToZero (int numChannelsProcessed) noexcept
{
   #if ORVANE_CASCADE_SSE2 && JUCE_DSP_ENABLE_SNAP_TO_ZERO
    // The framework's snap, four states at a time: whatever is not beyond
    // 1e-8 on either side, a NaN included, becomes +0.
    if (numChannelsProcessed == numChannels)
    {
        auto* values = state.data();
        const auto size = state.size();
        const auto upper = _mm_set1_ps (1.0e-8f), lower = _mm_set1_ps (-1.0e-8f);
        size_t i = 0;

        for (; i + 4 <= size; i += 4)
        {
            const auto v = _mm_loadu_ps (values + i);
            _mm_storeu_ps (values + i, _mm_and_ps (v, _mm_or_ps (_mm_cmplt_ps (v, lower), _mm_cmpgt_ps (v, upper))));
        }

        for (; i < size; ++i)
            juce::dsp::util::snapToZero (values[i]);

        return;
    }
   #endif

    for (int section = 0; section < numSections; ++section)
        for (int which = 0; which < 2; ++which)
            for (int c = 0; c < numChannelsProcessed; ++c)
                juce::dsp::util::snapToZero (*stateOf (section, which, c));
}
} // namespace Orvane
