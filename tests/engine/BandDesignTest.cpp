/*
 * Checks the free functions that design one equaliser band. It limits the frequency below Nyquist,
 * turns dB into a gain factor, and builds biquad coefficients either as an object (null when
 * unusable) or as an optional five-value array. Types 0 to 2 are compared with an independent
 * cookbook design, type 3 must give an identity filter, and any other type gives nothing. Further
 * checks cover stability across and beyond Nyquist, coefficients that still change at very high
 * sample rates, and both entry points agreeing.
 */
#include <gtest/gtest.h>

#include "BiquadReference.h"
#include "engine/BandDesign.h"

#include <limits>
#include <string>

using namespace Orvane;

namespace
{
// These non-finite values fill the cases that must be rejected, or ignored by a disabled band.
constexpr float nanValue = std::numeric_limits<float>::quiet_NaN();
constexpr float infValue = std::numeric_limits<float>::infinity();

// For a biquad, JUCE keeps the coefficients divided by a0 in the order b0, b1, b2, a1, a2.
// Positions 3 and 4 are therefore the feedback terms that isStable reads.
std::array<float, 5> rawOf (const juce::dsp::IIR::Coefficients<float>& c)
{
    std::array<float, 5> raw {};
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = c.coefficients[(int) i];
    return raw;
}

// Both poles inside the unit circle: the stability triangle of a2 and a1.
bool isStable (const std::array<float, 5>& c)
{
    const double a1 = c[3], a2 = c[4];
    // For example, a1 = -1.9 and a2 = 0.95 is stable, because 0.95 < 1 and 1.9 < 1.95. The test is
    // done in double so that 1 + a2 is not rounded.
    return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
}
} // namespace

TEST (BandDesign, DesignFrequencyIsLimitedJustBelowNyquist)
{
    struct Case { float frequency; double rate; float expected; };
    // The limit is 0.499 of the rate. For example, 18600 Hz at 32000 becomes 15968 Hz. 20000 Hz at
    // 44100 is left alone because 22005.9 is above it.
    const Case cases[] = {
        { 18600.0f, 32000.0, (float) (32000.0 * 0.499) },
        { 18600.0f, 22050.0, (float) (22050.0 * 0.499) },
        { 16000.0f, 32000.0, (float) (32000.0 * 0.499) },
        { 15000.0f, 32000.0, 15000.0f },
        { 20000.0f, 44100.0, 20000.0f },
        { 20000.0f, 48000.0, 20000.0f },
        { 30000.0f, 48000.0, (float) (48000.0 * 0.499) },
        { 20.0f, 8000.0, 20.0f },
    };

    for (const auto& c : cases)
    {
        const auto limited = BandDesign::limitDesignFrequency (c.frequency, c.rate);
        EXPECT_EQ (limited, c.expected) << c.frequency << " Hz at " << c.rate;
        // Whatever the case, the result must stay strictly below half the rate.
        EXPECT_LT ((double) limited, c.rate * 0.5);
    }
}

TEST (BandDesign, GainFactorIsClampedToTwentyFourDecibels)
{
    // The factor is 10^(dB / 20), so 6 dB gives 1.9953 and -18 dB gives 0.1259.
    EXPECT_EQ (BandDesign::bandGainFactor (0.0f), 1.0f);
    EXPECT_NEAR (BandDesign::bandGainFactor (6.0f), 1.9952623, 1e-6);
    EXPECT_NEAR (BandDesign::bandGainFactor (-18.0f), 0.12589254, 1e-7);
    // Gains beyond ±24 dB are clamped rather than rejected, so 30 dB gives the same factor as 24
    // dB, about 15.849.
    EXPECT_EQ (BandDesign::bandGainFactor (30.0f), BandDesign::bandGainFactor (24.0f));
    EXPECT_EQ (BandDesign::bandGainFactor (-30.0f), BandDesign::bandGainFactor (-24.0f));
    EXPECT_NEAR (BandDesign::bandGainFactor (24.0f), 15.848932, 1e-4);
}

TEST (BandDesign, CoefficientsMatchTheCookbook)
{
    using BiquadReference::Kind;
    // referenceGain is the gain after clamping, so the last two cases compare 30 dB and -30 dB
    // designs with ±24 dB cookbook designs.
    struct Case { int type; float f, q, gain; double rate; double referenceGain; };
    const Case cases[] = {
        { 2, 1000.0f, 0.707f, 6.0f, 48000.0, 6.0 },
        { 2, 63.0f, 4.0f, -12.0f, 44100.0, -12.0 },
        { 2, 12000.0f, 25.0f, 18.0f, 96000.0, 18.0 },
        { 0, 100.0f, 0.707f, 9.0f, 48000.0, 9.0 },
        { 0, 250.0f, 2.5f, -6.0f, 44100.0, -6.0 },
        { 1, 8000.0f, 0.5f, 4.5f, 48000.0, 4.5 },
        { 1, 3000.0f, 1.5f, -10.0f, 32000.0, -10.0 },
        { 2, 2000.0f, 1.0f, 30.0f, 48000.0, 24.0 },
        { 0, 500.0f, 1.0f, -30.0f, 48000.0, -24.0 },
    };

    for (const auto& c : cases)
    {
        const auto designed = BandDesign::makeBandCoefficients (c.type, c.f, c.q, c.gain, c.rate);
        ASSERT_NE (designed, nullptr);

        const auto expected = BiquadReference::cookbook ((Kind) c.type, c.f, c.q, c.referenceGain, c.rate).normalised();
        const auto actual = rawOf (*designed);

        // The tolerance is relative for large coefficients and absolute for small ones. For
        // example, an a1 near -1.9 allows 3.8e-5, while a b1 near 0.01 allows 2e-5.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR (actual[i], expected[i], 2e-5 * std::max (1.0, std::abs (expected[i])))
                << "type " << c.type << " at " << c.f << " Hz, coefficient " << i;
    }
}

TEST (BandDesign, DisabledBandIsExactIdentityWhateverItsValues)
{
    for (float f : { 1000.0f, nanValue, infValue })
    {
        // A disabled band never examines its frequency, Q or gain, so even NaN and infinity give
        // exactly 1, 0, 0, 0, 0 and not null.
        const auto designed = BandDesign::makeBandCoefficients (3, f, nanValue, infValue, 48000.0);
        ASSERT_NE (designed, nullptr);
        EXPECT_EQ (rawOf (*designed), (std::array<float, 5> { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }));
    }
}

TEST (BandDesign, UnusableValuesDesignNothing)
{
    struct Case { int type; float f, q, gain; double rate; const char* what; };
    // Null is expected for a type outside 0 to 3, a non-finite frequency, a Q that is non-finite
    // or not positive, a non-finite gain, or a rate that is not positive or not finite.
    const Case cases[] = {
        { 4, 1000.0f, 1.0f, 0.0f, 48000.0, "type 4" },
        { -1, 1000.0f, 1.0f, 0.0f, 48000.0, "type -1" },
        { 2, nanValue, 1.0f, 0.0f, 48000.0, "NaN frequency" },
        { 0, infValue, 1.0f, 0.0f, 48000.0, "infinite frequency" },
        { 1, -infValue, 1.0f, 0.0f, 48000.0, "minus infinite frequency" },
        { 2, 1000.0f, nanValue, 0.0f, 48000.0, "NaN Q" },
        { 2, 1000.0f, infValue, 0.0f, 48000.0, "infinite Q" },
        { 0, 1000.0f, 0.0f, 6.0f, 48000.0, "zero Q" },
        { 1, 1000.0f, -1.0f, 6.0f, 48000.0, "negative Q" },
        { 2, 1000.0f, 1.0f, nanValue, 48000.0, "NaN gain" },
        { 2, 1000.0f, 1.0f, infValue, 48000.0, "infinite gain" },
        { 0, 1000.0f, 1.0f, -infValue, 48000.0, "minus infinite gain" },
        { 2, 1000.0f, 1.0f, 6.0f, 0.0, "zero rate" },
        { 2, 1000.0f, 1.0f, 6.0f, -48000.0, "negative rate" },
        { 2, 1000.0f, 1.0f, 6.0f, std::numeric_limits<double>::quiet_NaN(), "NaN rate" },
        { 2, 1000.0f, 1.0f, 6.0f, std::numeric_limits<double>::infinity(), "infinite rate" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BandDesign::makeBandCoefficients (c.type, c.f, c.q, c.gain, c.rate), nullptr) << c.what;
}

TEST (BandDesign, EveryDesignIsStableUpToAndBeyondNyquist)
{
    for (double rate : { 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 192000.0, 768000.0 })
        for (int type : { 0, 1, 2 })
            for (float ratio : { 0.3f, 0.45f, 0.49f, 0.4999f, 0.5f, 0.51f, 0.6f, 1.0f, 3.0f })
                for (float q : { 0.1f, 0.707f, 25.0f })
                    for (float gain : { -24.0f, -0.1f, 0.1f, 24.0f })
                    {
                        // A ratio of 0.5 or more lands at or above Nyquist; for example, 3.0 at
                        // 48000 is 144000 Hz. The frequency limit must still produce a non-null,
                        // stable design.
                        const auto f = (float) (ratio * rate);
                        const auto designed = BandDesign::makeBandCoefficients (type, f, q, gain, rate);
                        ASSERT_NE (designed, nullptr);
                        EXPECT_TRUE (isStable (rawOf (*designed)))
                            << "type " << type << " at " << f << " Hz, rate " << rate << ", Q " << q << ", gain " << gain;
                    }
}

// Far below the sample rate the poles sit closer to z = 1 than one rounding
// step of the coefficients. Every setting must still give a stable band that
// differs from its neighbour setting; a band without resonance boosts or
// cuts as it says, and a peak keeps 0 dB at 0 Hz. (How closely such bands can follow the design in
// single precision is measured on the presets' bands elsewhere.)
TEST (BandDesign, LowBandsAtHighRatesStayStableAndTakeEffect)
{
    int designs = 0;

    for (double rate : { 352800.0, 384000.0, 705600.0, 768000.0 })
        for (int type : { 0, 1, 2 })
            for (float f : { 20.0f, 28.0f, 45.0f, 100.0f })
                for (float q : { 0.1f, 0.6f, 2.0f, 25.0f })
                {
                    // Starts all zeros, so the first gain of each run is compared with an empty
                    // design.
                    std::array<float, 5> previous {};

                    for (float gain : { -24.0f, -6.0f, -1.0f, -0.1f, 0.1f, 1.0f, 6.0f, 24.0f })
                    {
                        const auto what = "type " + std::to_string (type) + ", " + std::to_string (f) + " Hz, Q " + std::to_string (q)
                                        + ", " + std::to_string (gain) + " dB at " + std::to_string (rate);
                        const auto designed = BandDesign::designBand (type, f, q, gain, rate);
                        ASSERT_TRUE (designed.has_value()) << what;
                        const auto& c = *designed;
                        ASSERT_TRUE (isStable (c)) << what;
                        // Neighbouring gains such as -0.1 and 0.1 dB must not round to the same
                        // single-precision coefficients, or that setting change would have no
                        // effect.
                        EXPECT_NE (c, previous) << what;
                        previous = c;

                        // The reference biquad is rebuilt with a0 = 1 from the rounded values, so
                        // only single-precision rounding separates it from the exact design.
                        const BiquadReference::Biquad rounded { c[0], c[1], c[2], 1.0, c[3], c[4] };

                        // Where a band without resonance has its full effect.
                        const auto full = type == 2 ? (double) f : type == 0 ? 0.0 : rate * 0.25;
                        const auto level = BiquadReference::magnitudeDb (rounded, full, rate);

                        // This check is limited to gains of at least 1 dB and Q up to 1, where
                        // there is no resonant overshoot. A positive product means the level moves
                        // the same way as the gain.
                        if (std::abs (gain) >= 1.0f && q <= 1.0f)
                            EXPECT_GT (level * gain, 0.0) << what << ": " << level << " dB";

                        // A peak must leave 0 Hz within 0.01 dB of unity.
                        if (type == 2)
                            EXPECT_NEAR (BiquadReference::magnitudeDb (rounded, 0.0, rate), 0.0, 0.01) << what;

                        ++designs;
                    }
                }

    // The total is 4 rates × 3 types × 4 frequencies × 4 Qs × 8 gains = 1536 designs, which
    // confirms that no loop exited early.
    EXPECT_EQ (designs, 4 * 3 * 4 * 4 * 8);
}

TEST (BandDesign, DegenerateQStillGivesAStableBand)
{
    for (int type : { 0, 1, 2 })
        for (float gain : { -24.0f, 24.0f })
        {
            // A Q of 1e-38 is close to the smallest normal float, yet every coefficient must stay
            // finite and the band stable.
            const auto designed = BandDesign::designBand (type, 1000.0f, 1e-38f, gain, 48000.0);
            ASSERT_TRUE (designed.has_value());
            EXPECT_TRUE (isStable (*designed)) << type << " " << gain;

            for (auto v : *designed)
                EXPECT_TRUE (std::isfinite (v));
        }
}

TEST (BandDesign, ObjectAndArrayDesignsAreTheSame)
{
    for (int type : { 0, 1, 2, 3 })
    {
        const auto designed = BandDesign::designBand (type, 350.0f, 1.3f, -4.2f, 96000.0);
        const auto object = BandDesign::makeBandCoefficients (type, 350.0f, 1.3f, -4.2f, 96000.0);
        ASSERT_TRUE (designed.has_value());
        ASSERT_NE (object, nullptr);
        // For each of the four valid types, the object and the array designs must match value for
        // value.
        EXPECT_EQ (rawOf (*object), *designed);
    }

    // An invalid type fails in both forms: an empty optional and a null object.
    EXPECT_FALSE (BandDesign::designBand (5, 350.0f, 1.3f, -4.2f, 96000.0).has_value());
    EXPECT_EQ (BandDesign::makeBandCoefficients (5, 350.0f, 1.3f, -4.2f, 96000.0), nullptr);
}
