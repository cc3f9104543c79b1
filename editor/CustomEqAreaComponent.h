#pragma once

#include "GainSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace Orvane
{
class EQProcessor;

/** The custom equaliser's panel: the five macro knobs "Sub", "Bass", "Mid",
    "Upper Mid" and "Treble", side by side, each bound to its global
    parameter. While the panel is disabled its knobs take no clicks and draw
    in grey. Message thread only. */
class CustomEqAreaComponent : public juce::Component
{
public:
    /** Builds the knobs and binds them to the processor's parameters; the
        processor must outlive the panel. */
    explicit CustomEqAreaComponent (EQProcessor& processor);

    /** The bindings go before the knobs. */
    ~CustomEqAreaComponent() override;

    /** The panel itself never takes clicks; its knobs only while it is
        enabled. */
    void enablementChanged() override;

    /** Five knobs at a pitch of 27/133 of the width, each 25/133 wide and
        as high as the panel. */
    void resized() override;

    static constexpr int numKnobs = 5;

    /** Knob i, from Sub (0) to Treble (4). */
    GainSlider& getKnob (int index);

    /** The identifier of knob i's parameter: its macro name without blanks. */
    static juce::String getParameterIdForKnob (int index);

private:
    EQProcessor& processor;

    GainSlider subKnob;
    GainSlider bassKnob;
    GainSlider midKnob;
    GainSlider upperMidKnob;
    GainSlider trebleKnob;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> subAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> bassAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> midAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> upperMidAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> trebleAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomEqAreaComponent)
};
} // namespace Orvane
