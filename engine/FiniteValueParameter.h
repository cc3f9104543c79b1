#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Orvane
{
/** One of the framework's parameter classes (juce::AudioParameterFloat,
    juce::AudioParameterBool or juce::AudioParameterChoice) that ignores a
    value that is not finite.

    A host may hand setValue any float. The framework stores NaN as it comes
    (its range conversions and clamps let NaN through, and a choice turns it
    into index 0), and the parameter tree would then write "nan", or a
    choice the host never chose, into the state. Here a NaN or an infinity
    leaves the parameter as it was; every finite value is stored exactly as
    the framework stores it. Allocation and lock free: hosts call setValue on
    the audio thread. */
template <typename Parameter>
class FiniteValueParameter : public Parameter
{
public:
    using Parameter::Parameter;

private:
    void setValue (float newValue) override;
};

template <> void FiniteValueParameter<juce::AudioParameterFloat>::setValue (float);
template <> void FiniteValueParameter<juce::AudioParameterBool>::setValue (float);
template <> void FiniteValueParameter<juce::AudioParameterChoice>::setValue (float);

extern template class FiniteValueParameter<juce::AudioParameterFloat>;
extern template class FiniteValueParameter<juce::AudioParameterBool>;
extern template class FiniteValueParameter<juce::AudioParameterChoice>;

using FiniteParameterFloat = FiniteValueParameter<juce::AudioParameterFloat>;
using FiniteParameterBool = FiniteValueParameter<juce::AudioParameterBool>;
using FiniteParameterChoice = FiniteValueParameter<juce::AudioParameterChoice>;
} // namespace Orvane
