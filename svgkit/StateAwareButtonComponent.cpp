/*
 * Shows one of four SVG images as hidden-by-default child components of a toggle button. resized
 * hands layout of the children to ButtonImages::fitChildren, and each paint picks an image from
 * the toggle state and pressed flag and passes it to ButtonImages::showOnly.
 */
#include "StateAwareButtonComponent.h"

#include "ButtonImages.h"

namespace Tessarine::SVGComponents
{
StateAwareButtonComponent::StateAwareButtonComponent (const juce::String& buttonName,
                                                      const void* offUpSvgData, int offUpSvgSize,
                                                      const void* offDownSvgData, int offDownSvgSize,
                                                      const void* onUpSvgData, int onUpSvgSize,
                                                      const void* onDownSvgData, int onDownSvgSize)
    : juce::Button (buttonName),
      offUpImage (offUpSvgData, offUpSvgSize),
      offDownImage (offDownSvgData, offDownSvgSize),
      onUpImage (onUpSvgData, onUpSvgSize),
      onDownImage (onDownSvgData, onDownSvgSize)
{
    setOpaque (false);

    for (auto* image : { &offUpImage, &offDownImage, &onUpImage, &onDownImage })
    {
        // addChildComponent leaves the image's visibility as it is, and components start
        // invisible, so no image shows until paintButton picks one.
        addChildComponent (*image);
        // With both flags false, clicks fall through the images to the button itself.
        image->setInterceptsMouseClicks (false, false);
    }
}

// Members go in reverse order: on-down, on-up, off-down, off-up.
StateAwareButtonComponent::~StateAwareButtonComponent() = default;

void StateAwareButtonComponent::resized()
{
    ButtonImages::fitChildren (*this);
}

void StateAwareButtonComponent::paintButton (juce::Graphics&, bool, bool shouldDrawButtonAsDown)
{
    // The highlighted flag is ignored, so hovering shows the same image. For example, toggled on
    // while pressed gives onDownImage, and off while released gives offUpImage.
    const auto& chosen = getToggleState() ? (shouldDrawButtonAsDown ? onDownImage : onUpImage)
                                          : (shouldDrawButtonAsDown ? offDownImage : offUpImage);

    ButtonImages::showOnly (*this, chosen);
}
} // namespace Tessarine::SVGComponents
