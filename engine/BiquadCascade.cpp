#include "BiquadCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #define ORVANE_CASCADE_SSE2 1
 #include <emmintrin.h>
#else
 #define ORVANE_CASCADE_SSE2 0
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
    __m128 loadPair (const float* p) noexcept
    {
        return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p)));
    }

    void storePair (float* p, __m128 v) noexcept
    {
        _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (v));
    }

    /** One group of G sections over an interleaved channel pair, the left
        channel in lane 0 and the right in lane 1, sample by sample. Each lane
        performs the scalar group's operations in the same order. */
    template <size_t G>
    void runPairGroup (float* frames, int numFrames, const BiquadCascade::Section* sections, float* const* s1State, float* const* s2State) noexcept
    {
        __m128 c[G][5];
        __m128 s1[G], s2[G];

        for (size_t g = 0; g < G; ++g)
        {
            c[g][0] = _mm_set1_ps (sections[g].b0);
            c[g][1] = _mm_set1_ps (sections[g].b1);
            c[g][2] = _mm_set1_ps (sections[g].b2);
            c[g][3] = _mm_set1_ps (sections[g].a1);
            c[g][4] = _mm_set1_ps (sections[g].a2);
            s1[g] = loadPair (s1State[g]);
            s2[g] = loadPair (s2State[g]);
        }

        for (int i = 0; i < numFrames; ++i)
        {
            auto x = loadPair (frames + 2 * i);

            for (size_t g = 0; g < G; ++g)
            {
                const auto y = _mm_add_ps (_mm_mul_ps (x, c[g][0]), s1[g]);
                s1[g] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (x, c[g][1]), _mm_mul_ps (y, c[g][3])), s2[g]);
                s2[g] = _mm_sub_ps (_mm_mul_ps (x, c[g][2]), _mm_mul_ps (y, c[g][4]));
                x = y;
            }

            storePair (frames + 2 * i, x);
        }

        for (size_t g = 0; g < G; ++g)
        {
            storePair (s1State[g], s1[g]);
            storePair (s2State[g], s2[g]);
        }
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

    const auto runSections = [&] (int first, int last)
    {
        runInGroups (first, last, [&] (int s, int count)
        {
            float* s1[groupSize];
            float* s2[groupSize];

            for (int g = 0; g < count; ++g)
            {
                s1[g] = stateOf (s + g, 0, channel);
                s2[g] = stateOf (s + g, 1, channel);
            }

            switch (count)
            {
                case 1:  runScalarGroup<1> (data, numSamples, sections + s, s1, s2); break;
                case 2:  runScalarGroup<2> (data, numSamples, sections + s, s1, s2); break;
                case 3:  runScalarGroup<3> (data, numSamples, sections + s, s1, s2); break;
                default: runScalarGroup<(size_t) groupSize> (data, numSamples, sections + s, s1, s2); break;
            }
        });
    };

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
            runInGroups (first, last, [&] (int s, int groupCount)
            {
                float* s1[groupSize];
                float* s2[groupSize];

                for (int g = 0; g < groupCount; ++g)
                {
                    s1[g] = stateOf (s + g, 0, channel);
                    s2[g] = stateOf (s + g, 1, channel);
                }

                switch (groupCount)
                {
                    case 1:  runPairGroup<1> (frames, count, sections + s, s1, s2); break;
                    case 2:  runPairGroup<2> (frames, count, sections + s, s1, s2); break;
                    case 3:  runPairGroup<3> (frames, count, sections + s, s1, s2); break;
                    default: runPairGroup<(size_t) groupSize> (frames, count, sections + s, s1, s2); break;
                }
            });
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
    for (int section = 0; section < numSections; ++section)
        for (int which = 0; which < 2; ++which)
            for (int c = 0; c < numChannelsProcessed; ++c)
                juce::dsp::util::snapToZero (*stateOf (section, which, c));
}
} // namespace Orvane
