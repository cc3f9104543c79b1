/*
 * Tests the parameter helpers: band-numbered identifiers, the gain and frequency value-to-text
 * functions, and the factory for each kind of parameter. The text tables run twice. The second run
 * switches the global C++ locale, and the C locale where the system has a comma locale, to a
 * decimal comma, so the output must not follow the process locale. The last test drives each kind
 * of parameter as a host does, through setValue followed by a listener notification, and requires
 * non-finite values to leave value and text untouched.
 */
#include <gtest/gtest.h>

#include "engine/ParamHelpers.h"

#include <clocale>
#include <limits>
#include <locale>
#include <memory>

using namespace Orvane;

namespace
{
struct TextCase
{
    float value;
    const char* text;
};

// One decimal place; 0.25 and -0.25 both round away from zero, to 0.3 and -0.3, and 11.95 shows as
// 12.0.
const TextCase gainCases[] = {
    { 0.0f, "0.0 dB" }, { 3.5f, "3.5 dB" }, { -12.0f, "-12.0 dB" }, { 0.25f, "0.3 dB" },
    { -0.25f, "-0.3 dB" }, { 11.95f, "12.0 dB" }, { 12.0f, "12.0 dB" }, { -6.0f, "-6.0 dB" },
};

// Below 1000 the value prints as whole hertz; from 1000 up it is divided by 1000 with trailing
// zeros dropped, e.g. 1500 gives 1.5 KHz, and 1234.5678 keeps six significant digits, 1.23457.
const TextCase frequencyCases[] = {
    { 20.0f, "20 Hz" }, { 999.0f, "999 Hz" }, { 1000.0f, "1 KHz" }, { 1500.0f, "1.5 KHz" },
    { 12345.0f, "12.345 KHz" }, { 20000.0f, "20 KHz" }, { 1234.5678f, "1.23457 KHz" },
    { 2000.0f, "2 KHz" }, { 2500.0f, "2.5 KHz" },
};

// Shared by the plain and the comma-locale tests so both check exactly the same rows.
void expectTextTables()
{
    for (const auto& c : gainCases)
        EXPECT_EQ (gainValueToText (c.value, 2), juce::String (c.text)) << "gain " << c.value;

    for (const auto& c : frequencyCases)
        EXPECT_EQ (frequencyValueToText (c.value, 2), juce::String (c.text)) << "frequency " << c.value;
}

/** Switches the C and C++ global locales to one with a decimal comma, when the
    machine has one, and restores them afterwards. */
struct CommaLocale
{
    CommaLocale()
    {
        // setlocale with a null name only queries; the result is copied into a std::string because
        // a later setlocale call may overwrite the returned buffer.
        previousC = std::setlocale (LC_ALL, nullptr);

        // std::locale throws runtime_error for a name the system lacks, which is caught so the
        // next candidate is tried. The first whose numpunct uses ',' becomes both the C++ global
        // and the C locale. If none qualifies, active stays false and nothing is switched.
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8" })
        {
            try
            {
                std::locale loc (name);
                if (std::use_facet<std::numpunct<char>> (loc).decimal_point() == ',')
                {
                    previousCpp = std::locale::global (loc);
                    std::setlocale (LC_ALL, name);
                    active = true;
                    return;
                }
            }
            catch (const std::runtime_error&) {}
        }
    }

    ~CommaLocale()
    {
        // Restores only what the constructor switched; previousCpp is the global that
        // std::locale::global returned when the comma locale went in.
        if (active)
        {
            std::locale::global (previousCpp);
            std::setlocale (LC_ALL, previousC.c_str());
        }
    }

    bool active = false;
    std::string previousC;
    std::locale previousCpp;
};
} // namespace

// Band indices are zero-based; the suffix is index + 1, zero-padded to two digits: 0 gives _01, 9
// gives _10, 23 gives _24.
TEST (ParamHelpers, MakeParamIdUsesTwoDigitBandNumbers)
{
    EXPECT_EQ (ParamHelpers::makeParamId ("gain", 0), juce::String ("gain_01"));
    EXPECT_EQ (ParamHelpers::makeParamId ("freq", 8), juce::String ("freq_09"));
    EXPECT_EQ (ParamHelpers::makeParamId ("q", 9), juce::String ("q_10"));
    EXPECT_EQ (ParamHelpers::makeParamId ("type", 23), juce::String ("type_24"));
}

TEST (ParamHelpers, ValueTextTables)
{
    expectTextTables();
}

TEST (ParamHelpers, ValueTextIgnoresACommaDecimalLocale)
{
    // A host may switch the process locale; the texts must not follow it.
    // Debian images usually carry no German locale, so craft one when none exists.
    struct CommaPunct : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    CommaLocale systemLocale;
    const auto previous = std::locale::global (std::locale (std::locale(), new CommaPunct()));
    expectTextTables();
    std::locale::global (previous);
}

TEST (ParamHelpers, BandFactoriesMatchTheirTable)
{
    // The factories hand back owning raw pointers, held here in unique_ptr. Type index 2 is the
    // third choice, Peak, and the displayed defaults pin the text functions: 1000 Hz shows as 1
    // KHz and Q 0.707 as 0.71.
    std::unique_ptr<juce::AudioParameterChoice> type (ParamHelpers::createTypeParam (4));
    EXPECT_EQ (type->paramID, juce::String ("type_05"));
    EXPECT_EQ (type->name, juce::String ("Type"));
    EXPECT_EQ (type->choices, juce::StringArray ({ "Low Shelf", "High Shelf", "Peak", "Disabled" }));
    EXPECT_EQ (type->getIndex(), 2);
    EXPECT_EQ (type->getVersionHint(), 1);

    std::unique_ptr<juce::AudioParameterFloat> freq (ParamHelpers::createFreqParam (0));
    EXPECT_EQ (freq->paramID, juce::String ("freq_01"));
    EXPECT_EQ (freq->name, juce::String ("Frequency"));
    EXPECT_EQ (freq->range.start, 20.0f);
    EXPECT_EQ (freq->range.end, 20000.0f);
    EXPECT_EQ (freq->range.interval, 1.0f);
    EXPECT_EQ (freq->range.skew, 1.0f);
    EXPECT_EQ (freq->get(), 1000.0f);
    EXPECT_EQ (freq->getCurrentValueAsText(), juce::String ("1 KHz"));

    std::unique_ptr<juce::AudioParameterFloat> q (ParamHelpers::createQParam (1));
    EXPECT_EQ (q->paramID, juce::String ("q_02"));
    EXPECT_EQ (q->range.start, 0.1f);
    EXPECT_EQ (q->range.end, 25.0f);
    EXPECT_EQ (q->range.interval, 0.01f);
    EXPECT_EQ (q->get(), 0.707f);
    EXPECT_EQ (q->getCurrentValueAsText(), juce::String ("0.71"));

    std::unique_ptr<juce::AudioParameterFloat> gain (ParamHelpers::createGainParam (2, -18.0f, 18.0f));
    EXPECT_EQ (gain->paramID, juce::String ("gain_03"));
    EXPECT_EQ (gain->name, juce::String ("Gain"));
    EXPECT_EQ (gain->range.start, -18.0f);
    EXPECT_EQ (gain->range.end, 18.0f);
    EXPECT_EQ (gain->range.interval, 0.1f);
    EXPECT_EQ (gain->get(), 0.0f);
    EXPECT_EQ (gain->getCurrentValueAsText(), juce::String ("0.0 dB"));

    std::unique_ptr<juce::AudioParameterFloat> plainGain (ParamHelpers::createGainParam (-12.0f, 12.0f));
    EXPECT_EQ (plainGain->paramID, juce::String ("gain"));
    EXPECT_EQ (plainGain->name, juce::String ("Gain"));

    std::unique_ptr<juce::AudioParameterBool> flag (ParamHelpers::createBoolParam ("Bypass", "Bypass"));
    EXPECT_FALSE (flag->get());
    EXPECT_EQ (flag->getLabel(), juce::String());
    EXPECT_TRUE (flag->isAutomatable());
    EXPECT_FALSE (flag->isMetaParameter());

    std::unique_ptr<juce::AudioParameterChoice> choice (ParamHelpers::createChoiceParam ("Earpad", "Earpad", { "P40", "P60" }));
    EXPECT_EQ (choice->getIndex(), 0);
    EXPECT_EQ (choice->getCurrentValueAsText(), juce::String ("P40"));
}

TEST (ParamHelpers, ValuesThatAreNotFiniteLeaveEveryKindOfParameterAsItWas)
{
    // As a host hands them over: straight to setValue, then to the listeners.
    struct Case
    {
        const char* name;
        std::unique_ptr<juce::RangedAudioParameter> parameter;
        // Normalised target chosen to differ from the parameter's default, which the ASSERT below
        // requires so that unchanged can be told apart from reset.
        float setTo; // normalised
    };

    Case cases[] = {
        { "bool", std::unique_ptr<juce::RangedAudioParameter> (ParamHelpers::createBoolParam ("Bypass", "Bypass")), 1.0f },
        { "choice", std::unique_ptr<juce::RangedAudioParameter> (ParamHelpers::createChoiceParam ("Speaker", "Speaker", { "R10", "R20", "R30" })), 0.5f },
        { "type", std::unique_ptr<juce::RangedAudioParameter> (ParamHelpers::createTypeParam (0)), 1.0f / 3.0f },
        { "frequency", std::unique_ptr<juce::RangedAudioParameter> (ParamHelpers::createFreqParam (0)), 0.25f },
        { "q", std::unique_ptr<juce::RangedAudioParameter> (ParamHelpers::createQParam (0)), 0.5f },
        { "band gain", std::unique_ptr<juce::RangedAudioParameter> (ParamHelpers::createGainParam (0, -18.0f, 18.0f)), 0.75f },
        { "gain", std::unique_ptr<juce::RangedAudioParameter> (ParamHelpers::createGainParam (-12.0f, 12.0f)), 0.625f },
    };

    // Quiet NaN of both signs, a signalling NaN, and both infinities.
    const float notFinite[] = { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::signaling_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    for (auto& c : cases)
    {
        // Through the base-class reference setValue is callable directly; the call still
        // dispatches to each parameter's own override.
        auto& parameter = static_cast<juce::AudioProcessorParameter&> (*c.parameter);
        parameter.setValueNotifyingHost (c.setTo);
        const float before = parameter.getValue();
        const auto textBefore = parameter.getCurrentValueAsText();
        ASSERT_NE (before, c.parameter->getDefaultValue()) << c.name;

        for (const float value : notFinite)
        {
            parameter.setValue (value);
            parameter.sendValueChangedMessageToListeners (value);
            // Exact comparison: a rejected value must leave the stored normalised value, and the
            // text shown for it, exactly as before.
            EXPECT_EQ (parameter.getValue(), before) << c.name << " " << value;
            EXPECT_EQ (parameter.getCurrentValueAsText(), textBefore) << c.name << " " << value;
        }

        // Finite values go through as before.
        parameter.setValue (c.parameter->getDefaultValue());
        // Setting the default and then setTo again must land exactly on the earlier values, so the
        // rejection covers non-finite input only.
        EXPECT_EQ (parameter.getValue(), c.parameter->getDefaultValue()) << c.name;
        parameter.setValue (c.setTo);
        EXPECT_EQ (parameter.getValue(), before) << c.name;
    }
}
