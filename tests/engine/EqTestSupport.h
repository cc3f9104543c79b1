#pragma once

// Helpers shared by the equaliser node tests.

#include "BiquadReference.h"
#include "engine/MultibandEQProcessor.h"

#include <cmath>
#include <cstring>
#include <set>

namespace EqTestSupport
{
/** Sets a parameter to a plain value the way a host or the forwarding does. */
inline void setPlain (juce::RangedAudioParameter* parameter, float plainValue)
{
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

template <int N>
void setBand (Orvane::MultibandEQProcessor<N>& node, int band, int type, float frequency, float q, float gainDb)
{
    const auto& p = node.getBandParameters (band);
    setPlain (p.type, (float) type);
    setPlain (p.freq, frequency);
    setPlain (p.q, q);
    setPlain (p.gain, gainDb);
}

template <int N>
void disableAllBands (Orvane::MultibandEQProcessor<N>& node, const std::set<int>& except = {})
{
    for (int band = 0; band < N; ++band)
        if (except.count (band) == 0)
            setPlain (node.getBandParameters (band).type, 3.0f);
}

/** The reference design of a band from the values its parameters hold now. */
template <int N>
BiquadReference::Biquad referenceOf (Orvane::MultibandEQProcessor<N>& node, int band, double sampleRate)
{
    const auto& p = node.getBandParameters (band);
    return BiquadReference::cookbook ((BiquadReference::Kind) p.type->getIndex(), p.freq->get(), p.q->get(), p.gain->get(), sampleRate);
}

/** Runs the buffer through the processor in blocks of blockSize samples. */
inline void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize = 512)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor.processBlock (block, midi);
    }
}

/** Filters a sine of the given frequency through the processor and returns
    the gain in dB of each of the first two channels, measured after the
    transient by correlation over whole periods. */
inline std::array<double, 2> measureGainDb (juce::AudioProcessor& processor, double frequency, double sampleRate)
{
    const double pi = 3.14159265358979323846;
    const double amplitude = 0.25;
    const auto settle = (int) (0.4 * sampleRate);
    const auto periods = std::floor (0.4 * frequency);
    const auto length = (int) std::lround (periods * sampleRate / frequency);

    juce::AudioBuffer<float> buffer (2, settle + length);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto x = (float) (amplitude * std::sin (2.0 * pi * frequency * i / sampleRate));
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }

    processor.reset();
    processInBlocks (processor, buffer);

    std::array<double, 2> result {};
    for (int ch = 0; ch < 2; ++ch)
    {
        double inPhase = 0.0, quadrature = 0.0;
        for (int i = settle; i < settle + length; ++i)
        {
            const auto phase = 2.0 * pi * frequency * i / sampleRate;
            inPhase += buffer.getSample (ch, i) * std::sin (phase);
            quadrature += buffer.getSample (ch, i) * std::cos (phase);
        }
        const auto measured = 2.0 * std::sqrt (inPhase * inPhase + quadrature * quadrature) / length;
        result[(size_t) ch] = 20.0 * std::log10 (measured / amplitude);
    }
    return result;
}

inline void fillNoise (juce::AudioBuffer<float>& buffer, int seed, float amplitude = 0.5f)
{
    juce::Random random (seed);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

/** True when every sample of the channel has the same bits in both buffers.
    Two NaNs count as equal whatever their sign and payload: when both
    operands of an addition or multiplication are NaN, the processor returns
    the first one, and which one comes first is the compiler's choice for
    these commutative operations (it differs between optimised and
    instrumented builds of the very same filter). */
inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;

    const auto* x = a.getReadPointer (channel);
    const auto* y = b.getReadPointer (channel);

    for (int i = 0; i < a.getNumSamples(); ++i)
        if (std::memcmp (x + i, y + i, sizeof (float)) != 0 && ! (std::isnan (x[i]) && std::isnan (y[i])))
            return false;

    return true;
}
} // namespace EqTestSupport
