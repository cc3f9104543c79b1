// Feeds arbitrary bytes to the processor's state reader, then processes a
// block: nothing may crash and the output must stay finite.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
struct Harness
{
    Harness()
    {
        processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<juce::AudioProcessor> processor { createPluginFilter() };
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    juce::Random random { 1234 };
    int runs = 0;
};

Harness& harness()
{
    static Harness instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& h = harness();

    h.processor->setStateInformation (data, (int) size);

    for (int ch = 0; ch < h.buffer.getNumChannels(); ++ch)
        for (int i = 0; i < h.buffer.getNumSamples(); ++i)
            h.buffer.setSample (ch, i, h.random.nextFloat() * 2.0f - 1.0f);

    {
        // The host holds the callback lock around every block.
        const juce::ScopedLock lock (h.processor->getCallbackLock());
        h.processor->processBlock (h.buffer, h.midi);
    }

    for (int ch = 0; ch < h.buffer.getNumChannels(); ++ch)
        for (int i = 0; i < h.buffer.getNumSamples(); ++i)
            if (! std::isfinite (h.buffer.getSample (ch, i)))
                std::abort();

    // Let parameter timers and asynchronous updates run now and then.
    if (++h.runs % 64 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    return 0;
}
