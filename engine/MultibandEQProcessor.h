#pragma once

#include "BandFilterBank.h"
#include "NodeProcessor.h"

#include <array>
#include <atomic>
#include <memory>

namespace Orvane
{
/** The four parameters of one equaliser band. Non-owning: the node's
    parameter tree owns them for the node's whole life. */
struct BandParameters
{
    juce::AudioParameterChoice* type = nullptr;
    juce::AudioParameterFloat* freq = nullptr;
    juce::AudioParameterFloat* q = nullptr;
    juce::AudioParameterFloat* gain = nullptr;
};

/** A value that a state document gives one node parameter: the parameter,
    the parameter tree's record of its current value in its own units, and
    the document's value in those units. Non-owning; valid as long as the
    node lives. */
struct NodeParameterValue
{
    juce::RangedAudioParameter* parameter = nullptr;
    const std::atomic<float>* current = nullptr;
    float value = 0.0f;
};

/** A processing-graph node that filters audio through N cascaded biquad
    bands, each set by its own type, frequency, Q and gain parameters. The
    24-band instance is the preset equaliser, the 5-band one the custom
    equaliser.

    Band parameters may change on any thread; each change redesigns its band
    on that thread and hands the new coefficients to the audio thread whole. */
template <int N>
class MultibandEQProcessor : public NodeProcessor,
                             public juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int numBands = N;

    using BandParameterTable = std::array<BandParameters, (size_t) N>;

    /** Builds the node with band gains ranging from minDb to maxDb. No band is
        designed until a parameter changes, a state arrives or the node is
        prepared. Message thread or the thread building the graph. */
    MultibandEQProcessor (float minDb, float maxDb);
    ~MultibandEQProcessor() override;

    /** The node's layout: "Bypass", then per band a group "bandD" ("Band D+1")
        holding type, frequency, gain and Q. Records the band parameters it
        creates in table, band by band, in the order type, freq, q, gain. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (float minDb, float maxDb, BandParameterTable& table);

    /** "24-band EQ", "5-band EQ". */
    static juce::String makeName();

    const juce::String getName() const override;

    /** Stores the rate (when usable), prepares one filter per output channel
        in every band and designs every band at that rate. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Filters the buffer in place, band 1 first, unless bypassed. Audio
        thread: no lock, no allocation. Channels beyond those prepared pass
        untouched. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    /** Clears every filter's state; coefficients and parameters stay. */
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    /** The node's parameter tree as a node state document. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Replaces the parameter tree from a node state document (any root tag),
        then designs every band. Text that does not parse changes nothing. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Redesigns the band of the changed parameter; "Bypass" designs nothing.
        Runs on whichever thread changed the parameter. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** Designs band b (0-based) from the current values of its parameters and
        installs it. Any thread; allocates nothing. */
    void updateBandFromParameters (int band);

    /** Designs band b (0-based) from the given values and installs it. Type 0
        low shelf, 1 high shelf, 2 peak, 3 disabled; any other type, a band
        out of range or an unusable value leaves the band as it was. Any
        thread; allocates nothing. */
    void updateBand (int type, float frequencyHz, float q, float gainDb, int band);

    /** Gives the parameters the values of a state document, in order, the way
        the parameter tree applies a replaced state (a parameter whose
        recorded value already equals the document's is left alone, the
        others are set and notify their listeners), then designs every band
        once. Parses nothing and allocates nothing, so the audio thread may
        call it. */
    void applyParameterValues (const NodeParameterValue* values, size_t count);

    /** Parameters of band b (0-based); b must be in range. */
    const BandParameters& getBandParameters (int band) const { return bandParameters[(size_t) band]; }

    /** The installed coefficients {b0, b1, b2, a1, a2} of band b. Not for the audio thread. */
    typename BandFilterBank<N>::RawCoefficients getBandCoefficients (int band) const { return filterBank.getCoefficients (band); }

    /** How many designs of band b have been started since construction. */
    uint64_t getBandDesignCount (int band) const noexcept { return filterBank.getDesignCount (band); }

    /** The rate the band designs use. */
    double getDesignSampleRate() const noexcept { return filterBank.sampleRate.load(); }

private:
    MultibandEQProcessor (float minDb, float maxDb, std::unique_ptr<BandParameterTable> table);

    BandFilterBank<N> filterBank;
    BandParameterTable bandParameters;

    // The thread applying a whole set of values, whose single parameter
    // changes design nothing: every band is designed once at the end. Changes
    // made meanwhile on other threads still design their band.
    std::atomic<juce::Thread::ThreadID> bulkUpdateThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandEQProcessor)
};

extern template class MultibandEQProcessor<24>;
extern template class MultibandEQProcessor<5>;
} // namespace Orvane
