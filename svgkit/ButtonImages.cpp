/*
 * Helpers the image buttons call from resized and paintButton: one stretches every child to the
 * button's full local bounds, the other leaves only the chosen child visible.
 */
#include "ButtonImages.h"

namespace Tessarine::SVGComponents
{
void ButtonImages::fitChildren (juce::Component& button)
{
    for (auto* child : button.getChildren())
        child->setBounds (0, 0, button.getWidth(), button.getHeight());
}

void ButtonImages::showOnly (juce::Component& button, const juce::Component& chosen)
{
    for (auto* child : button.getChildren())
    {
        const bool shouldShow = child == &chosen;

        if (child->isVisible() != shouldShow)
            child->setVisible (shouldShow);
    }
}
} // namespace Tessarine::SVGComponents
