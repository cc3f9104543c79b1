/*
 * Defines the parameter factories and the text functions of the gain and frequency parameters.
 * Each factory makes a FiniteParameter instance with a version 1 identifier. The band factories
 * build their identifiers through makeParamId, so each band's parameters differ by number.
 */
#include "ParamHelpers.h"

#include "FiniteValueParameter.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace Orvane
{
juce::String gainValueToText (float value, int /*maximumStringLength*/)
{
    // Rounding to tenths before printing fixes the shown value: 3.14 gives 31.4, which rounds to
    // 31, then 3.1, shown as "3.1 dB".
    const float rounded = std::round (value * 10.0f);
    const float tenths = rounded * 0.1f;

    // The classic locale keeps the decimal point whatever locale the host has set.
    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    stream << std::fixed << std::setprecision (1) << (double) tenths;
    return juce::String (stream.str()) + " dB";
}

juce::String frequencyValueToText (float value, int /*maximumStringLength*/)
{
    float shown = value;
    const char* unit = "Hz";

    // From 1000 up the value is shown in thousands: 1500 gives "1.5 KHz", while 440 stays "440
    // Hz".
    if (value >= 1000.0f)
    {
        shown = value * 0.001f;
        unit = "KHz";
    }

    std::ostringstream stream;
    stream.imbue (std::locale::classic());
    // No precision is set, so the stream prints up to six significant digits and drops trailing
    // zeros.
    stream << (double) shown;
    return juce::String (stream.str()) + " " + unit;
}

namespace ParamHelpers
{
    juce::String makeParamId (const juce::String& base, int bandIndex)
    {
        const int number = bandIndex + 1;
        // A zero is prefixed only below 10. Index 0 gives "freq_01", index 11 gives "freq_12", and
        // index 99 gives three digits, "freq_100".
        return base + "_" + (number < 10 ? "0" : "") + juce::String (number);
    }

    juce::AudioParameterBool* createBoolParam (const juce::String& id, const juce::String& name)
    {
        // Starts off, as false.
        return new FiniteParameterBool (juce::ParameterID { id, 1 }, name, false);
    }

    juce::AudioParameterChoice* createChoiceParam (const juce::String& id, const juce::String& name, const juce::StringArray& choices)
    {
        // Starts on the first choice.
        return new FiniteParameterChoice (juce::ParameterID { id, 1 }, name, choices, 0);
    }

    juce::AudioParameterChoice* createTypeParam (int bandIndex)
    {
        // The choice order fixes the index the band design reads: 0 low shelf, 1 high shelf, 2
        // peak, 3 disabled. The default 2 is Peak.
        return new FiniteParameterChoice (juce::ParameterID { makeParamId ("type", bandIndex), 1 },
                                               "Type",
                                               juce::StringArray { "Low Shelf", "High Shelf", "Peak", "Disabled" },
                                               2);
    }

    juce::AudioParameterFloat* createFreqParam (int bandIndex)
    {
        // A step of 1 with a skew of 1 makes the range linear in whole hertz.
        return new FiniteParameterFloat (juce::ParameterID { makeParamId ("freq", bandIndex), 1 },
                                              "Frequency",
                                              juce::NormalisableRange<float> (20.0f, 20000.0f, 1.0f, 1.0f),
                                              1000.0f,
                                              juce::AudioParameterFloatAttributes().withStringFromValueFunction (frequencyValueToText));
    }

    juce::AudioParameterFloat* createQParam (int bandIndex)
    {
        return new FiniteParameterFloat (juce::ParameterID { makeParamId ("q", bandIndex), 1 },
                                              "Q",
                                              juce::NormalisableRange<float> (0.1f, 25.0f, 0.01f, 1.0f),
                                              0.707f);
    }

    juce::AudioParameterFloat* createGainParam (int bandIndex, float minDb, float maxDb)
    {
        // Band gains get identifiers such as "gain_01" and the shared name "Gain".
        return createGainParam (makeParamId ("gain", bandIndex), "Gain", minDb, maxDb);
    }

    juce::AudioParameterFloat* createGainParam (const juce::String& id, const juce::String& name, float minDb, float maxDb)
    {
        return new FiniteParameterFloat (juce::ParameterID { id, 1 },
                                              name,
                                              juce::NormalisableRange<float> (minDb, maxDb, 0.1f, 1.0f),
                                              0.0f,
                                              juce::AudioParameterFloatAttributes().withStringFromValueFunction (gainValueToText));
    }

    juce::AudioParameterFloat* createGainParam (float minDb, float maxDb)
    {
        // Uses the plain identifier "gain" with no band suffix.
        return createGainParam ("gain", "Gain", minDb, maxDb);
    }
} // namespace ParamHelpers
} // namespace Orvane
