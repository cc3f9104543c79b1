#include "BandDesign.h"

#include <cmath>
#include <limits>

namespace Orvane
{
namespace BandDesign
{
    namespace
    {
        bool allFinite (const std::array<double, 5>& values) noexcept
        {
            for (auto v : values)
                if (! std::isfinite (v))
                    return false;

            return true;
        }

        /** The float nearest to value that lies strictly inside (-limit, limit);
            limit must be above 0. */
        float strictlyWithin (double value, double limit) noexcept
        {
            auto rounded = (float) juce::jlimit (-limit, limit, value);

            while ((double) rounded >= limit)
                rounded = std::nextafter (rounded, -std::numeric_limits<float>::infinity());

            while ((double) rounded <= -limit)
                rounded = std::nextafter (rounded, std::numeric_limits<float>::infinity());

            return rounded;
        }

        /** a2 rounded into the open interval (-1, 1). */
        float roundPoleRadiusTerm (double a2) noexcept
        {
            return strictlyWithin (a2, 1.0);
        }
    } // namespace

    namespace
    {
        /** The framework's own single-precision design, normalised as its
            coefficient objects normalise it; nothing when it is not finite
            and strictly stable. */
        std::optional<Design> singlePrecisionDesign (int type, float frequency, float q, float gainFactor, double sampleRate) noexcept
        {
            using Factory = juce::dsp::IIR::ArrayCoefficients<float>;
            std::array<float, 6> raw {};

            switch (type)
            {
                case lowShelf:  raw = Factory::makeLowShelf (sampleRate, frequency, q, gainFactor); break;
                case highShelf: raw = Factory::makeHighShelf (sampleRate, frequency, q, gainFactor); break;
                default:        raw = Factory::makePeakFilter (sampleRate, frequency, q, gainFactor); break;
            }

            const auto a0Inverse = raw[3] != 0.0f ? 1.0f / raw[3] : 0.0f;
            const Design design { raw[0] * a0Inverse, raw[1] * a0Inverse, raw[2] * a0Inverse, raw[4] * a0Inverse, raw[5] * a0Inverse };

            for (auto v : design)
                if (! std::isfinite (v))
                    return std::nullopt;

            const double a1 = design[3], a2 = design[4];

            if (! (std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2))
                return std::nullopt;

            return design;
        }
    } // namespace

    bool isUsableSampleRate (double sampleRate) noexcept
    {
        return std::isfinite (sampleRate) && sampleRate > 0.0;
    }

    float limitDesignFrequency (float frequencyHz, double sampleRate) noexcept
    {
        if (! isUsableSampleRate (sampleRate))
            return frequencyHz;

        const auto limit = static_cast<float> (sampleRate * maxDesignFrequencyRatio);
        return frequencyHz > limit ? limit : frequencyHz;
    }

    float bandGainFactor (float gainDb) noexcept
    {
        const auto limited = juce::jlimit (-maxBandGainDb, maxBandGainDb, gainDb);
        return std::pow (10.0f, 0.05f * limited);
    }

    namespace
    {
        /** Squared magnitude of a normalised biquad at the angular frequency
            whose cosine and double-angle cosine are given. */
        template <typename Coefficients>
        double squaredMagnitude (const Coefficients& c, double cosW, double sinW, double cos2W, double sin2W) noexcept
        {
            const double nr = (double) c[0] + (double) c[1] * cosW + (double) c[2] * cos2W;
            const double ni = -((double) c[1] * sinW + (double) c[2] * sin2W);
            const double dr = 1.0 + (double) c[3] * cosW + (double) c[4] * cos2W;
            const double di = -((double) c[3] * sinW + (double) c[4] * sin2W);
            return (nr * nr + ni * ni) / (dr * dr + di * di);
        }

        struct Probe
        {
            double cosW, sinW, cos2W, sin2W;

            explicit Probe (double w) noexcept
                : cosW (std::cos (w)), sinW (std::sin (w)), cos2W (std::cos (2.0 * w)), sin2W (std::sin (2.0 * w)) {}
        };

        /** A numerator fitted to a rounded denominator: b0 and b1 at their
            nearest value or one step either side, b2 bringing the numerator at
            the near end of the band (z = 1 or z = -1) as close to its target
            as the rounding steps of all three allow. */
        Design fitNumerator (const std::array<double, 5>& designed, double atDc, double atNyquist, bool dcIsNear, float a1f, float a2f) noexcept
        {
            const auto [b0, b1, b2, a1, a2] = designed;
            juce::ignoreUnused (a1, a2);

            const double roundedAtDc = 1.0 + (double) a1f + (double) a2f;
            const double roundedAtNyquist = 1.0 - (double) a1f + (double) a2f;

            // The gains at 0 Hz and at half the sample rate stay the design's.
            const double numeratorAtDc = (b0 + b1 + b2) / atDc * roundedAtDc;
            const double numeratorAtNyquist = (b0 - b1 + b2) / atNyquist * roundedAtNyquist;
            const double nearTarget = dcIsNear ? numeratorAtDc : numeratorAtNyquist;
            const double sign = dcIsNear ? 1.0 : -1.0;

            const auto b0Rounded = (float) b0;
            const auto b1Rounded = (float) (0.5 * (numeratorAtDc - numeratorAtNyquist));
            Design best { b0Rounded, b1Rounded, (float) b2, a1f, a2f };
            double bestError = std::numeric_limits<double>::infinity();

            for (const auto b0f : { b0Rounded, std::nextafter (b0Rounded, -1.0e30f), std::nextafter (b0Rounded, 1.0e30f) })
            {
                for (const auto b1f : { b1Rounded, std::nextafter (b1Rounded, -1.0e30f), std::nextafter (b1Rounded, 1.0e30f) })
                {
                    const auto b2f = (float) (nearTarget - (double) b0f - sign * (double) b1f);
                    const double error = std::abs ((double) b0f + sign * (double) b1f + (double) b2f - nearTarget);

                    if (std::isfinite (b2f) && error < bestError)
                    {
                        bestError = error;
                        best = { b0f, b1f, b2f, a1f, a2f };
                    }
                }
            }

            return best;
        }

        // Below this distance of the poles from z = 1 (about 64 rounding
        // steps of a2), rounding moves a band's frequency or its gain towards
        // 0 Hz audibly, and the nearby single-precision designs are compared
        // by their responses.
        constexpr double searchBelowDistance = 64.0 / (1 << 24);
        constexpr double plainRoundingAboveDistance = 16384.0 / (1 << 24);
    } // namespace

    Design roundToStableSinglePrecision (const std::array<double, 5>& normalised, double bandOmega) noexcept
    {
        const auto [b0, b1, b2, a1, a2] = normalised;

        // The denominator at z = 1 and z = -1: both are above 0 exactly when
        // the poles lie inside the unit circle (together with |a2| < 1).
        const double atDc = 1.0 + a1 + a2;
        const double atNyquist = 1.0 - a1 + a2;

        if (! (atDc > 0.0 && atNyquist > 0.0 && std::abs (a2) < 1.0))
        {
            // Not a stable design to begin with: only make sure the rounded
            // filter is.
            const auto a2f = roundPoleRadiusTerm (a2);
            return { (float) b0, (float) b1, (float) b2, strictlyWithin (a1, 1.0 + (double) a2f), a2f };
        }

        const bool dcIsNear = atDc <= atNyquist;

        // Poles well away from z = 1 and z = -1 (more than 2^14 rounding
        // steps of a2): plain rounding changes the response by less than
        // 0.001 dB, and the band is stable.
        if (juce::jmin (atDc, atNyquist) > plainRoundingAboveDistance)
            return { (float) b0, (float) b1, (float) b2, (float) a1, roundPoleRadiusTerm (a2) };

        // Of the two distances, the smaller one is the one rounding can
        // spoil; a1 is chosen to keep it, the larger one barely moves. As a1
        // has the coarser rounding step, a2 may move by one step to bring the
        // kept distance nearer.
        const double nearDistance = dcIsNear ? atDc : atNyquist;
        const auto roundedA2 = roundPoleRadiusTerm (a2);
        const float a2Candidates[] = { roundedA2, std::nextafter (roundedA2, -2.0f), std::nextafter (roundedA2, 2.0f) };

        auto a1For = [&] (float candidateA2)
        {
            const double wanted = dcIsNear ? atDc - 1.0 - (double) candidateA2 : 1.0 + (double) candidateA2 - atNyquist;
            return strictlyWithin (wanted, 1.0 + (double) candidateA2);
        };

        auto distanceOf = [&] (float candidateA1, float candidateA2)
        {
            // Exact in double: sums of two floats and 1.
            return dcIsNear ? 1.0 + (double) candidateA1 + (double) candidateA2 : 1.0 - (double) candidateA1 + (double) candidateA2;
        };

        float a1f = 0.0f, a2f = 0.0f;
        double bestError = std::numeric_limits<double>::infinity();

        for (const auto candidateA2 : a2Candidates)
        {
            if (! (std::abs (candidateA2) < 1.0f))
                continue;

            const auto candidateA1 = a1For (candidateA2);
            const double error = std::abs (distanceOf (candidateA1, candidateA2) - nearDistance);

            if (error < bestError)
            {
                bestError = error;
                a1f = candidateA1;
                a2f = candidateA2;
            }
        }

        auto best = fitNumerator (normalised, atDc, atNyquist, dcIsNear, a1f, a2f);

        if (! (dcIsNear && atDc < searchBelowDistance && std::isfinite (bandOmega) && bandOmega > 0.0))
            return best;

        // A band this far below the sample rate: the nearest rounding of its
        // distance from z = 1 may leave too few steps for the numerator to
        // keep the band's gain, or move its frequency. Nearby denominators,
        // the poles never closer to z = 1 than one step, are compared by
        // their largest level error at 0 Hz, half, once and twice the band's
        // frequency, and the closest wins.
        const Probe probes[] = { Probe (0.0), Probe (0.5 * bandOmega), Probe (bandOmega), Probe (juce::jmin (2.0 * bandOmega, 3.0)) };
        double wanted[4] {};

        for (size_t i = 0; i < 4; ++i)
            wanted[i] = squaredMagnitude (normalised, probes[i].cosW, probes[i].sinW, probes[i].cos2W, probes[i].sin2W);

        auto levelError = [&] (const Design& candidate)
        {
            double worst = 0.0;

            for (size_t i = 0; i < 4; ++i)
            {
                const auto ratio = squaredMagnitude (candidate, probes[i].cosW, probes[i].sinW, probes[i].cos2W, probes[i].sin2W) / wanted[i];

                if (! (ratio > 0.0) || ! std::isfinite (ratio))
                    return std::numeric_limits<double>::infinity();

                worst = juce::jmax (worst, std::abs (std::log (ratio)));
            }

            return worst;
        };

        double bestLevelError = levelError (best);

        for (const auto candidateA2 : a2Candidates)
        {
            if (! (std::abs (candidateA2) < 1.0f))
                continue;

            auto candidateA1 = a1For (candidateA2);

            for (int step = 0; step < 8; ++step, candidateA1 = std::nextafter (candidateA1, 2.0f))
            {
                const auto distance = distanceOf (candidateA1, candidateA2);

                if (! (distance > 0.0 && (double) candidateA1 < 1.0 + (double) candidateA2))
                    continue;

                const auto candidate = fitNumerator (normalised, atDc, atNyquist, dcIsNear, candidateA1, candidateA2);
                const auto error = levelError (candidate);

                if (error < bestLevelError)
                {
                    bestLevelError = error;
                    best = candidate;
                }
            }
        }

        return best;
    }

    std::optional<Design> designBand (int type, float frequencyHz, float q, float gainDb, double sampleRate) noexcept
    {
        if (type == disabled)
            return Design { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };

        if (type != lowShelf && type != highShelf && type != peak)
            return std::nullopt;

        // NaN passes every comparison-based limit, and a Q of 0 or below
        // divides by zero or mirrors the poles outside the unit circle, so
        // such values keep the band's previous design instead.
        if (! isUsableSampleRate (sampleRate) || ! std::isfinite (frequencyHz)
            || ! std::isfinite (q) || q <= 0.0f || ! std::isfinite (gainDb))
            return std::nullopt;

        using Factory = juce::dsp::IIR::ArrayCoefficients<double>;

        const auto frequency = (double) limitDesignFrequency (frequencyHz, sampleRate);
        const auto limitedGain = (double) juce::jlimit (-maxBandGainDb, maxBandGainDb, gainDb);
        const auto gainFactor = std::pow (10.0, 0.05 * limitedGain);

        std::array<double, 6> raw {};

        switch (type)
        {
            case lowShelf:  raw = Factory::makeLowShelf (sampleRate, frequency, (double) q, gainFactor); break;
            case highShelf: raw = Factory::makeHighShelf (sampleRate, frequency, (double) q, gainFactor); break;
            default:        raw = Factory::makePeakFilter (sampleRate, frequency, (double) q, gainFactor); break;
        }

        const auto a0 = raw[3];
        const std::array<double, 5> normalised { raw[0] / a0, raw[1] / a0, raw[2] / a0, raw[4] / a0, raw[5] / a0 };

        if (! allFinite (normalised))
            return std::nullopt;

        // A band whose poles lie nearer z = -1 than z = 1 (only where the
        // rate is low enough for the top frequencies to come close to half of
        // it) loses nothing audible to single precision, and the framework's
        // single-precision design of it rings down most cleanly in
        // single-precision filters: it is kept whenever it is stable.
        if (1.0 - normalised[3] + normalised[4] < 1.0 + normalised[3] + normalised[4])
            if (const auto single = singlePrecisionDesign (type, (float) frequency, q, bandGainFactor (gainDb), sampleRate))
                return single;

        return roundToStableSinglePrecision (normalised, 2.0 * juce::MathConstants<double>::pi * juce::jmax (frequency, 2.0) / sampleRate);
    }

    juce::dsp::IIR::Coefficients<float>::Ptr makeBandCoefficients (int type, float frequencyHz, float q, float gainDb, double sampleRate)
    {
        if (const auto designed = designBand (type, frequencyHz, q, gainDb, sampleRate))
        {
            const auto& c = *designed;
            return new juce::dsp::IIR::Coefficients<float> (c[0], c[1], c[2], 1.0f, c[3], c[4]);
        }

        return nullptr;
    }
} // namespace BandDesign
} // namespace Orvane
