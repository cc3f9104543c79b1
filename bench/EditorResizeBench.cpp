// What the editor costs on the message thread when the user drags its corner
// and when the host opens it.
//
// A resize step is what one step of a corner drag does: a new size for the
// editor (layout, and whatever the images render for it), then one paint of
// the whole window, as the host repaints it straight after. The step
// alternates between two widths two pixels apart, so every iteration is a
// real change of size; the paint alone is measured too, as the part of a
// step that no layout work can save. Opening is building the editor at the
// default size plus its first paint.
//
// The yardstick renders one piece of the editor's artwork (the EQ graph's
// grid, the largest document) at a fixed size; dividing a figure by it gives
// a ratio that stays put when the shared machine is busy.

#include "editor/FinalPluginEditor.h"
#include "engine/EQProcessor.h"
#include "svgkit/SVGComponent.h"
#include "svgkit/SvgParseHolder.h"

#include "BinaryData.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double editorAspect = 1060.0 / 600.0;

int heightForWidth (int width)
{
    return (int) ((double) width / editorAspect);
}

std::unique_ptr<Orvane::EQProcessor> makeProcessor()
{
    auto processor = std::make_unique<Orvane::EQProcessor>();
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    return processor;
}

/** How many renders the images under a component have done so far. */
int countRenders (juce::Component& component)
{
    auto total = 0;

    if (auto* svg = dynamic_cast<Nemi::SVGComponent*> (&component))
        total += svg->getRenderCount();

    for (auto* child : component.getChildren())
        total += countRenders (*child);

    return total;
}

void paintWhole (juce::Component& component, juce::Image& canvas)
{
    juce::Graphics g (canvas);
    g.reduceClipRegion (component.getLocalBounds());
    component.paintEntireComponent (g, false);
}

void yardstickRenderGrid (benchmark::State& state)
{
    Nemi::SvgParseHolder holder;
    holder.parse (BinaryData::eqGraphGrid_svg, BinaryData::eqGraphGrid_svgSize);

    for (auto _ : state)
    {
        auto image = Nemi::renderSvgToImage (holder.document, { Nemi::fitWidth, 1010.0f },
                                             juce::Colour (0x00000000), { 0, 0, 1010, 266 });
        benchmark::DoNotOptimize (image.getPixelData());
    }
}

void editorResizeStep (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    auto processor = makeProcessor();
    Orvane::FinalPluginEditor editor (*processor);

    const auto width = (int) state.range (0);
    const int widths[] = { width, width + 2 };
    juce::Image canvas (juce::Image::ARGB, width + 2, heightForWidth (width + 2) + 1, true);
    int step = 0;

    editor.setSize (widths[1], heightForWidth (widths[1]));
    paintWhole (editor, canvas);
    const auto rendersBefore = countRenders (editor);

    for (auto _ : state)
    {
        const auto w = widths[step++ & 1];
        editor.setSize (w, heightForWidth (w));
        paintWhole (editor, canvas);
        benchmark::DoNotOptimize (canvas.getPixelData());
    }

    state.counters["renders"] = benchmark::Counter ((double) (countRenders (editor) - rendersBefore),
                                                    benchmark::Counter::kAvgIterations);
}

/** The paint alone at a fixed size: the part of a resize step that is not
    layout or rendering. */
void editorPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    auto processor = makeProcessor();
    Orvane::FinalPluginEditor editor (*processor);

    const auto width = (int) state.range (0);
    juce::Image canvas (juce::Image::ARGB, width, heightForWidth (width) + 1, true);
    editor.setSize (width, heightForWidth (width));
    paintWhole (editor, canvas);

    for (auto _ : state)
    {
        paintWhole (editor, canvas);
        benchmark::DoNotOptimize (canvas.getPixelData());
    }
}

void editorOpen (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    auto processor = makeProcessor();
    juce::Image canvas (juce::Image::ARGB, 742, 420, true);

    auto renders = 0;

    for (auto _ : state)
    {
        Orvane::FinalPluginEditor editor (*processor);
        paintWhole (editor, canvas);
        benchmark::DoNotOptimize (canvas.getPixelData());
        renders += countRenders (editor);
    }

    state.counters["renders"] = benchmark::Counter ((double) renders, benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK (yardstickRenderGrid)->Unit (benchmark::kMillisecond);
BENCHMARK (editorResizeStep)->Arg (1060)->Arg (2000)->Arg (3000)->Unit (benchmark::kMillisecond);
BENCHMARK (editorPaint)->Arg (1060)->Arg (2000)->Arg (3000)->Unit (benchmark::kMillisecond);
BENCHMARK (editorOpen)->Unit (benchmark::kMillisecond);
