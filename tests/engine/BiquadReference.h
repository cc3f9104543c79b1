#pragma once

// Independent double-precision references for the equaliser tests: the
// audio-EQ-cookbook designs (the Q form of the shelves, as the framework's
// shelf makers use it) and the magnitude of a biquad at a frequency.

#include <array>
#include <cmath>
#include <complex>

namespace BiquadReference
{
struct Biquad
{
    double b0, b1, b2, a0, a1, a2;

    /** The design normalised by a0, in the order {b0, b1, b2, a1, a2}. */
    std::array<double, 5> normalised() const { return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 }; }
};

enum class Kind
{
    lowShelf = 0,
    highShelf = 1,
    peak = 2
};

inline Biquad cookbook (Kind kind, double frequency, double q, double gainDb, double sampleRate)
{
    const double pi = 3.14159265358979323846;
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * pi * frequency / sampleRate;
    const double cw = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * q);
    const double twoRootAAlpha = 2.0 * std::sqrt (A) * alpha;

    switch (kind)
    {
        case Kind::peak:
            return { 1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A };

        case Kind::lowShelf:
            return { A * ((A + 1.0) - (A - 1.0) * cw + twoRootAAlpha),
                     2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
                     A * ((A + 1.0) - (A - 1.0) * cw - twoRootAAlpha),
                     (A + 1.0) + (A - 1.0) * cw + twoRootAAlpha,
                     -2.0 * ((A - 1.0) + (A + 1.0) * cw),
                     (A + 1.0) + (A - 1.0) * cw - twoRootAAlpha };

        case Kind::highShelf:
        default:
            return { A * ((A + 1.0) + (A - 1.0) * cw + twoRootAAlpha),
                     -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
                     A * ((A + 1.0) + (A - 1.0) * cw - twoRootAAlpha),
                     (A + 1.0) - (A - 1.0) * cw + twoRootAAlpha,
                     2.0 * ((A - 1.0) - (A + 1.0) * cw),
                     (A + 1.0) - (A - 1.0) * cw - twoRootAAlpha };
    }
}

/** |H(e^jw)| in dB at the frequency. */
inline double magnitudeDb (const Biquad& bq, double frequency, double sampleRate)
{
    const double pi = 3.14159265358979323846;
    const auto z1 = std::polar (1.0, -2.0 * pi * frequency / sampleRate);
    const auto z2 = z1 * z1;
    const auto h = (bq.b0 + bq.b1 * z1 + bq.b2 * z2) / (bq.a0 + bq.a1 * z1 + bq.a2 * z2);
    return 20.0 * std::log10 (std::abs (h));
}

/** A plain transposed-direct-form-II biquad in double precision. */
struct Filter
{
    explicit Filter (const Biquad& bq) : c (bq.normalised()) {}

    double process (double x)
    {
        const double y = c[0] * x + s1;
        s1 = c[1] * x - c[3] * y + s2;
        s2 = c[2] * x - c[4] * y;
        return y;
    }

    std::array<double, 5> c;
    double s1 = 0.0, s2 = 0.0;
};
} // namespace BiquadReference
