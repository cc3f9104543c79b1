#pragma once

#include "StaticImageComponent.h"

namespace Tessarine::SVGComponents
{
/** A button with its own artwork for each toggle state, up and pressed.
    The images take no mouse input, so the button gets every click. Message
    thread only. */
class StateAwareButtonComponent : public juce::Button
{
public:
    StateAwareButtonComponent (const juce::String& buttonName,
                               const void* offUpSvgData, int offUpSvgSize,
                               const void* offDownSvgData, int offDownSvgSize,
                               const void* onUpSvgData, int onUpSvgSize,
                               const void* onDownSvgData, int onDownSvgSize);
    ~StateAwareButtonComponent() override;

    void resized() override;

    const StaticImageComponent& getOffUpImage() const noexcept { return offUpImage; }
    const StaticImageComponent& getOffDownImage() const noexcept { return offDownImage; }
    const StaticImageComponent& getOnUpImage() const noexcept { return onUpImage; }
    const StaticImageComponent& getOnDownImage() const noexcept { return onDownImage; }

protected:
    /** Shows the image for the toggle state and the pressed flag; draws
        nothing itself. */
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    StaticImageComponent offUpImage;
    StaticImageComponent offDownImage;
    StaticImageComponent onUpImage;
    StaticImageComponent onDownImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateAwareButtonComponent)
};
} // namespace Tessarine::SVGComponents
