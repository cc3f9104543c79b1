// What one redraw of the EQ graph costs on the message thread: the update
// that a parameter change (a handle or knob drag, host automation) triggers,
// which redesigns the changed band, evaluates both 1000-point curves and
// rebuilds the paths.

#include "editor/EqGraphComponent.h"
#include "engine/EQProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void graphUpdateAfterOneBandChange (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    Orvane::EQProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    Orvane::EqGraphComponent graph (processor);
    graph.setBounds (0, 0, 1010, 266);

    auto* sub = processor.apvts.getParameter ("Sub");
    int step = 0;

    for (auto _ : state)
    {
        sub->setValueNotifyingHost ((float) (step++ % 100) / 100.0f);
        graph.handleAsyncUpdate();
        benchmark::DoNotOptimize (graph.getCurvePaths().data());
    }

    graph.cancelPendingUpdate();
}
} // namespace

BENCHMARK (graphUpdateAfterOneBandChange)->Unit (benchmark::kMillisecond);
