/*
 * Generates the host tool's test signals, reads and writes audio files, and reports levels and
 * differences between buffers. makeTestSignal fills channel 0 with a sweep, pink noise or a sine,
 * fades the non-sine signals, then copies channel 0 to every other channel. readAudioFile and
 * writeWav wrap the library's reader and writer, and withChannelCount adapts a buffer to a
 * session's channel count. printLevels, allFinite and largestDifference check what came back from
 * the plug-in. No function keeps state between calls.
 */
#include "SignalTools.h"

#include <cmath>
#include <iostream>

namespace TonveilHost::SignalTools
{
namespace
{
constexpr float peakAmplitude = 0.25f; // -12 dBFS

double toDbfs (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -std::numeric_limits<double>::infinity();
}

juce::String formatDb (double db)
{
    return std::isfinite (db) ? juce::String (db, 2) : juce::String ("-inf");
}
} // namespace

juce::AudioBuffer<float> makeTestSignal (HostOptions::Signal signal, double sampleRate, int channels,
                                         double seconds, double sineFrequency)
{
    // The length is at least one sample, so a zero or negative duration still yields a buffer. For
    // example, 2 s at 48000 Hz gives 96000 samples.
    const auto length = juce::jmax (1, (int) std::lround (seconds * sampleRate));
    juce::AudioBuffer<float> buffer (channels, length);
    auto* first = buffer.getWritePointer (0);
    const double twoPi = juce::MathConstants<double>::twoPi;

    switch (signal)
    {
        case HostOptions::Signal::sweep:
        {
            // Exponential sweep: equal time per octave, so every band of the
            // equaliser gets the same share of the signal.
            const double f0 = 20.0, f1 = juce::jmin (20000.0, sampleRate * 0.45);
            const double rate = std::log (f1 / f0);
            const double duration = length / sampleRate;
            for (int i = 0; i < length; ++i)
            {
                const double t = i / sampleRate;
                // The phase is the integral of f0·exp(rate·t/duration), so the frequency starts at
                // f0 and reaches f1 at the end. With f1/f0 = 1000, each of the roughly 10 octaves
                // takes a tenth of the time.
                const double phase = twoPi * f0 * duration / rate * (std::exp (t / duration * rate) - 1.0);
                first[i] = peakAmplitude * (float) std::sin (phase);
            }
            break;
        }
        case HostOptions::Signal::noise:
        {
            // White noise through Paul Kellet's economy pink filter, then
            // scaled so its peak sits at the common level.
            juce::Random random (0x70e1);
            double b0 = 0, b1 = 0, b2 = 0;
            float peak = 0.0f;
            for (int i = 0; i < length; ++i)
            {
                const double white = random.nextDouble() * 2.0 - 1.0;
                b0 = 0.99765 * b0 + white * 0.0990460;
                b1 = 0.96300 * b1 + white * 0.2965164;
                b2 = 0.57000 * b2 + white * 1.0526913;
                first[i] = (float) (b0 + b1 + b2 + white * 0.1848);
                peak = juce::jmax (peak, std::abs (first[i]));
            }
            // Scaling by the measured peak puts the loudest sample exactly at peakAmplitude,
            // whatever the random values were.
            if (peak > 0.0f)
                juce::FloatVectorOperations::multiply (first, peakAmplitude / peak, length);
            break;
        }
        case HostOptions::Signal::sine:
            for (int i = 0; i < length; ++i)
                first[i] = peakAmplitude * (float) std::sin (twoPi * sineFrequency * i / sampleRate);
            break;
    }

    if (signal != HostOptions::Signal::sine)
    {
        // The fade is capped at half the length so the two ramps never overlap. For example, 15
        // samples at 1000 Hz give min(7, 10) = 7.
        const auto fade = juce::jmin (length / 2, (int) (0.01 * sampleRate));
        buffer.applyGainRamp (0, 0, fade, 0.0f, 1.0f);
        buffer.applyGainRamp (0, length - fade, fade, 1.0f, 0.0f);
    }

    // Channel 0 is complete before copying, so every channel carries the same samples.
    for (int ch = 1; ch < channels; ++ch)
        buffer.copyFrom (ch, 0, buffer, 0, 0, length);

    return buffer;
}

bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "input file not found: " + file.getFullPathName();
        return false;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Only the formats registerBasicFormats provides can be read.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName() + " as a WAV or AIFF file";
        return false;
    }

    // Lengths beyond int range are refused because the buffer is indexed by int. The negated
    // comparison also refuses a NaN rate.
    if (reader->numChannels < 1 || reader->lengthInSamples < 1 || reader->lengthInSamples > std::numeric_limits<int>::max()
        || ! (reader->sampleRate > 0.0))
    {
        error = file.getFullPathName() + " holds no usable audio";
        return false;
    }

    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, juce::String& error)
{
    // The old file is deleted first because a JUCE output stream appends to an existing file.
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
    {
        error = "cannot make a WAV writer for " + file.getFullPathName();
        return false;
    }

    stream.release(); // the writer owns the stream now

    // The WAV header is completed when the writer, which also deletes the stream, is destroyed on
    // return.
    if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
    {
        error = "writing " + file.getFullPathName() + " failed";
        return false;
    }

    return true;
}

juce::AudioBuffer<float> withChannelCount (const juce::AudioBuffer<float>& buffer, int channels)
{
    if (buffer.getNumChannels() == channels)
        return buffer;

    juce::AudioBuffer<float> result (channels, buffer.getNumSamples());
    result.clear();

    // Down-mixing sums every source channel at 1/n, so stereo samples 0.4 and 0.2 give 0.3.
    if (channels == 1)
    {
        const auto gain = 1.0f / (float) buffer.getNumChannels();
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            result.addFrom (0, 0, buffer, ch, 0, buffer.getNumSamples(), gain);
    }
    else
    {
        // Up-mixing repeats the last source channel for the extra outputs, so mono to stereo puts
        // channel 0 on both sides.
        for (int ch = 0; ch < channels; ++ch)
            result.copyFrom (ch, 0, buffer, juce::jmin (ch, buffer.getNumChannels() - 1), 0, buffer.getNumSamples());
    }

    return result;
}

void printLevels (const juce::String& label, const juce::AudioBuffer<float>& buffer, int startSample)
{
    // A start at or past the end leaves length at or below zero, and every channel then reports
    // -inf.
    const auto length = buffer.getNumSamples() - startSample;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto rms = length > 0 ? buffer.getRMSLevel (ch, startSample, length) : 0.0f;
        const auto peak = length > 0 ? buffer.getMagnitude (ch, startSample, length) : 0.0f;
        std::cout << label.paddedRight (' ', 7) << " ch" << ch + 1
                  << "  rms " << formatDb (toDbfs (rms)).paddedLeft (' ', 7) << " dBFS"
                  << "  peak " << formatDb (toDbfs (peak)).paddedLeft (' ', 7) << " dBFS" << std::endl;
    }
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
                return false;
    }
    return true;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int startSample)
{
    // Buffers of different shapes count as infinitely different, so any threshold test on the
    // result fails.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();

    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = startSample; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return largest;
}
} // namespace TonveilHost::SignalTools
