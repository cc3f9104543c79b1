#pragma once

#include <juce_dsp/juce_dsp.h>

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

    /** Largest fraction of the sample rate at which a band is designed. A
        biquad designed at or above half the sample rate has its poles on or
        outside the unit circle; just below it the filter stays stable in
        single precision. At 40 kHz and above this never limits the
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

    /** Designs the coefficients of one band, or returns null when there is
        nothing to install: a type outside 0..3, a non-finite frequency, a Q
        that is not a finite number above 0, a non-finite gain, an unusable
        sample rate, or a design that came out non-finite. A disabled band
        (type 3) is the identity whatever its other values.

        Allocates, so it must never run on the audio thread. */
    juce::dsp::IIR::Coefficients<float>::Ptr makeBandCoefficients (int type, float frequencyHz, float q, float gainDb, double sampleRate);
} // namespace BandDesign
} // namespace Orvane
