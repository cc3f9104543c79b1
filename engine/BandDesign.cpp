#include "BandDesign.h"

#include <cmath>

namespace Orvane
{
namespace BandDesign
{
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

    juce::dsp::IIR::Coefficients<float>::Ptr makeBandCoefficients (int type, float frequencyHz, float q, float gainDb, double sampleRate)
    {
        using Coefficients = juce::dsp::IIR::Coefficients<float>;

        if (type == disabled)
            return new Coefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);

        if (type != lowShelf && type != highShelf && type != peak)
            return nullptr;

        // NaN passes every comparison-based limit, and a Q of 0 or below
        // divides by zero or mirrors the poles outside the unit circle, so
        // such values keep the band's previous design instead.
        if (! isUsableSampleRate (sampleRate) || ! std::isfinite (frequencyHz)
            || ! std::isfinite (q) || q <= 0.0f || ! std::isfinite (gainDb))
            return nullptr;

        const auto frequency = limitDesignFrequency (frequencyHz, sampleRate);
        const auto gainFactor = bandGainFactor (gainDb);

        Coefficients::Ptr designed;

        switch (type)
        {
            case lowShelf:  designed = Coefficients::makeLowShelf (sampleRate, frequency, q, gainFactor); break;
            case highShelf: designed = Coefficients::makeHighShelf (sampleRate, frequency, q, gainFactor); break;
            default:        designed = Coefficients::makePeakFilter (sampleRate, frequency, q, gainFactor); break;
        }

        // A tiny positive Q can still overflow the design.
        for (auto c : designed->coefficients)
            if (! std::isfinite (c))
                return nullptr;

        return designed;
    }
} // namespace BandDesign
} // namespace Orvane
