#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tessarine::SVGComponents
{
/** What the image buttons share: their image children fill the button, and
    painting shows exactly one of them. Message thread only. */
struct ButtonImages
{
    /** Gives every child of the button the bounds (0, 0, width, height). */
    static void fitChildren (juce::Component& button);

    /** Makes chosen visible and every other child invisible, touching only
        children whose visibility differs, so an unchanged choice neither
        alters nor repaints anything. */
    static void showOnly (juce::Component& button, const juce::Component& chosen);
};
} // namespace Tessarine::SVGComponents
