// What one redraw of the EQ graph costs on the message thread: the update
// that a parameter change (a handle or knob drag, host automation) triggers,
// which redesigns the changed band, evaluates both 1000-point curves and
// rebuilds the paths.
//
// The yardstick is the plain arithmetic of drawing both curves from scratch:
// every band's magnitude at every curve point, with the framework's filter
// designs (24 + 5 bands for the total curve, 24 for the preset curve). Read
// the updates as ratios to it.

#include "editor/EqGraphComponent.h"
#include "engine/EQProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
struct GraphOnProcessor
{
    GraphOnProcessor()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        graph.setBounds (0, 0, 1010, 266);
    }

    ~GraphOnProcessor() { graph.cancelPendingUpdate(); }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Orvane::EQProcessor processor;
    Orvane::EqGraphComponent graph { processor };
};

void runUpdates (benchmark::State& state, juce::RangedAudioParameter& parameter, GraphOnProcessor& g)
{
    int step = 0;

    for (auto _ : state)
    {
        parameter.setValueNotifyingHost ((float) (step++ % 100) / 100.0f);
        g.graph.handleAsyncUpdate();
        benchmark::DoNotOptimize (g.graph.getCurvePaths().data());
    }
}

/** A custom band's gain, as "Sub" automation or the Sub handle changes it. */
void graphUpdateAfterOneBandChange (benchmark::State& state)
{
    GraphOnProcessor g;
    runUpdates (state, *g.processor.apvts.getParameter ("Sub"), g);
}

/** A band of the preset equaliser, which every point of both curves
    multiplies in. */
void graphUpdateAfterOnePresetBandChange (benchmark::State& state)
{
    GraphOnProcessor g;
    auto* node = dynamic_cast<Orvane::NodeProcessor*> (g.processor.presetEqNode->getProcessor());
    runUpdates (state, *node->apvts.getParameter ("gain_10"), g);
}

/** The yardstick: both curves evaluated band by band from scratch. */
void yardstickBothCurvesFromScratch (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    std::vector<juce::dsp::IIR::Coefficients<float>::Ptr> bands;

    for (int b = 0; b < 29; ++b)
        bands.push_back (juce::dsp::IIR::Coefficients<float>::makePeakFilter (sampleRate, 30.0f * std::pow (1.25f, (float) b), 1.0f, 1.5f));

    std::vector<float> total (1000), preset (1000);

    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
        {
            const auto hz = (double) std::pow (10.0f, (float) i * 0.0030030030f + 1.30103f);
            float p = 1.0f, t = 1.0f;

            for (int b = 0; b < 24; ++b)
                p *= (float) bands[(size_t) b]->getMagnitudeForFrequency (hz, sampleRate);

            for (int b = 0; b < 29; ++b)
                t *= (float) bands[(size_t) b]->getMagnitudeForFrequency (hz, sampleRate);

            preset[(size_t) i] = p;
            total[(size_t) i] = t;
        }

        benchmark::DoNotOptimize (total.data());
        benchmark::DoNotOptimize (preset.data());
    }
}
} // namespace

BENCHMARK (yardstickBothCurvesFromScratch)->Unit (benchmark::kMicrosecond);
BENCHMARK (graphUpdateAfterOneBandChange)->Unit (benchmark::kMicrosecond);
BENCHMARK (graphUpdateAfterOnePresetBandChange)->Unit (benchmark::kMicrosecond);
