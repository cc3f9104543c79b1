/*
 * Parses the stored SVG bytes into a child svg component through Nemi::SVGComponent::parseInto,
 * and resized stretches that child over the whole component.
 */
#include "StaticImageComponent.h"

namespace Tessarine::SVGComponents
{
StaticImageComponent::StaticImageComponent (const void* data, int size)
    : svgData (data), svgSize (size)
{
    setOpaque (false);
    Nemi::SVGComponent::parseInto (*this, svg, svgData, svgSize, true);
}

StaticImageComponent::StaticImageComponent (const StaticImageComponent& other)
    : StaticImageComponent (other.svgData, other.svgSize)
{
}

StaticImageComponent::~StaticImageComponent() = default;

void StaticImageComponent::resized()
{
    // svg stays null when parsing failed, and then there is nothing to place.
    if (svg != nullptr)
        svg->setBounds (0, 0, getWidth(), getHeight());
}
} // namespace Tessarine::SVGComponents
