#pragma once

#include "editor/DropdownLookAndFeel.h"
#include "svgkit/DropdownComponent.h"

namespace Orvane
{
/** The headphone-configuration drop-down: the kit's SVG box with the current
    item's text and a chevron drawn over it, and a popup menu in the
    drop-down's own look. Everything scales with the width through one unit,
    width / 164 (the design width); the height never enters it.
    Message thread only. */
class DropdownComponent : public Tessarine::SVGComponents::DropdownComponent
{
public:
    /** backgroundSvgData must outlive the drop-down (embedded resources do). */
    DropdownComponent (const juce::String& name, const void* backgroundSvgData, int backgroundSvgSize);

    /** Detaches the look-and-feel before it is destroyed, so the combo box
        never refers to a dead one. */
    ~DropdownComponent() override;

    /** Scales the popup's font to this box's width, then opens the
        framework's popup. */
    void showPopup() override;

    /** Draws the current text and the chevron, grey while disabled. */
    void drawOverlay (juce::Graphics& g) override;

    /** The look-and-feel the drop-down and its popup use. */
    DropdownLookAndFeel& getDropdownLookAndFeel() noexcept { return lookAndFeel; }

private:
    DropdownLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropdownComponent)
};
} // namespace Orvane
