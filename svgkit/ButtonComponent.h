#pragma once

#include "StaticImageComponent.h"

#include <memory>

namespace Tessarine::SVGComponents
{
/** A push or toggle button drawn by showing one of its SVG images: off or
    on by toggle state, and optional disabled variants while the button or a
    parent is disabled. The images take no mouse input, so the button gets
    every click. Message thread only. */
class ButtonComponent : public juce::Button
{
public:
    ButtonComponent (const juce::String& buttonName,
                     const void* offSvgData, int offSvgSize,
                     const void* onSvgData, int onSvgSize);

    /** Copies the name and images (parsed again); toggle state, click
        behaviour, radio group and callbacks start at the defaults. */
    ButtonComponent (const ButtonComponent& other);
    ButtonComponent& operator= (const ButtonComponent&) = delete;
    ~ButtonComponent() override;

    /** A copy of this button whose disabled-off image is the given SVG,
        replacing any it had; this button is unchanged. */
    ButtonComponent withDisabledOffImage (const void* svgData, int svgSize) const;

    /** A copy of this button whose disabled-on image is the given SVG,
        replacing any it had; this button is unchanged. */
    ButtonComponent withDisabledOnImage (const void* svgData, int svgSize) const;

    void resized() override;

    const StaticImageComponent& getOffImage() const noexcept { return offImage; }
    const StaticImageComponent& getOnImage() const noexcept { return onImage; }
    /** Null unless a builder added it. */
    const StaticImageComponent* getDisabledOffImage() const noexcept { return disabledOffImage.get(); }
    /** Null unless a builder added it. */
    const StaticImageComponent* getDisabledOnImage() const noexcept { return disabledOnImage.get(); }

protected:
    /** Shows the image for the current state; draws nothing itself. */
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void addImage (StaticImageComponent& image);
    void replaceImage (std::unique_ptr<StaticImageComponent>& slot, const void* svgData, int svgSize);

    StaticImageComponent offImage;
    StaticImageComponent onImage;
    std::unique_ptr<StaticImageComponent> disabledOffImage;
    std::unique_ptr<StaticImageComponent> disabledOnImage;

    JUCE_LEAK_DETECTOR (ButtonComponent)
};
} // namespace Tessarine::SVGComponents
