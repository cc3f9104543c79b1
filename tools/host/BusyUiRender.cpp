#include "BusyUiRender.h"

#include "PluginSession.h"
#include "SignalTools.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

namespace TonveilHost
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr int blockCount = 100;
constexpr juce::int64 noiseSeed = 0x70e1b0a7;
constexpr float noiseAmplitude = 0.25f; // -12 dBFS peak

/** A host gives the settings time to reach the plug-in's message thread
    before it starts a render. */
constexpr int settingsSettleMs = 300;

/** Long enough for any render of this size that is still making progress;
    the plug-in itself waits at most thirty seconds for its preparation. */
constexpr double renderLimitSeconds = 120.0;

/** A block that takes longer than this is reported as one that waited. */
constexpr double waitingBlockSeconds = 0.1;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** White noise, a new value on every channel and frame: no input block is
    silent, so a silent output block is the plug-in's own doing. */
juce::AudioBuffer<float> makeNoise (int channels, int length)
{
    juce::Random random (noiseSeed);
    juce::AudioBuffer<float> noise (channels, length);

    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < channels; ++ch)
            noise.setSample (ch, i, noiseAmplitude * (2.0f * random.nextFloat() - 1.0f));

    return noise;
}

bool isSilent (const juce::AudioBuffer<float>& block)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const auto* samples = block.getReadPointer (ch);
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (samples[i] != 0.0f)
                return false;
    }
    return true;
}

/** What one render gave and how long its steps took. A block's time and
    its silence are kept apart: a block may wait for the plug-in's
    preparation and then sound, or come back at once, silent. */
struct Render
{
    juce::AudioBuffer<float> output;
    double prepareSeconds = 0.0;
    std::vector<double> blockSeconds;
    std::vector<bool> silent;
    double releaseSeconds = 0.0;

    int silentBlocks() const { return (int) std::count (silent.begin(), silent.end(), true); }

    int waitingBlocks() const
    {
        return (int) std::count_if (blockSeconds.begin(), blockSeconds.end(), [] (double s) { return s > waitingBlockSeconds; });
    }

    double slowestLaterBlock() const
    {
        double slowest = 0.0;
        for (size_t i = 1; i < blockSeconds.size(); ++i)
            slowest = std::max (slowest, blockSeconds[i]);
        return slowest;
    }
};

/** Runs on the render thread, as a host's offline bounce does: the host's
    calls, in its order, and nothing else. */
void renderOffline (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
             Render& result)
{
    const auto channels = input.getNumChannels();
    const auto length = input.getNumSamples();
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    result.output.setSize (channels, length);

    plugin.setNonRealtime (true);

    auto start = Clock::now();
    plugin.prepareToPlay (sampleRate, blockSize);
    result.prepareSeconds = secondsSince (start);

    for (int first = 0; first < length; first += blockSize)
    {
        const auto count = juce::jmin (blockSize, length - first);
        block.setSize (channels, count, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, input, ch, first, count);
        midi.clear();

        start = Clock::now();
        plugin.processBlock (block, midi);
        result.blockSeconds.push_back (secondsSince (start));
        result.silent.push_back (isSilent (block));

        for (int ch = 0; ch < channels; ++ch)
            result.output.copyFrom (ch, first, block, ch, 0, count);
    }

    start = Clock::now();
    plugin.releaseResources();
    result.releaseSeconds = secondsSince (start);
}

/** Keeps the CPU working without dispatching, as a main thread does that
    loads a session or draws for a long time. */
void computeWithoutDispatching (double seconds)
{
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    volatile double sink = 0.0;

    while (Clock::now() < end)
        for (int i = 1; i < 1000; ++i)
            sink = sink + std::sqrt ((double) i);
}

struct Setup
{
    int exitCode = 0;
    juce::String error;
};

/** One whole run with fresh instances: the editor of one, the render of
    the other beside a main thread that is busy for busySeconds (none: it
    dispatches all along). */
Setup runOnce (const HostOptions& options, juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description,
               const juce::StringArray& settings, const juce::AudioBuffer<float>& input, double sampleRate,
               double busySeconds, const juce::String& heading, Render& result)
{
    Setup setup;
    const auto channels = input.getNumChannels();
    auto* messageManager = juce::MessageManager::getInstance();

    // The framework's LV2 hosting embeds the plug-in's view in a window of
    // its own and crashes when it cannot make one.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return { 3, "no X display: this check opens an editor (run it under xvfb-run -a)" };

    PluginSession viewed (formats);
    if (! viewed.create (description, sampleRate, options.blockSize, channels, setup.error, PluginSession::Preparing::later))
        return { 3, setup.error };

    const auto bounds = viewed.showEditor();
    if (bounds.isEmpty())
        return { 3, "the plug-in opened no editor; this check needs an X display (run it under xvfb-run -a)" };

    std::cout << "editor  " << bounds.getWidth() << " x " << bounds.getHeight() << ", of another instance, open on the main thread"
              << std::endl;

    PluginSession rendered (formats);
    if (! rendered.create (description, sampleRate, options.blockSize, channels, setup.error, PluginSession::Preparing::later))
        return { 3, setup.error };

    for (const auto& setting : settings)
        if (! rendered.applySetting (setting, setup.error))
            return { 2, setup.error };

    messageManager->runDispatchLoopUntil (settingsSettleMs);
    std::cout << heading << std::endl;

    std::atomic<bool> finished { false };
    std::thread renderer ([&]
    {
        renderOffline (rendered.instance(), input, sampleRate, options.blockSize, result);
        finished = true;
    });

    const auto start = Clock::now();

    if (busySeconds > 0.0)
        computeWithoutDispatching (busySeconds);

    while (! finished)
    {
        messageManager->runDispatchLoopUntil (10);

        if (! finished && secondsSince (start) > renderLimitSeconds)
        {
            // The render thread cannot be joined or abandoned safely.
            std::cerr << "tonveil_host: error: the render did not finish within " << renderLimitSeconds << " s" << std::endl;
            std::_Exit (5);
        }
    }

    renderer.join();

    // What the plug-in handed to its message thread during the render is
    // done before its instances go, as in a host that keeps running.
    messageManager->runDispatchLoopUntil (settingsSettleMs);
    return setup;
}

void printRender (const Render& r)
{
    std::cout << "render  prepareToPlay took " << juce::String (r.prepareSeconds, 3) << " s; the first block waited "
              << juce::String (r.blockSeconds.empty() ? 0.0 : r.blockSeconds.front(), 3) << " s, the slowest later one "
              << juce::String (r.slowestLaterBlock(), 3) << " s; " << r.waitingBlocks() << " of "
              << r.blockSeconds.size() << " blocks took over " << waitingBlockSeconds << " s, "
              << r.silentBlocks() << " came out silent";

    for (size_t i = 0; i < r.silent.size(); ++i)
        if (r.silent[i])
        {
            std::cout << " (the first of them block " << i << ")";
            break;
        }

    std::cout << "; releaseResources took " << juce::String (r.releaseSeconds, 3) << " s" << std::endl;
}

struct Difference
{
    int firstFrame = -1, lastFrame = -1, frames = 0;
    float largest = 0.0f;
};

Difference compare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    Difference difference;
    const auto channels = juce::jmin (a.getNumChannels(), b.getNumChannels());
    const auto length = juce::jmin (a.getNumSamples(), b.getNumSamples());

    for (int i = 0; i < length; ++i)
    {
        bool differs = false;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto x = a.getSample (ch, i), y = b.getSample (ch, i);
            if (x != y)
            {
                differs = true;
                difference.largest = juce::jmax (difference.largest, std::abs (x - y));
            }
        }

        if (differs)
        {
            if (difference.firstFrame < 0)
                difference.firstFrame = i;
            difference.lastFrame = i;
            ++difference.frames;
        }
    }

    return difference;
}
} // namespace

int renderOfflineWhileUiBusy (const HostOptions& options, juce::AudioPluginFormatManager& formats,
                              const juce::PluginDescription& description)
{
    const auto sampleRate = options.sampleRate > 0.0 ? options.sampleRate : 48000.0;
    const auto channels = options.channels != 0 ? options.channels : 2;
    const auto settings = options.settings.isEmpty() ? juce::StringArray ("Speaker=R20", "Sub=3") : options.settings;
    const auto input = makeNoise (channels, blockCount * options.blockSize);

    std::cout << "plug-in " << description.name << " (" << options.format << ", " << options.plugin.getFullPathName() << ")\n"
              << "layout  " << (channels == 1 ? "mono" : "stereo") << ", " << sampleRate << " Hz, " << blockCount
              << " blocks of " << options.blockSize << " frames of white noise (seed 0x"
              << juce::String::toHexString (noiseSeed) << "), rendered offline on a thread of its own" << std::endl;

    const auto fail = [] (int code, const juce::String& message)
    {
        std::cerr << "tonveil_host: error: " << message << std::endl;
        return code;
    };

    Render busyRender, freeRender;

    auto setup = runOnce (options, formats, description, settings, input, sampleRate, options.busyUiSeconds,
                          "busy    the main thread computes for " + juce::String (options.busyUiSeconds, 2)
                              + " s without dispatching as the render starts",
                          busyRender);
    if (setup.exitCode != 0)
        return fail (setup.exitCode, setup.error);
    printRender (busyRender);

    setup = runOnce (options, formats, description, settings, input, sampleRate, 0.0,
                     "free    the main thread keeps dispatching (fresh instances)", freeRender);
    if (setup.exitCode != 0)
        return fail (setup.exitCode, setup.error);
    printRender (freeRender);

    juce::String error;
    const auto freeFile = options.output.getSiblingFile (options.output.getFileNameWithoutExtension() + "-free"
                                                         + options.output.getFileExtension());
    if (! SignalTools::writeWav (options.output, busyRender.output, sampleRate, error)
        || ! SignalTools::writeWav (freeFile, freeRender.output, sampleRate, error))
        return fail (4, error);
    std::cout << "wrote   " << options.output.getFullPathName() << " (busy) and " << freeFile.getFileName() << " (free)" << std::endl;

    if (! SignalTools::allFinite (busyRender.output) || ! SignalTools::allFinite (freeRender.output))
        return fail (5, "a render has non-finite samples");

    const auto difference = compare (busyRender.output, freeRender.output);

    if (difference.frames == 0)
        std::cout << "compare the busy render is identical to the free one (" << input.getNumSamples() << " frames)" << std::endl;
    else
        std::cout << "compare the busy render differs from the free one in " << difference.frames << " of "
                  << input.getNumSamples() << " frames, frames " << difference.firstFrame << " to " << difference.lastFrame
                  << " (blocks " << difference.firstFrame / options.blockSize << " to " << difference.lastFrame / options.blockSize
                  << "), by up to " << difference.largest << std::endl;

    juce::StringArray problems;
    if (busyRender.silentBlocks() > 0)
        problems.add (juce::String (busyRender.silentBlocks()) + " silent blocks in the busy render");
    if (freeRender.silentBlocks() > 0)
        problems.add (juce::String (freeRender.silentBlocks()) + " silent blocks in the free render");
    if (difference.frames > 0)
        problems.add ("the renders differ");

    if (! problems.isEmpty())
        return fail (5, "an offline render beside a busy main thread: " + problems.joinIntoString ("; "));

    return 0;
}
} // namespace TonveilHost
