#pragma once

#include "NodeProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <optional>

namespace Orvane
{
/** The output-gain node of the processing graph: a "Bypass" switch and a
    "gain" in dB applied to every channel through a linear ramp of 10 ms.

    "gain" may change on any thread; the new factor is handed to the audio
    thread through an atomic and taken at the start of the next block, so
    the ramp itself is only ever touched by the thread that processes. */
class GainProcessor : public NodeProcessor,
                      public juce::AudioProcessorParameter::Listener
{
public:
    /** Builds the node with a "gain" range of minDb .. maxDb. Message thread. */
    GainProcessor (float minDb, float maxDb);
    ~GainProcessor() override;

    /** "Bypass" (off) then "gain" (minDb .. maxDb, step 0.1, default 0 dB). */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (float minDb, float maxDb);

    /** Gain factor for a value in dB: 10^(dB x 0.05) in single precision,
        0 at or below -100 dB. NaN, or a value whose factor overflows, gives
        nullopt, so callers keep the factor they had. Any thread. */
    static std::optional<float> decibelsToFactor (float decibels) noexcept;

    /** The ramp time, the single-precision 0.01 s widened to double. */
    static constexpr double rampSeconds = (double) 0.01f;

    /** Longest run of frames handed to the gain stage at once: it reserves
        stack per frame for multichannel blocks. */
    static constexpr int maxFramesPerChunk = 512;

    const juce::String getName() const override { return "Output Gain"; }

    /** Fixes the ramp length from the sample rate and takes the current
        "gain" as target. A rate that is not a positive finite number is not
        stored; the previous one stays. Takes the callback lock, which the
        graph holds around processBlock, so it never overlaps this node's
        processing. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    /** Applies the gain ramp in place; leaves the buffer untouched while
        bypassed. Audio thread; no allocation, no lock. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    /** Snaps the ramp to its target. Takes the callback lock, as prepareToPlay. */
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** The node state document ("OutputGain"). Any thread. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Loads a node state document; text that does not parse changes
        nothing. The gain target follows the loaded "gain". Any thread. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** For a preparation asked for now and carried out later, on the thread
        that owns the graph: returns the factor posted at this moment, which
        that preparation's ramp starts from (see
        setFactorPostedBeforePreparation), and posts the current "gain" as
        the preparation itself does. Whatever the host asks for next, another
        preparation included, then finds the node as a preparation carried
        out at once would have left it, however late this one is carried
        out. Any thread; no lock, no allocation. */
    float notePreparationAsked() noexcept;

    /** Makes the next prepareToPlay take factor as the one posted before
        it, instead of what is posted at the time it runs (with nothing, it
        takes that, as usual). A preparation carried out later than the host
        asked for it (on the message thread, after the host has already
        changed "gain" again) then starts its ramp where it would have
        started at the time of asking: before the first preparation a posted
        target applies at once, after it a change ramps. Call on the thread
        that prepares the graph, with no preparation under way. */
    void setFactorPostedBeforePreparation (std::optional<float> factor);

    /** Hands the new "gain" to the audio thread; index 0 ("Bypass") is
        ignored and newValue is not used. Any thread. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

private:

    /** Reads "gain" and posts its factor for the audio thread. */
    void requestTargetFromParameter() noexcept;
    /** Gives the posted factor to the ramp unless it is the target already.
        Only on the thread that processes, or with processing stopped. */
    void takeRequestedTarget() noexcept;
    void takeTarget (float factor) noexcept;

    juce::dsp::Gain<float> gainStage;
    juce::AudioParameterFloat* gainParameter = nullptr;
    std::atomic<float> requestedFactor { 0.0f };

    // Set and used under the callback lock, by the thread that prepares.
    std::optional<float> factorPostedBeforePreparation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainProcessor)
};
} // namespace Orvane
