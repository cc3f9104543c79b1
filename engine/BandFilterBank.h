#pragma once

#include "BandDesign.h"
#include "BiquadCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <utility>

namespace Orvane
{
namespace detail
{
    template <typename Stage, typename Indices>
    struct RepeatedChain;

    template <typename Stage, size_t... Index>
    struct RepeatedChain<Stage, std::index_sequence<Index...>>
    {
        template <size_t>
        using StageAt = Stage;

        using Type = juce::dsp::ProcessorChain<StageAt<Index>...>;
    };
} // namespace detail

/** The filtering state of an N-band equaliser: one biquad stage per band, in
    band order, each stage one shared coefficient set for all channels.

    Band designs arrive on any thread, the audio thread included (hosts
    deliver automation inside the process call); the audio thread reads the
    coefficients while it filters. A design is computed without any lock and
    without the heap, and only the copy of its five values into the stage's
    existing coefficient storage happens under the installing lock (the owning
    node's callback lock, which the processing graph holds around the node's
    audio callback). Neither the stage's coefficient object nor its storage is
    ever replaced, so the audio thread always sees a whole set at a fixed
    address, and nothing is allocated or freed on any thread.

    Designs of one band that race each other are ordered by a ticket drawn
    before the band's values are read: a design never replaces one that was
    started later, so the band always ends on the newest values. */
template <int N>
class BandFilterBank
{
public:
    static_assert (N > 0, "an equaliser needs at least one band");

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Stage = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, Coefficients>;
    using Chain = typename detail::RepeatedChain<Stage, std::make_index_sequence<(size_t) N>>::Type;
    using RawCoefficients = std::array<float, 5>;

    /** installLock guards each coefficient exchange; it must be the lock that
        the audio thread holds while it filters through this bank. */
    explicit BandFilterBank (const juce::CriticalSection& installLock) : swapLock (installLock)
    {
        checkStageStorage (std::make_index_sequence<(size_t) N>());
    }

    /** The rate every band design uses; 44100 until a usable rate is prepared. */
    std::atomic<double> sampleRate { 44100.0 };

    /** The N stages, band 1 first. */
    Chain filterChain;

    /** Stores the rate when it is finite and above 0; otherwise keeps the
        previous one and returns false. Any thread. */
    bool setSampleRate (double newRate) noexcept
    {
        if (! BandDesign::isUsableSampleRate (newRate))
            return false;

        sampleRate.store (newRate);
        return true;
    }

    /** Draws the ticket of a new design of the band; call it before reading
        the values the design is made from. Any thread. */
    uint64_t beginBandUpdate (int band) noexcept
    {
        return isBand (band) ? designTickets[(size_t) band].fetch_add (1) + 1 : 0;
    }

    /** Designs one band from the given values and installs it (see
        BandDesign::designBand for the values that install nothing).
        Any thread; allocates nothing. */
    void updateBand (int type, float frequencyHz, float q, float gainDb, int band) noexcept
    {
        updateBand (type, frequencyHz, q, gainDb, band, beginBandUpdate (band));
    }

    /** As above, with a ticket drawn by beginBandUpdate before the values were read. */
    void updateBand (int type, float frequencyHz, float q, float gainDb, int band, uint64_t ticket) noexcept
    {
        if (isBand (band))
            dispatchUpdate (type, frequencyHz, q, gainDb, band, ticket, std::make_index_sequence<(size_t) N>());
    }

    /** The design of one band, for stage I. */
    template <size_t I>
    void updateBandStage (int type, float frequencyHz, float q, float gainDb, uint64_t ticket) noexcept
    {
        const auto designed = BandDesign::designBand (type, frequencyHz, q, gainDb, sampleRate.load());

        if (! designed.has_value())
            return;

        auto& values = filterChain.template get<(int) I>().state->coefficients;

        const juce::ScopedLock lock (swapLock);

        if (ticket <= installedTickets[I])
            return;

        installedTickets[I] = ticket;

        // The stage's set always holds exactly five values (see the
        // constructor), so this copy never reallocates the storage the
        // filters read.
        std::copy (designed->begin(), designed->end(), values.begin());
    }

    /** Gives every stage one filter per channel of the spec and clears every
        state. Runs on the thread that prepares the node. */
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        const juce::ScopedLock lock (swapLock);
        filterChain.prepare (spec);
        cascade.prepare (N, (int) spec.numChannels);
        preparedChannels = spec.numChannels;
    }

    /** Clears every state; coefficients stay. */
    void reset() noexcept
    {
        const juce::ScopedLock lock (swapLock);
        filterChain.reset();
        cascade.reset();
    }

    /** Filters the buffer in place, band 1 first. Channels beyond those
        prepared pass untouched. Audio thread, inside the installing lock
        that the graph holds around the node; takes no lock and allocates
        nothing. */
    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto channels = juce::jmin (buffer.getNumChannels(), (int) preparedChannels);
        const auto samples = buffer.getNumSamples();

        if (channels <= 0 || samples <= 0)
            return;

        // The values are read afresh for every block: a design installed
        // since the last one replaces them in the stages' own storage.
        std::array<BiquadCascade::Section, (size_t) N> sections;
        readSections (sections, std::make_index_sequence<(size_t) N>());
        cascade.process (sections.data(), buffer.getArrayOfWritePointers(), channels, samples);
    }

    /** The installed normalised coefficients of a band {b0, b1, b2, a1, a2};
        zeros for a band index out of range. Not for the audio thread. */
    RawCoefficients getCoefficients (int band) const
    {
        RawCoefficients result {};

        if (isBand (band))
            dispatchRead (band, result, std::make_index_sequence<(size_t) N>());

        return result;
    }

    /** How many designs of the band have been started. Any thread. */
    uint64_t getDesignCount (int band) const noexcept
    {
        return isBand (band) ? designTickets[(size_t) band].load() : 0;
    }

private:
    static constexpr bool isBand (int band) noexcept { return band >= 0 && band < N; }

    template <size_t... I>
    void dispatchUpdate (int type, float frequencyHz, float q, float gainDb, int band, uint64_t ticket, std::index_sequence<I...>)
    {
        ((band == (int) I ? updateBandStage<I> (type, frequencyHz, q, gainDb, ticket) : void()), ...);
    }

    // A fresh coefficient set of the framework holds the five normalised
    // values of an all-zero biquad with room for more; installing copies into
    // exactly those five, so their storage never moves or grows.
    template <size_t... I>
    void checkStageStorage (std::index_sequence<I...>)
    {
        ((void) checkStageStorage (filterChain.template get<(int) I>().state->coefficients), ...);
    }

    static void checkStageStorage (juce::Array<float>& values)
    {
        if (values.size() != std::tuple_size<BandDesign::Design>::value)
            values.resize ((int) std::tuple_size<BandDesign::Design>::value);
    }

    template <size_t... I>
    void dispatchRead (int band, RawCoefficients& result, std::index_sequence<I...>) const
    {
        ((band == (int) I ? readStage<I> (result) : void()), ...);
    }

    template <size_t... I>
    void readSections (std::array<BiquadCascade::Section, (size_t) N>& sections, std::index_sequence<I...>) const noexcept
    {
        (readSection<I> (sections[I]), ...);
    }

    template <size_t I>
    void readSection (BiquadCascade::Section& section) const noexcept
    {
        const auto& values = filterChain.template get<(int) I>().state->coefficients;

        if (values.size() >= 5)
        {
            const auto* c = values.begin();
            section = { c[0], c[1], c[2], c[3], c[4] };
        }
        else
        {
            section = {};
        }
    }

    template <size_t I>
    void readStage (RawCoefficients& result) const
    {
        const juce::ScopedLock lock (swapLock);
        const auto& values = filterChain.template get<(int) I>().state->coefficients;

        for (size_t i = 0; i < result.size() && (int) i < values.size(); ++i)
            result[i] = values[(int) i];
    }

    const juce::CriticalSection& swapLock;
    size_t preparedChannels = 0;

    // The filter states of every band and channel. The stages of filterChain
    // own the coefficient sets, but their filters are never run, so they hold
    // no state of their own: the delay values live only in the cascade.
    BiquadCascade cascade;
    std::array<std::atomic<uint64_t>, (size_t) N> designTickets {};
    std::array<uint64_t, (size_t) N> installedTickets {};
};
} // namespace Orvane
