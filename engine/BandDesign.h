#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <optional>

namespace Orvane
{
/** The arithmetic of one equaliser band, shared by the equaliser node (which
    installs the result in its filters) and the editor's EQ graph (which draws
    it). Pure functions; any thread may call them. */
namespace BandDesign
{
    /** Band types, as the index of the band's "type" choice parameter. */
    enum BandType
    {
        lowShelf = 0,
        highShelf = 1,
        peak = 2,
        disabled = 3
    };

    /** Normalised single-precision biquad coefficients {b0, b1, b2, a1, a2}. */
    using Design = std::array<float, 5>;

    /** Largest fraction of the sample rate at which a band is designed. A
        biquad designed at or above half the sample rate has its poles on or
        outside the unit circle. At 40 kHz and above this never limits the
        parameters' 20 kHz maximum. */
    constexpr double maxDesignFrequencyRatio = 0.499;

    /** Largest band boost or cut, in dB, whatever value arrives. */
    constexpr float maxBandGainDb = 24.0f;

    /** True for a sample rate that a design may use: finite and above 0. */
    bool isUsableSampleRate (double sampleRate) noexcept;

    /** The frequency at which a band set to frequencyHz is designed at this
        sample rate: unchanged below maxDesignFrequencyRatio x sampleRate,
        limited to it from there on. The node and the EQ graph both call this,
        so the curve drawn is the curve heard. */
    float limitDesignFrequency (float frequencyHz, double sampleRate) noexcept;

    /** The linear gain factor of a band gain in dB: the gain limited to
        +-maxBandGainDb, then 10^(0.05 x gain) in single precision. The gain
        must be finite. */
    float bandGainFactor (float gainDb) noexcept;

    /** Rounds a normalised double-precision biquad {b0, b1, b2, a1, a2} whose
        poles lie inside the unit circle to single precision, so that the
        rounded filter is stable too and keeps the response of the original
        as closely as single precision allows.

        Plain rounding fails for bands far below the sample rate: the
        distance of the poles from z = 1, which sets the band's frequency
        and its gain towards 0 Hz, is then smaller than one rounding step of
        the coefficients, so the rounded poles wander or leave the unit
        circle. Here the denominator keeps the smaller of its distances to
        z = 1 and z = -1 as well as it can be represented, is pulled just
        inside the unit circle where rounding would leave it outside, and
        the numerator is then fitted to the rounded denominator so that the
        gains at 0 Hz and at half the sample rate stay those of the design.
        For a band so far below the sample rate that this still leaves an
        audible error, the nearby single-precision sets are compared by their
        levels around bandOmega (the band's frequency in radians per sample)
        and the closest one is taken. */
    Design roundToStableSinglePrecision (const std::array<double, 5>& normalised, double bandOmega) noexcept;

    /** Designs the coefficients of one band in double precision, with the
        audio-EQ-cookbook formulas that the framework's filter factories use,
        and rounds them once to a stable single-precision set.

        Returns nothing for values that cannot describe a band: a type
        outside 0..3, a non-finite frequency, a Q that is not a finite number
        above 0, a non-finite gain or an unusable sample rate. A disabled
        band (type 3) is the identity whatever its other values. Every other
        setting gives a stable design at any sample rate.

        Touches no heap and takes no lock: safe on the audio thread. */
    std::optional<Design> designBand (int type, float frequencyHz, float q, float gainDb, double sampleRate) noexcept;

    /** designBand as a coefficient object for code that evaluates responses
        (the EQ graph); null where designBand returns nothing. Allocates, so
        it must never run on the audio thread. */
    juce::dsp::IIR::Coefficients<float>::Ptr makeBandCoefficients (int type, float frequencyHz, float q, float gainDb, double sampleRate);
} // namespace BandDesign
} // namespace Orvane
