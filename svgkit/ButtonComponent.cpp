/*
 * Builds an image button from two SVG images, off and on, plus optional disabled variants added
 * through builders that return copies. Every image is a mouse-transparent child. resized stretches
 * all of them over the button, and paintButton picks one by enabled and toggle state and hides the
 * rest through ButtonImages. The copy constructor creates each image anew from the other button's,
 * so a builder never alters the button it was called on.
 */
#include "ButtonComponent.h"

#include "ButtonImages.h"

namespace Tessarine::SVGComponents
{
ButtonComponent::ButtonComponent (const juce::String& buttonName,
                                  const void* offSvgData, int offSvgSize,
                                  const void* onSvgData, int onSvgSize)
    : juce::Button (buttonName),
      offImage (offSvgData, offSvgSize),
      onImage (onSvgData, onSvgSize)
{
    setOpaque (false);
    addImage (offImage);
    addImage (onImage);
}

ButtonComponent::ButtonComponent (const ButtonComponent& other)
    : juce::Button (other.getName()),
      offImage (other.offImage),
      onImage (other.onImage)
{
    setOpaque (false);
    addImage (offImage);
    addImage (onImage);

    // Disabled images exist only after a builder added them, so each is copied only when present.
    if (other.disabledOffImage != nullptr)
    {
        disabledOffImage = std::make_unique<StaticImageComponent> (*other.disabledOffImage);
        addImage (*disabledOffImage);
    }

    if (other.disabledOnImage != nullptr)
    {
        disabledOnImage = std::make_unique<StaticImageComponent> (*other.disabledOnImage);
        addImage (*disabledOnImage);
    }
}

// Members go in reverse order: disabled-on, disabled-off, on, off.
ButtonComponent::~ButtonComponent() = default;

ButtonComponent ButtonComponent::withDisabledOffImage (const void* svgData, int svgSize) const
{
    // The change goes to a copy, so this button keeps its images; the copy's slot may already hold
    // an image, which is replaced.
    ButtonComponent copy (*this);
    copy.replaceImage (copy.disabledOffImage, svgData, svgSize);
    return copy;
}

ButtonComponent ButtonComponent::withDisabledOnImage (const void* svgData, int svgSize) const
{
    ButtonComponent copy (*this);
    copy.replaceImage (copy.disabledOnImage, svgData, svgSize);
    return copy;
}

void ButtonComponent::addImage (StaticImageComponent& image)
{
    addChildComponent (image);
    image.setInterceptsMouseClicks (false, false);
}

void ButtonComponent::replaceImage (std::unique_ptr<StaticImageComponent>& slot, const void* svgData, int svgSize)
{
    slot = std::make_unique<StaticImageComponent> (svgData, svgSize);
    addImage (*slot);
}

void ButtonComponent::resized()
{
    ButtonImages::fitChildren (*this);
}

void ButtonComponent::paintButton (juce::Graphics&, bool, bool)
{
    const juce::Component* chosen = nullptr;

    // Example: a disabled button toggled on with only a disabled-off image chooses disabled-off;
    // with neither disabled image, it falls through to the on image below.
    if (! isEnabled())
    {
        if (getToggleState() && disabledOnImage != nullptr)
            chosen = disabledOnImage.get();
        else if (disabledOffImage != nullptr)
            chosen = disabledOffImage.get();
    }

    if (chosen == nullptr)
        chosen = getToggleState() ? &onImage : &offImage;

    ButtonImages::showOnly (*this, *chosen);
}
} // namespace Tessarine::SVGComponents
