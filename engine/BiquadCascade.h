#pragma once

#include <cstddef>
#include <vector>

namespace Orvane
{
/** A cascade of second-order sections in transposed direct form II, run
    through a fixed number of channels in place.

    Every section performs, per channel and sample, exactly the operations of
    juce::dsp::IIR::Filter<float> in the same order (y = b0 x + s1;
    s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y), and snaps its state to zero at
    the end of each block as that filter does. Its output therefore equals the
    framework's chain of such filters bit for bit; only the order in which the
    independent operations are scheduled differs: a pair of channels shares
    the two lanes of one SIMD register, and each small group of sections runs
    sample by sample with its states in registers, so that the recursions of
    several sections overlap instead of waiting on one another.

    A section whose coefficients are the identity {1, 0, 0, 0, 0} and whose
    state is +0 is skipped for as long as the signal entering it holds only
    +0 and normal finite numbers: for those it provably returns its input and
    keeps its state at +0. Any other sample (a denormal, -0, an infinity or a
    NaN) runs the section, so that the flushing and the signs of zeros stay
    those of the framework's filter.

    The coefficient values are passed to every process call, so the owner may
    change them between blocks; the states live here. */
class BiquadCascade
{
public:
    /** Normalised coefficients of one section. */
    struct Section
    {
        float b0, b1, b2, a1, a2;
    };

    /** Holds state for numSections sections of numChannels channels, all
        cleared. Allocates: not for the audio thread. */
    void prepare (int numSections, int numChannels);

    /** Clears every state. */
    void reset() noexcept;

    int getNumSections() const noexcept { return numSections; }
    int getNumChannels() const noexcept { return numChannels; }

    /** Filters the first numChannelsToProcess channels of channelData (at
        most the prepared count) in place through the sections, given in
        cascade order, getNumSections() of them. Channel c always uses state
        c. Allocates nothing and takes no lock. */
    void process (const Section* sections, float* const* channelData, int numChannelsToProcess, int numSamples) noexcept;

    /** Whether the section is {1, 0, 0, 0, 0} bit for bit. */
    static bool isIdentity (const Section& section) noexcept;

    /** Whether the value is +0 or a normal finite number: the values that an
        identity section with a +0 state returns unchanged. */
    static bool isPassedUnchanged (float value) noexcept;

private:
    float* stateOf (int section, int which, int channel) noexcept
    {
        return state.data() + ((size_t) section * 2 + (size_t) which) * (size_t) numChannels + (size_t) channel;
    }

    /** The s1 and s2 states of sections first .. first + count - 1 of a channel. */
    void gatherStates (int first, int count, int channel, float** s1, float** s2) noexcept
    {
        for (int g = 0; g < count; ++g)
        {
            s1[g] = stateOf (first + g, 0, channel);
            s2[g] = stateOf (first + g, 1, channel);
        }
    }

    bool stateIsPositiveZero (int section, int firstChannel, int count) noexcept;
    void processChannel (const Section* sections, float* data, int channel, int numSamples) noexcept;
    void processChannelPair (const Section* sections, float* left, float* right, int channel, int numSamples) noexcept;
    void snapStatesToZero (int numChannelsProcessed) noexcept;

    int numSections = 0;
    int numChannels = 0;

    // The states of every section and channel: [section][s1, s2][channel].
    // The framework filters inside the owner's chain are not run, so they hold
    // no state of their own: the delay values live only here.
    std::vector<float> state;
};
} // namespace Orvane
