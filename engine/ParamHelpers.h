#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Orvane
{
/** Value-to-text function of every gain parameter: one decimal and " dB",
    with a point as decimal separator whatever the user's locale. */
juce::String gainValueToText (float value, int maximumStringLength);

/** Value-to-text function of every band frequency parameter: "Hz" below
    1000, "KHz" from 1000, six significant digits without trailing zeros. */
juce::String frequencyValueToText (float value, int maximumStringLength);

/** Factories of every parameter the plug-in and its nodes expose. Each one
    returns a new parameter that the caller hands at once to a layout or a
    group, which owns it from then on. A value that is not a number, set
    by a host, leaves every one of them at its last value (see
    FiniteValueParameter). */
namespace ParamHelpers
{
    /** Band parameter identifier: base, "_", two-digit band number from 1 ("freq_01"). */
    juce::String makeParamId (const juce::String& base, int bandIndex);

    juce::AudioParameterBool* createBoolParam (const juce::String& id, const juce::String& name);
    juce::AudioParameterChoice* createChoiceParam (const juce::String& id, const juce::String& name, const juce::StringArray& choices);

    /** Band filter type: "Low Shelf", "High Shelf", "Peak" (default), "Disabled". */
    juce::AudioParameterChoice* createTypeParam (int bandIndex);
    /** Band frequency, 20 to 20000 Hz in steps of 1, default 1000. */
    juce::AudioParameterFloat* createFreqParam (int bandIndex);
    /** Band Q, 0.1 to 25 in steps of 0.01, default 0.707. */
    juce::AudioParameterFloat* createQParam (int bandIndex);

    /** Gain in dB over minDb .. maxDb in steps of 0.1, default 0. */
    juce::AudioParameterFloat* createGainParam (int bandIndex, float minDb, float maxDb);
    juce::AudioParameterFloat* createGainParam (const juce::String& id, const juce::String& name, float minDb, float maxDb);
    juce::AudioParameterFloat* createGainParam (float minDb, float maxDb);
} // namespace ParamHelpers
} // namespace Orvane
