#include "SetBoundsFloat.h"

#include <cmath>

namespace Tessarine::SVGComponents
{
namespace
{
    // Integer bounds are taken by rounding outwards; beyond this the
    // conversion to int would overflow.
    bool isPlaceable (float value) noexcept
    {
        return std::isfinite (value) && std::abs (value) < 1.0e9f;
    }
}

void setBoundsFloat (juce::Component& component, juce::Rectangle<float> r)
{
    if (! (isPlaceable (r.getX()) && isPlaceable (r.getY()) && isPlaceable (r.getRight()) && isPlaceable (r.getBottom())))
        return;

    if (! (r.getWidth() > 0.0f && r.getHeight() > 0.0f))
    {
        // No scale maps the integer bounds onto an empty rectangle (0 / 0 or
        // a zero scale); keep the component unscaled instead.
        component.setTransform ({});
        component.setBounds (r.withSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()))
                               .getSmallestIntegerContainer());
        return;
    }

    const auto bounds = r.getSmallestIntegerContainer();
    const auto sx = r.getWidth() / (float) bounds.getWidth();
    const auto sy = r.getHeight() / (float) bounds.getHeight();
    const auto tx = r.getX() - (float) bounds.getX() * sx;
    const auto ty = r.getY() - (float) bounds.getY() * sy;

    component.setTransform ({});
    component.setBounds (bounds);
    component.setTransform (juce::AffineTransform (sx, 0.0f, tx, 0.0f, sy, ty));
}
} // namespace Tessarine::SVGComponents
