#pragma once

// Shared set-up and independent references for the EQ graph tests: a
// prepared processor, the plot geometry and axis worked out from their
// definitions, and the response of the equalisers' band settings computed
// with plain double-precision cookbook biquads.

#include "editor/EqGraphComponent.h"
#include "engine/EQProcessorTestSupport.h"
#include "TestHelpers.h"

#include <cmath>
#include <memory>

namespace EqGraphTestSupport
{
/** The graph's size in the editor's design layout. */
constexpr int designWidth = 1010;
constexpr int designHeight = 266;

/** Plot geometry of a graph of w x h pixels, from its definition. */
struct PlotGeometry
{
    double w, h;

    double plotW() const { return 0.99 * w; }
    double x0() const { return (w - plotW()) * 0.5; }
    double plotH() const { return 0.78 * h; }
    double y0() const { return 0.055 * h; }
    double layerHeight() const { return std::round (0.888 * h); }
    double levelToY (double db) const { return y0() + plotH() - (db + 18.0) / 36.0 * plotH(); }
};

struct Anchor
{
    double hz, fraction;
};

/** The frequency axis as a table of anchors, written out independently of
    the graph's own. */
inline const std::vector<Anchor>& axisAnchors()
{
    static const std::vector<Anchor> anchors {
        { 20, 0.06 },    { 30, 0.115 },   { 40, 0.154 },   { 50, 0.184 },   { 60, 0.208 },   { 70, 0.228 },
        { 80, 0.247 },   { 90, 0.264 },   { 100, 0.278 },  { 200, 0.367 },  { 300, 0.42 },   { 400, 0.458 },
        { 500, 0.489 },  { 600, 0.516 },  { 700, 0.537 },  { 800, 0.5544 }, { 900, 0.568 },  { 1000, 0.582 },
        { 2000, 0.676 }, { 3000, 0.73 },  { 4000, 0.77 },  { 5000, 0.799 }, { 6000, 0.822 }, { 7000, 0.845 },
        { 8000, 0.86 },  { 9000, 0.875 }, { 10000, 0.89 }, { 20000, 0.982 },
    };
    return anchors;
}

/** Axis fraction in double precision, by log interpolation between anchors. */
inline double referenceAxisFraction (double hz)
{
    const auto& a = axisAnchors();

    if (hz <= a.front().hz)
        return a.front().fraction;

    if (hz >= a.back().hz)
        return a.back().fraction;

    for (size_t k = 0; k + 1 < a.size(); ++k)
        if (a[k].hz <= hz && hz <= a[k + 1].hz)
            return a[k].fraction + std::log10 (hz / a[k].hz) / std::log10 (a[k + 1].hz / a[k].hz) * (a[k + 1].fraction - a[k].fraction);

    return a.back().fraction;
}

/** Level in dB at hz of the bands a node holds now, read from its
    parameters and evaluated as double-precision cookbook biquads. */
template <int N>
double nodeResponseDb (Orvane::MultibandEQProcessor<N>& node, double hz, double sampleRate)
{
    double magnitude = 1.0;

    for (int b = 0; b < N; ++b)
    {
        const auto& p = node.getBandParameters (b);
        magnitude *= EQProcessorTestSupport::cookbookMagnitude (p.type->getIndex(), p.freq->get(), p.q->get(), p.gain->get(), hz, sampleRate);
    }

    return 20.0 * std::log10 (magnitude);
}

/** How far a band cascade with single-precision coefficients (what the
    nodes run) may stray from the double-precision design: coefficient
    rounding grows as (fs / 2 pi f)^2 towards low frequencies. */
inline double singlePrecisionToleranceDb (double hz, double sampleRate)
{
    const double ratio = sampleRate / (2.0 * juce::MathConstants<double>::pi * hz);
    return 0.01 + 2.0e-6 * ratio * ratio;
}

/** Level in dB at hz of the coefficients a node has installed for its
    audio, evaluated in double precision. */
template <int N>
double installedResponseDb (Orvane::MultibandEQProcessor<N>& node, double hz, double sampleRate)
{
    double db = 0.0;
    const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / sampleRate);

    for (int band = 0; band < N; ++band)
    {
        const auto c = node.getBandCoefficients (band);
        const auto h = ((double) c[0] + (double) c[1] * z1 + (double) c[2] * z1 * z1)
                     / (1.0 + (double) c[3] * z1 + (double) c[4] * z1 * z1);
        db += 20.0 * std::log10 (std::abs (h));
    }

    return db;
}

/** A processor prepared at 48 kHz, stereo, as a host would prepare it. */
inline std::unique_ptr<Orvane::EQProcessor> makeProcessor (double sampleRate = 48000.0)
{
    return EQProcessorTestSupport::makePrepared (2, sampleRate, 512);
}

inline Orvane::MultibandEQProcessor<24>& presetNode (Orvane::EQProcessor& processor)
{
    return *dynamic_cast<Orvane::MultibandEQProcessor<24>*> (processor.presetEqNode->getProcessor());
}

inline Orvane::MultibandEQProcessor<5>& customNode (Orvane::EQProcessor& processor)
{
    return *dynamic_cast<Orvane::MultibandEQProcessor<5>*> (processor.customEqNode->getProcessor());
}

/** Band parameter id written out: "gain", band 1 -> "gain_01". */
inline juce::String bandId (const char* base, int bandNumber)
{
    return juce::String (base) + "_" + juce::String (bandNumber).paddedLeft ('0', 2);
}

/** Sets a parameter of a node's own tree, in its own units. */
inline void setNodeValue (juce::AudioProcessor& node, const juce::String& id, float value)
{
    auto* parameter = dynamic_cast<Orvane::NodeProcessor&> (node).apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Runs the message loop until every update posted so far has run. */
inline void settle()
{
    std::atomic<bool> reached { false };
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    TestHelpers::waitFor ([&reached] { return reached.load(); });
}

/** Centre of handle i's dot in the graph's coordinates, through the
    handle's own transform. */
inline juce::Point<float> dotCentreInGraph (Orvane::EqGraphComponent& graph, int i)
{
    auto* handle = graph.getHandle (i);
    const juce::Point<float> local { (float) handle->getWidth() * 0.5f, (float) handle->getHeight() * handle->curveYNorm };
    return graph.getLocalPoint (handle, local);
}
} // namespace EqGraphTestSupport
