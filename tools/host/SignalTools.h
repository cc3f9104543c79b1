#pragma once

#include "HostOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

/** Test signals, WAV files and level read-outs for the host tool.
    Free functions; call them on the main thread. */
namespace TonveilHost::SignalTools
{
/** A generated test signal, the same on every channel: an exponential sine
    sweep from 20 Hz to 20 kHz, pink noise from a fixed seed, or a sine. Peak
    level about -12 dBFS, with 10 ms fades so the ends do not click. */
juce::AudioBuffer<float> makeTestSignal (HostOptions::Signal signal, double sampleRate, int channels,
                                         double seconds, double sineFrequency);

/** Reads a whole WAV (or AIFF) file. Returns false with a reason on failure. */
bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate, juce::String& error);

/** Writes the buffer as a 32-bit float WAV file, replacing any file there. */
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, juce::String& error);

/** Makes the buffer hold the given number of channels: a mono signal is
    copied to both sides, a stereo one is averaged down to mono. */
juce::AudioBuffer<float> withChannelCount (const juce::AudioBuffer<float>& buffer, int channels);

/** Prints RMS and peak of every channel in dBFS, one line per channel. */
void printLevels (const juce::String& label, const juce::AudioBuffer<float>& buffer, int startSample = 0);

/** True when every sample is a finite number. */
bool allFinite (const juce::AudioBuffer<float>& buffer);

/** Largest absolute sample difference from startSample on. */
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int startSample);
} // namespace TonveilHost::SignalTools
