#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tessarine::SVGComponents
{
/** Places a component at a fractional rectangle of its parent: the bounds
    become the smallest integer rectangle containing r, and a scale and
    translation map those bounds exactly onto r. The component lays itself
    out at the integer size.

    A rectangle of zero (or negative) width or height gets the integer
    bounds and the identity transform, since no scale maps onto it; one with
    a non-finite or out-of-range coordinate leaves the component unchanged.
    Message thread only. */
void setBoundsFloat (juce::Component& component, juce::Rectangle<float> r);
} // namespace Tessarine::SVGComponents
