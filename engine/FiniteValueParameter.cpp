#include "FiniteValueParameter.h"

#include <atomic>
#include <cmath>

namespace Orvane
{
namespace
{
    // The framework keeps both its setValue and the stored value private, so
    // a subclass can neither call the one nor write the other by name. An
    // explicit instantiation may name private members (the language does
    // not check access there); this one hands out a pointer to the stored
    // value, and setValue below repeats what the framework's own does.
    template <typename Tag, typename Tag::Type member>
    struct StoredValueAccess
    {
        friend typename Tag::Type storedValueOf (Tag) { return member; }
    };

    struct FloatValue
    {
        using Type = std::atomic<float> juce::AudioParameterFloat::*;
        friend Type storedValueOf (FloatValue);
    };

    struct BoolValue
    {
        using Type = std::atomic<float> juce::AudioParameterBool::*;
        friend Type storedValueOf (BoolValue);
    };

    struct ChoiceValue
    {
        using Type = std::atomic<float> juce::AudioParameterChoice::*;
        friend Type storedValueOf (ChoiceValue);
    };

    template struct StoredValueAccess<FloatValue, &juce::AudioParameterFloat::value>;
    template struct StoredValueAccess<BoolValue, &juce::AudioParameterBool::value>;
    template struct StoredValueAccess<ChoiceValue, &juce::AudioParameterChoice::value>;

    std::atomic<float>& storedValue (juce::AudioParameterFloat& p) { return p.*storedValueOf (FloatValue {}); }
    std::atomic<float>& storedValue (juce::AudioParameterBool& p) { return p.*storedValueOf (BoolValue {}); }
    std::atomic<float>& storedValue (juce::AudioParameterChoice& p) { return p.*storedValueOf (ChoiceValue {}); }
} // namespace

template <>
void FiniteValueParameter<juce::AudioParameterFloat>::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;

    storedValue (static_cast<juce::AudioParameterFloat&> (*this)) = convertFrom0to1 (newValue);
    valueChanged (get());
}

template <>
void FiniteValueParameter<juce::AudioParameterBool>::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;

    storedValue (static_cast<juce::AudioParameterBool&> (*this)) = newValue;
    valueChanged (get());
}

template <>
void FiniteValueParameter<juce::AudioParameterChoice>::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;

    storedValue (static_cast<juce::AudioParameterChoice&> (*this)) = convertFrom0to1 (newValue);
    valueChanged (getIndex());
}

template class FiniteValueParameter<juce::AudioParameterFloat>;
template class FiniteValueParameter<juce::AudioParameterBool>;
template class FiniteValueParameter<juce::AudioParameterChoice>;
} // namespace Orvane
