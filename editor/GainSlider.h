#pragma once

#include "GainKnobBase.h"
#include "svgkit/StaticImageComponent.h"

namespace Orvane
{
/** A macro-gain knob of the custom equaliser area: its band's knob artwork
    (100 x 108 units) with the value arc and text drawn over it. Its range,
    value and double-click value come from the slider attachment its owner
    makes; until then it spans -12 to 12 in steps of 0.1. Message thread
    only. */
class GainSlider : public GainKnobBase
{
public:
    /** svgData is one of the embedded knob artworks and must outlive the
        knob; a text that does not parse leaves the artwork empty. */
    GainSlider (const void* svgData, int svgSize);
    ~GainSlider() override;

    /** Places the artwork over the whole knob, finds the knob circle in it
        and rebuilds the value ring. */
    void resized() override;

    const Tessarine::SVGComponents::StaticImageComponent& getKnobImage() const noexcept { return knobImage; }

protected:
    juce::Rectangle<float> getValueTextArea (float w, float h) const override;
    float getValueTextHeight (float w) const override;

private:
    Tessarine::SVGComponents::StaticImageComponent knobImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainSlider)
};
} // namespace Orvane
