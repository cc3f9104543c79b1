#pragma once

#include "StaticImageComponent.h"

namespace Tessarine::SVGComponents
{
/** A combo box whose box is an SVG image. The framework's own box, outline,
    arrow and text are kept invisible; subclasses draw the text and any
    decoration over the image in drawOverlay. Clicks open the framework's
    pop-up menu as usual. Message thread only. */
class DropdownComponent : public juce::ComboBox
{
public:
    DropdownComponent (const juce::String& name, const void* backgroundSvgData, int backgroundSvgSize);
    ~DropdownComponent() override;

    /** Draws nothing: the framework's box, outline and arrow are meant to be
        invisible, but its look-and-feel gives the arrow a fixed alpha of
        its own whatever the arrow colour, so it is not drawn at all. */
    void paint (juce::Graphics& g) override;

    /** Calls drawOverlay, so the overlay lies over the background image. */
    void paintOverChildren (juce::Graphics& g) override;

    /** Fits the background image to the box. The combo box's own layout is
        deliberately skipped so its text label never gets a size. */
    void resized() override;

    /** Draws the box's text and decoration; empty here. */
    virtual void drawOverlay (juce::Graphics& g);

    const StaticImageComponent& getBackground() const noexcept { return background; }

private:
    StaticImageComponent background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropdownComponent)
};
} // namespace Tessarine::SVGComponents
