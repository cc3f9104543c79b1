#pragma once

#include "engine/EQProcessor.h"
#include "engine/GainProcessor.h"
#include "engine/MultibandEQProcessor.h"
#include "engine/NodeProcessor.h"

#include "BinaryData.h"

#include <complex>
#include <initializer_list>
#include <utility>
#include <map>
#include <memory>

/** Shared set-up for the main-processor tests: instances at a given channel
    count, parameter access by identifier, and node-parameter reads. */
namespace EQProcessorTestSupport
{
inline void setChannelCount (Orvane::EQProcessor& processor, int channels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    processor.setBusesLayout (layout);
}

inline void prepare (Orvane::EQProcessor& processor, int channels, double sampleRate, int blockSize)
{
    setChannelCount (processor, channels);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

inline std::unique_ptr<Orvane::EQProcessor> makePrepared (int channels, double sampleRate = 48000.0, int blockSize = 512)
{
    auto processor = std::make_unique<Orvane::EQProcessor>();
    prepare (*processor, channels, sampleRate, blockSize);
    return processor;
}

/** Sets a global parameter to a value in its own units, as a host would. */
inline void setGlobal (Orvane::EQProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** The state document of a new instance with the given global parameters
    set, in their own units, as a host stores it. */
inline juce::MemoryBlock stateWith (std::initializer_list<std::pair<const char*, float>> settings)
{
    Orvane::EQProcessor source;

    for (const auto& [id, value] : settings)
        setGlobal (source, id, value);

    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

inline float global (Orvane::EQProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

inline Orvane::NodeProcessor& node (const juce::AudioProcessorGraph::Node::Ptr& graphNode)
{
    return *dynamic_cast<Orvane::NodeProcessor*> (graphNode->getProcessor());
}

inline float nodeValue (const juce::AudioProcessorGraph::Node::Ptr& graphNode, const juce::String& id)
{
    auto* parameter = node (graphNode).apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

/** Every parameter of a node by identifier, in its own units. */
inline std::map<juce::String, float> nodeValues (const juce::AudioProcessorGraph::Node::Ptr& graphNode)
{
    std::map<juce::String, float> values;

    for (auto* parameter : node (graphNode).getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());

    return values;
}

/** The "PARAM" id/value pairs of an embedded node document, read
    independently of the node code. */
inline std::map<juce::String, double> documentValues (const char* data, int size)
{
    std::map<juce::String, double> values;

    if (auto xml = juce::parseXML (juce::String::fromUTF8 (data, size)))
        for (auto* child : xml->getChildIterator())
            values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");

    return values;
}

/** The legal value a float parameter of the given range start and step
    holds after being set to v: the framework snaps to the step in single
    precision, so a document value halfway between two steps (9.35 dB) may
    go either way and is reproduced here the same way. */
inline double snapped (double v, float start, float interval)
{
    const float value = (float) v;
    return (double) (start + interval * std::floor ((value - start) / interval + 0.5f));
}

/** Magnitude at frequency f of one cookbook biquad (Bristow-Johnson), in
    double precision. type: 0 low shelf, 1 high shelf, 2 peak, 3 pass. */
inline double cookbookMagnitude (int type, double f0, double q, double gainDb, double f, double fs)
{
    if (type == 3)
        return 1.0;

    const double a = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * juce::MathConstants<double>::pi * f0 / fs;
    const double cosw = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * q);
    const double twoSqrtAAlpha = 2.0 * std::sqrt (a) * alpha;

    double b0, b1, b2, a0, a1, a2;

    if (type == 2)
    {
        b0 = 1.0 + alpha * a;  b1 = -2.0 * cosw;  b2 = 1.0 - alpha * a;
        a0 = 1.0 + alpha / a;  a1 = -2.0 * cosw;  a2 = 1.0 - alpha / a;
    }
    else if (type == 0)
    {
        b0 = a * ((a + 1.0) - (a - 1.0) * cosw + twoSqrtAAlpha);
        b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cosw);
        b2 = a * ((a + 1.0) - (a - 1.0) * cosw - twoSqrtAAlpha);
        a0 = (a + 1.0) + (a - 1.0) * cosw + twoSqrtAAlpha;
        a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cosw);
        a2 = (a + 1.0) + (a - 1.0) * cosw - twoSqrtAAlpha;
    }
    else
    {
        b0 = a * ((a + 1.0) + (a - 1.0) * cosw + twoSqrtAAlpha);
        b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosw);
        b2 = a * ((a + 1.0) + (a - 1.0) * cosw - twoSqrtAAlpha);
        a0 = (a + 1.0) - (a - 1.0) * cosw + twoSqrtAAlpha;
        a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cosw);
        a2 = (a + 1.0) - (a - 1.0) * cosw - twoSqrtAAlpha;
    }

    const double w = 2.0 * juce::MathConstants<double>::pi * f / fs;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
    return std::abs ((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2));
}

/** Response in dB at f of the bands of an equaliser document, with its
    values held as the band parameters' steps hold them (1 Hz, 0.01, 0.1 dB). */
inline double documentResponseDb (const std::map<juce::String, double>& doc, int bands, float gainStart, double f, double fs,
                                  const std::map<int, double>& gainOverrides = {})
{
    double magnitude = 1.0;

    for (int b = 0; b < bands; ++b)
    {
        const auto suffix = juce::String (b + 1).paddedLeft ('0', 2);
        const int type = (int) std::lround (doc.at ("type_" + suffix));
        const double freq = snapped (doc.at ("freq_" + suffix), 20.0f, 1.0f);
        const double q = snapped (doc.at ("q_" + suffix), 0.1f, 0.01f);
        const auto given = gainOverrides.find (b);
        const double gain = given != gainOverrides.end() ? given->second : snapped (doc.at ("gain_" + suffix), gainStart, 0.1f);
        magnitude *= cookbookMagnitude (type, freq, q, gain, f, fs);
    }

    return 20.0 * std::log10 (magnitude);
}

/** Processes block after block of white noise through the processor. */
inline void processNoise (Orvane::EQProcessor& processor, int channels, int blockSize, int blocks, juce::AudioBuffer<float>* last = nullptr)
{
    juce::Random random (1234);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < blocks; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int s = 0; s < blockSize; ++s)
                buffer.setSample (ch, s, random.nextFloat() - 0.5f);

        processor.processBlock (buffer, midi);
    }

    if (last != nullptr)
        last->makeCopyOf (buffer);
}
} // namespace EQProcessorTestSupport
