/*
 * Implements an N-band equaliser node. The node creates its band parameters into its own layout
 * and also keeps them as raw pointers, so it can listen to them and read them. Every path that
 * changes a band ends in updateBandFromParameters: a single parameter change, a replaced state, a
 * bulk set of values or preparation. That method reads the band's four values and hands them to
 * the filter bank, while processBlock only runs the bank over the buffer.
 */
#include "MultibandEQProcessor.h"

#include "ParamHelpers.h"

namespace Orvane
{
template <int N>
MultibandEQProcessor<N>::MultibandEQProcessor (float minDb, float maxDb)
    : MultibandEQProcessor (minDb, maxDb, std::make_unique<BandParameterTable>())
{
}

// The layout is built before the parameter tree, and so before this node's
// members exist; the band table is filled into a temporary that outlives the
// whole member initialisation and is then copied in.
template <int N>
MultibandEQProcessor<N>::MultibandEQProcessor (float minDb, float maxDb, std::unique_ptr<BandParameterTable> table)
    : NodeProcessor (BusesProperties()
                         .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                     juce::Identifier ("NodeState_" + makeName().removeCharacters (" ")),
                     createParameterLayout (minDb, maxDb, *table)),
      filterBank (getCallbackLock()),
      bandParameters (*table)
{
    // Listening to all four parameters of every band routes each change into
    // parameterValueChanged.
    for (auto& band : bandParameters)
    {
        band.type->addListener (this);
        band.freq->addListener (this);
        band.q->addListener (this);
        band.gain->addListener (this);
    }
}

template <int N>
MultibandEQProcessor<N>::~MultibandEQProcessor()
{
    // The parameters belong to apvts in the base class. That object is destroyed after this
    // destructor body runs, so the parameters still exist while the listeners are removed.
    for (auto& band : bandParameters)
    {
        band.type->removeListener (this);
        band.freq->removeListener (this);
        band.q->removeListener (this);
        band.gain->removeListener (this);
    }
}

template <int N>
juce::AudioProcessorValueTreeState::ParameterLayout MultibandEQProcessor<N>::createParameterLayout (float minDb, float maxDb, BandParameterTable& table)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::unique_ptr<juce::AudioParameterBool> (ParamHelpers::createBoolParam ("Bypass", "Bypass")));

    for (int band = 0; band < N; ++band)
    {
        auto* type = ParamHelpers::createTypeParam (band);
        auto* freq = ParamHelpers::createFreqParam (band);
        auto* q = ParamHelpers::createQParam (band);
        auto* gain = ParamHelpers::createGainParam (band, minDb, maxDb);

        // The raw pointers are recorded before ownership moves into the group. The objects
        // themselves never move, so the pointers stay valid for the node's whole life.
        table[(size_t) band] = { type, freq, q, gain };

        auto group = std::make_unique<juce::AudioProcessorParameterGroup> ("band" + juce::String (band),
                                                                            "Band " + juce::String (band + 1),
                                                                            "|");
        // With Bypass first and exactly four parameters per group, each band holds four
        // consecutive parameter indices, which parameterValueChanged relies on.
        group->addChild (std::unique_ptr<juce::AudioParameterChoice> (type),
                         std::unique_ptr<juce::AudioParameterFloat> (freq),
                         std::unique_ptr<juce::AudioParameterFloat> (gain),
                         std::unique_ptr<juce::AudioParameterFloat> (q));
        layout.add (std::move (group));
    }

    return layout;
}

template <int N>
juce::String MultibandEQProcessor<N>::makeName()
{
    // The constructor also derives the tree type from this name: "24-band EQ" becomes
    // "NodeState_24-bandEQ" once the spaces are removed.
    return juce::String (N) + "-band EQ";
}

template <int N>
const juce::String MultibandEQProcessor<N>::getName() const
{
    return makeName();
}

template <int N>
void MultibandEQProcessor<N>::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Some hosts prepare with a rate of 0; the bands then keep designing at
    // the last usable rate.
    filterBank.setSampleRate (sampleRate);

    // jmax stops a negative block size or channel count from wrapping on the cast to uint32, where
    // -1 would otherwise become 4294967295.
    const juce::dsp::ProcessSpec spec { sampleRate,
                                        (juce::uint32) juce::jmax (0, maximumExpectedSamplesPerBlock),
                                        (juce::uint32) juce::jmax (0, getTotalNumOutputChannels()) };
    filterBank.prepare (spec);

    // Each band is designed only after the bank is prepared, so it uses the rate just stored.
    for (int band = 0; band < N; ++band)
        updateBandFromParameters (band);
}

template <int N>
void MultibandEQProcessor<N>::releaseResources()
{
}

template <int N>
void MultibandEQProcessor<N>::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // When bypassed, the buffer is returned unchanged, so the input passes through unfiltered.
    if (isBypassed())
        return;

    juce::ScopedNoDenormals noDenormals;
    filterBank.process (buffer);
}

template <int N>
void MultibandEQProcessor<N>::reset()
{
    filterBank.reset();
}

template <int N>
juce::AudioProcessorEditor* MultibandEQProcessor<N>::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

template <int N>
void MultibandEQProcessor<N>::getStateInformation (juce::MemoryBlock& destData)
{
    writeNodeState (apvts, destData);
}

template <int N>
void MultibandEQProcessor<N>::setStateInformation (const void* data, int sizeInBytes)
{
    if (! replaceNodeState (apvts, data, sizeInBytes))
        return;

    // Every band is redesigned from the replaced values, whether or not its parameters changed.
    for (int band = 0; band < N; ++band)
        updateBandFromParameters (band);
}

template <int N>
bool MultibandEQProcessor<N>::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isMonoOrStereoLayout (layouts);
}

template <int N>
void MultibandEQProcessor<N>::parameterValueChanged (int parameterIndex, float)
{
    // Index 0 is Bypass, which designs nothing. On the bulk-update thread the design is left to
    // the end of applyParameterValues.
    if (parameterIndex < 1 || bulkUpdateThread.load() == juce::Thread::getCurrentThreadId())
        return;

    // Bypass takes index 0 and each band the four after it. Index 5 gives (5 - 1) / 4 = band 1,
    // and index 4 gives band 0.
    updateBandFromParameters ((parameterIndex - 1) / 4);
}

template <int N>
void MultibandEQProcessor<N>::applyParameterValues (const NodeParameterValue* values, size_t count)
{
    // Marking this thread first makes every notification that the loop below triggers on it skip
    // its design.
    bulkUpdateThread.store (juce::Thread::getCurrentThreadId());

    for (size_t i = 0; i < count; ++i)
    {
        const auto& entry = values[i];

        // Entries without a parameter or a recorded value are skipped, and the comparison is made
        // in the parameter's own units.
        if (entry.parameter == nullptr || entry.current == nullptr || entry.current->load() == entry.value)
            continue;

        // setValueNotifyingHost takes a 0 to 1 value, so the document's value is normalised first.
        entry.parameter->setValueNotifyingHost (entry.parameter->convertTo0to1 (entry.value));
    }

    // The mark is cleared before the designs, so later changes on this thread design their band
    // again.
    bulkUpdateThread.store (nullptr);

    for (int band = 0; band < N; ++band)
        updateBandFromParameters (band);
}

template <int N>
void MultibandEQProcessor<N>::updateBandFromParameters (int band)
{
    // A band outside 0 to N-1 is ignored, so it never indexes the table.
    if (band < 0 || band >= N)
        return;

    // The ticket is drawn before the values are read, so that of two designs
    // of this band racing on different threads, the one that read the newer
    // values is the one that stays installed.
    const auto ticket = filterBank.beginBandUpdate (band);
    const auto& parameters = bandParameters[(size_t) band];

    filterBank.updateBand (parameters.type->getIndex(),
                           parameters.freq->get(),
                           parameters.q->get(),
                           parameters.gain->get(),
                           band,
                           ticket);
}

template <int N>
void MultibandEQProcessor<N>::updateBand (int type, float frequencyHz, float q, float gainDb, int band)
{
    // Forwards the values straight to the bank without drawing a ticket first.
    filterBank.updateBand (type, frequencyHz, q, gainDb, band);
}

// The template members are defined only in this file, so these two instantiations are the only
// band counts that link. The header matches them with extern declarations.
template class MultibandEQProcessor<24>;
template class MultibandEQProcessor<5>;
} // namespace Orvane
