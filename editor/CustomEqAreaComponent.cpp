/*
 * Builds five gain knobs from embedded SVG artwork, binds each to the processor parameter named
 * after its macro, and lays them out in proportion to the panel's width. Each knob is reached by
 * index through getKnob, and getParameterIdForKnob turns the same index into its parameter
 * identifier, so the two lookups must keep the same Sub-to-Treble order.
 */
#include "CustomEqAreaComponent.h"

#include "BinaryData.h"
#include "engine/EQProcessor.h"
#include "svgkit/SetBoundsFloat.h"

namespace Orvane
{
namespace
{
    const char* const macroNames[CustomEqAreaComponent::numKnobs] = { "Sub", "Bass", "Mid", "Upper Mid", "Treble" };

    // 27 i / 133 and 25 / 133 of the panel: on its 532 x 107 design size,
    // knobs 100 wide at a pitch of 108.
    constexpr float knobXFactors[CustomEqAreaComponent::numKnobs] = { 0.0f, 0.20300752f, 0.40601504f, 0.60902256f, 0.8120301f };
    constexpr float knobWidthFactor = 0.18796992f;
}

CustomEqAreaComponent::CustomEqAreaComponent (EQProcessor& processorToUse)
    : processor (processorToUse),
      subKnob (BinaryData::knobSub_svg, BinaryData::knobSub_svgSize),
      bassKnob (BinaryData::knobBass_svg, BinaryData::knobBass_svgSize),
      midKnob (BinaryData::knobMid_svg, BinaryData::knobMid_svgSize),
      upperMidKnob (BinaryData::knobUpperMid_svg, BinaryData::knobUpperMid_svgSize),
      trebleKnob (BinaryData::knobTreble_svg, BinaryData::knobTreble_svgSize)
{
    // Not opaque, so the framework paints whatever lies behind the knobs before the panel.
    setOpaque (false);

    for (int i = 0; i < numKnobs; ++i)
        addAndMakeVisible (getKnob (i));

    // Attached before the first layout, so the value ring is built on the
    // parameters' ranges.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>* attachments[numKnobs] = {
        &subAttachment, &bassAttachment, &midAttachment, &upperMidAttachment, &trebleAttachment
    };

    // A parameter that the processor does not have leaves its knob unbound instead of failing the
    // attachment.
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto parameterId = getParameterIdForKnob (i);

        if (processor.apvts.getParameter (parameterId) != nullptr)
            *attachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, parameterId, getKnob (i));
    }
}

CustomEqAreaComponent::~CustomEqAreaComponent() = default;

juce::String CustomEqAreaComponent::getParameterIdForKnob (int index)
{
    jassert (juce::isPositiveAndBelow (index, numKnobs));
    // Removing blanks turns "Upper Mid" into "UpperMid"; an out-of-range index asserts in debug
    // builds and is clamped otherwise, so 7 gives "Treble".
    return juce::String (macroNames[juce::jlimit (0, numKnobs - 1, index)]).removeCharacters (" ");
}

GainSlider& CustomEqAreaComponent::getKnob (int index)
{
    GainSlider* const knobs[numKnobs] = { &subKnob, &bassKnob, &midKnob, &upperMidKnob, &trebleKnob };
    jassert (juce::isPositiveAndBelow (index, numKnobs));
    return *knobs[juce::jlimit (0, numKnobs - 1, index)];
}

void CustomEqAreaComponent::enablementChanged()
{
    setInterceptsMouseClicks (false, isEnabled());
}

void CustomEqAreaComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    for (int i = 0; i < numKnobs; ++i)
        Tessarine::SVGComponents::setBoundsFloat (getKnob (i), { w * knobXFactors[i], 0.0f, w * knobWidthFactor, h });
}
} // namespace Orvane
