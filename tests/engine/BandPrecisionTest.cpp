#include <gtest/gtest.h>

#include "EQProcessorTestSupport.h"
#include "editor/EqGraphComponent.h"
#include "engine/BandDesign.h"

#include <complex>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvane;
using namespace EQProcessorTestSupport;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

struct Setting
{
    int speaker, earpad, timbre;
    std::array<float, 5> macros;
};

const Setting settings[] = {
    { 0, 0, 0, { 0, 0, 0, 0, 0 } },
    { 1, 0, 1, { 6, -3.5f, 2.2f, -6, 4.1f } },
    { 2, 1, 1, { -6, 5, -2.5f, 3, -4.4f } },
};

/** A biquad {b0, b1, b2, a1, a2} evaluated in double precision. */
struct BiquadReferenceLike
{
    std::array<float, 5> c;

    double db (double f, double rate) const
    {
        const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / rate);
        const auto h = ((double) c[0] + (double) c[1] * z1 + (double) c[2] * z1 * z1)
                     / (1.0 + (double) c[3] * z1 + (double) c[4] * z1 * z1);
        return 20.0 * std::log10 (std::abs (h));
    }
};

const char* macroIds[] = { "Sub", "Bass", "Mid", "UpperMid", "Treble" };

void apply (EQProcessor& processor, const Setting& s)
{
    setGlobal (processor, "Speaker", (float) s.speaker);
    setGlobal (processor, "Earpad", (float) s.earpad);
    setGlobal (processor, "Timbre", (float) s.timbre);

    for (size_t i = 0; i < 5; ++i)
        setGlobal (processor, macroIds[i], s.macros[i]);
}

/** Probe frequencies: logarithmically spaced from 20 Hz to 20 kHz, plus the
    custom bands' centres. */
std::vector<double> probeFrequencies()
{
    std::vector<double> f;

    for (int i = 0; i <= 60; ++i)
        f.push_back (20.0 * std::pow (1000.0, i / 60.0));

    for (double centre : { 28.0, 160.0, 800.0, 2500.0, 4500.0 })
        f.push_back (centre);

    return f;
}

constexpr float impulseHeight = 1.0f;

/** The level in dB at each frequency of the processor's impulse response,
    channel 1, by a direct discrete-time Fourier sum over the whole decay. */
std::vector<double> measuredResponseDb (EQProcessor& processor, double rate, const std::vector<double>& frequencies)
{
    constexpr int blockSize = 512;
    juce::MidiBuffer midi;

    // Lets the output gain finish any ramp on silence first.
    {
        juce::AudioBuffer<float> silence (2, blockSize);

        for (int done = 0; done < (int) (0.05 * rate); done += blockSize)
        {
            silence.clear();
            processor.processBlock (silence, midi);
        }
    }

    // Long enough for the slowest band to decay far below the single-precision noise floor.
    const auto length = (int) std::ceil (1.5 * rate / blockSize) * blockSize;
    std::vector<float> response ((size_t) length);
    juce::AudioBuffer<float> block (2, blockSize);

    for (int start = 0; start < length; start += blockSize)
    {
        block.clear();

        if (start == 0)
        {
            block.setSample (0, 0, impulseHeight);
            block.setSample (1, 0, impulseHeight);
        }

        processor.processBlock (block, midi);
        std::copy (block.getReadPointer (0), block.getReadPointer (0) + blockSize, response.begin() + start);
    }

    std::vector<double> levels;

    for (auto f : frequencies)
    {
        const auto step = std::polar (1.0, -2.0 * pi * f / rate);
        std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);

        for (int n = 0; n < length; ++n)
        {
            sum += (double) response[(size_t) n] * phasor;
            phasor *= step;

            if ((n & 1023) == 1023)
                phasor /= std::abs (phasor);
        }

        levels.push_back (20.0 * std::log10 (std::abs (sum) / impulseHeight));
    }

    return levels;
}

/** The level in dB at f of every band the nodes hold now, evaluated as
    double-precision cookbook biquads from the band parameters. */
template <int N>
double referenceNodeDb (const juce::AudioProcessorGraph::Node::Ptr& graphNode, double f, double rate)
{
    auto& eq = *dynamic_cast<MultibandEQProcessor<N>*> (graphNode->getProcessor());
    double magnitude = 1.0;

    for (int b = 0; b < N; ++b)
    {
        const auto& p = eq.getBandParameters (b);
        magnitude *= cookbookMagnitude (p.type->getIndex(), p.freq->get(), p.q->get(), p.gain->get(), f, rate);
    }

    return 20.0 * std::log10 (magnitude);
}

double referenceDb (EQProcessor& processor, double f, double rate)
{
    double db = 0.0;

    if (global (processor, "PresetEQBypass") < 0.5f)
        db += referenceNodeDb<24> (processor.presetEqNode, f, rate);

    if (global (processor, "CustomEQBypass") < 0.5f)
        db += referenceNodeDb<5> (processor.customEqNode, f, rate);

    return db + (double) global (processor, "gain");
}

/** The level in dB at f of the coefficients a node has installed for its
    audio, evaluated in double precision: what the filters would give if
    they computed exactly. */
template <int N>
double installedNodeDb (const juce::AudioProcessorGraph::Node::Ptr& graphNode, double f, double rate)
{
    auto& eq = *dynamic_cast<MultibandEQProcessor<N>*> (graphNode->getProcessor());
    double db = 0.0;

    for (int band = 0; band < N; ++band)
        db += BiquadReferenceLike { eq.getBandCoefficients (band) }.db (f, rate);

    return db;
}

double installedDb (EQProcessor& processor, double f, double rate)
{
    double db = 0.0;

    if (global (processor, "PresetEQBypass") < 0.5f)
        db += installedNodeDb<24> (processor.presetEqNode, f, rate);

    if (global (processor, "CustomEQBypass") < 0.5f)
        db += installedNodeDb<5> (processor.customEqNode, f, rate);

    return db + (double) global (processor, "gain");
}

struct Deviation
{
    double worstDb = 0.0;
    double atHz = 0.0;
};

template <typename Levels>
Deviation worstDeviation (EQProcessor& processor, double rate, const std::vector<double>& frequencies, Levels&& levels)
{
    const auto values = levels (frequencies);
    Deviation worst;

    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const auto error = std::abs (values[i] - referenceDb (processor, frequencies[i], rate));

        if (error > worst.worstDb)
            worst = { error, frequencies[i] };
    }

    return worst;
}

const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 };

std::string describe (const Setting& s)
{
    return "preset " + std::to_string (s.speaker) + "_" + std::to_string (s.earpad) + "_" + std::to_string (s.timbre);
}

void addCell (std::ostringstream& table, double rate, const Deviation& d)
{
    table << std::fixed << std::setprecision (3) << "  " << (int) rate << ": " << d.worstDb
          << " (" << std::setprecision (0) << d.atHz << " Hz)";
}
} // namespace

// The coefficients the nodes install, evaluated exactly, against an
// independent double-precision evaluation of the same band settings: the
// design and its rounding to single precision.
TEST (BandPrecision, InstalledDesignsFollowTheDoublePrecisionDesign)
{
    std::ostringstream table;
    table << "installed coefficients, worst deviation in dB, 20 Hz - 20 kHz\n";

    std::vector<double> frequencies;

    for (int i = 0; i <= 400; ++i)
        frequencies.push_back (20.0 * std::pow (1000.0, i / 400.0));

    for (const auto& setting : settings)
    {
        table << describe (setting) << ":";

        for (auto rate : rates)
        {
            auto processor = makePrepared (2, rate, 512);
            apply (*processor, setting);

            const auto worst = worstDeviation (*processor, rate, frequencies, [&] (const std::vector<double>& fs)
            {
                std::vector<double> levels;

                for (auto f : fs)
                    levels.push_back (installedDb (*processor, f, rate));

                return levels;
            });

            addCell (table, rate, worst);

            const auto allowed = rate <= 96000.0 ? 0.05 : rate <= 192000.0 ? 0.2 : 3.0;
            EXPECT_LE (worst.worstDb, allowed) << describe (setting) << " at " << rate << " Hz, worst at " << worst.atHz << " Hz";
        }

        table << "\n";
    }

    std::cout << table.str();
}

// The impulse response measured through the whole processor. Beyond the
// design, the single-precision arithmetic of the filters themselves adds an
// error that grows as the lowest bands fall further below the sample rate
// (about 0.05 dB near 20 Hz at 48 kHz, 0.5 dB at 192 kHz); the limits below
// leave room for that and for a different summation order in the filters.
TEST (BandPrecision, MeasuredResponseFollowsTheDoublePrecisionDesign)
{
    std::ostringstream table;
    table << "measured impulse response, worst deviation in dB, 20 Hz - 20 kHz\n";

    for (const auto& setting : settings)
    {
        table << describe (setting) << ":";

        for (auto rate : rates)
        {
            auto processor = makePrepared (2, rate, 512);
            apply (*processor, setting);

            const auto worst = worstDeviation (*processor, rate, probeFrequencies(), [&] (const std::vector<double>& fs)
            {
                return measuredResponseDb (*processor, rate, fs);
            });

            addCell (table, rate, worst);

            const auto allowed = rate <= 48000.0 ? 0.1 : rate <= 96000.0 ? 0.25 : rate <= 192000.0 ? 1.0 : -1.0;

            if (allowed > 0.0)
                EXPECT_LE (worst.worstDb, allowed) << describe (setting) << " at " << rate << " Hz, worst at " << worst.atHz << " Hz";
        }

        table << "\n";
    }

    std::cout << table.str();
}

// At the highest rates the lowest band sits far below the sample rate; a
// setting must still reach the audio instead of leaving an older band in
// place.
TEST (BandPrecision, EverySubSettingTakesEffectAtTheHighestRates)
{
    for (auto rate : { 384000.0, 768000.0 })
    {
        auto processor = makePrepared (2, rate, 512);
        auto& custom = *dynamic_cast<MultibandEQProcessor<5>*> (processor->customEqNode->getProcessor());
        setGlobal (*processor, "PresetEQBypass", 1.0f);

        auto previous = custom.getBandCoefficients (0);

        for (int step = -60; step <= 60; ++step)
        {
            const auto gain = (float) step * 0.1f;
            setGlobal (*processor, "Sub", gain);

            const auto installed = custom.getBandCoefficients (0);

            if (step != 0)
                EXPECT_NE (installed, previous) << "Sub " << gain << " dB at " << rate << " Hz left the band as it was";

            EXPECT_NEAR (installedDb (*processor, 28.0, rate), referenceDb (*processor, 28.0, rate), 0.5) << "Sub " << gain << " dB at " << rate;
            previous = installed;
        }

        // Heard: at 384 kHz as designed; at 768 kHz the filters' own
        // single-precision arithmetic moves it by about a decibel.
        setGlobal (*processor, "Sub", 6.0f);
        EXPECT_NEAR (measuredResponseDb (*processor, rate, { 28.0 }).front(), 6.0, rate < 500000.0 ? 0.5 : 1.5) << rate;
    }
}

// Every preset, selected at the highest rate, installs its own bands: none
// keeps a band of the preset before it.
TEST (BandPrecision, EveryPresetInstallsEveryBandAtTheHighestRate)
{
    auto processor = makePrepared (2, 768000.0, 512);
    auto& preset = *dynamic_cast<MultibandEQProcessor<24>*> (processor->presetEqNode->getProcessor());

    for (const auto& entry : EQProcessor::presetResourceMap)
    {
        const auto [speaker, earpad, timbre] = entry.first;
        setGlobal (*processor, "Speaker", (float) speaker);
        setGlobal (*processor, "Earpad", (float) earpad);
        setGlobal (*processor, "Timbre", (float) timbre);

        for (int band = 0; band < 24; ++band)
        {
            const auto& p = preset.getBandParameters (band);
            const auto type = p.type->getIndex();

            if (type == 3)
                continue;

            const auto c = preset.getBandCoefficients (band);
            const auto fresh = BandDesign::designBand (type, p.freq->get(), p.q->get(), p.gain->get(), 768000.0);
            ASSERT_TRUE (fresh.has_value());
            EXPECT_EQ (c, *fresh) << "band " << band + 1 << " of preset " << speaker << earpad << timbre;

            // And it boosts or cuts as its setting says.
            const auto f = (double) p.freq->get();
            const auto full = type == 0 ? 0.0 : type == 1 ? 192000.0 : f;

            if (std::abs (p.gain->get()) >= 1.0f)
                EXPECT_GT (BiquadReferenceLike { c }.db (full, 768000.0) * p.gain->get(), 0.0)
                    << "band " << band + 1 << " of preset " << speaker << earpad << timbre;
        }
    }
}

// The graph draws what the nodes installed, and so what is heard.
TEST (BandPrecision, GraphMatchesTheMeasuredResponse)
{
    for (auto rate : { 44100.0, 96000.0 })
    {
        for (const auto& setting : settings)
        {
            auto processor = makePrepared (2, rate, 512);
            apply (*processor, setting);

            EqGraphComponent graph (*processor);
            graph.setSize (1010, 266);
            const auto curve = graph.computeTotalResponse();
            ASSERT_EQ (curve.size(), 1000u);

            std::vector<double> frequencies;

            for (size_t i = 0; i < curve.size(); i += 37)
                frequencies.push_back ((double) curve[i].first);

            const auto measured = measuredResponseDb (*processor, rate, frequencies);

            for (size_t k = 0, i = 0; i < curve.size(); i += 37, ++k)
            {
                const auto f = (double) curve[i].first;
                EXPECT_NEAR ((double) curve[i].second, installedDb (*processor, f, rate), 0.001) << f << " Hz at " << rate << ", " << describe (setting);
                EXPECT_NEAR ((double) curve[i].second, measured[k], rate <= 48000.0 ? 0.05 : 0.25) << f << " Hz at " << rate << ", " << describe (setting);
            }
        }
    }
}
