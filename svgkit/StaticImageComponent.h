#pragma once

#include "SVGComponent.h"

#include <memory>

namespace Tessarine::SVGComponents
{
/** One embedded SVG image filling the component. Stays empty (draws
    nothing) when the bytes do not parse. Copying parses the same bytes
    again into a document of the copy's own. Message thread only. */
class StaticImageComponent : public juce::Component
{
public:
    /** svgData must outlive the component (embedded resources do). */
    StaticImageComponent (const void* svgData, int svgSize);
    StaticImageComponent (const StaticImageComponent& other);
    StaticImageComponent& operator= (const StaticImageComponent&) = delete;
    ~StaticImageComponent() override;

    void resized() override;

    /** The image child, or null when the SVG did not parse. */
    Nemi::SVGComponent* getSvgComponent() const noexcept { return svg.get(); }

    const void* getSvgData() const noexcept { return svgData; }
    int getSvgSize() const noexcept { return svgSize; }

private:
    std::unique_ptr<Nemi::SVGComponent> svg;
    const void* svgData;
    int svgSize;

    JUCE_LEAK_DETECTOR (StaticImageComponent)
};
} // namespace Tessarine::SVGComponents
