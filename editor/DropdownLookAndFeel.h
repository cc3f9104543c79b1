#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Orvane
{
/** The look of a drop-down's popup menu: flat items in the embedded bold
    typeface, a light highlight instead of a tick, and popup options that size
    the menu from the box itself. Each drop-down owns one and sets popupScale
    before its popup opens, so the menu's text follows the box's width.
    Message thread only. */
class DropdownLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DropdownLookAndFeel();
    ~DropdownLookAndFeel() override;

    /** Paints one popup item or separator. Ticks, sub-menu arrows, shortcut
        texts and icons are never drawn, and an inactive item looks like an
        active one. Message thread. */
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    /** The embedded bold typeface at 16 x popupScale pixels. Message thread. */
    juce::Font getPopupMenuFont() override;

    /** One column, opening downwards below the box, at least as wide as the
        box, with items as high as the box. Message thread. */
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;

    /** A font on a new typeface made from the embedded bold font (the
        framework's bold font should that ever fail). Each call builds a
        typeface, so callers build it once and keep it. Any thread. */
    static juce::Font createEmbeddedBoldFont();

    /** The embedded bold font at its default height; drop-downs draw their
        own text with it. Message thread. */
    const juce::Font& getBoldFont() const noexcept { return boldFont->font; }

    /** The factor the popup font height follows: the owning drop-down's
        width / 164, set before each popup. Message thread. */
    float popupScale = 1.0f;

private:
    /** One typeface for all the drop-downs that exist at a time, made with
        the first and released with the last: a font kept in a static would
        outlive the framework, which then reports its glyphs as leaked. */
    struct SharedBoldFont
    {
        juce::Font font = createEmbeddedBoldFont();
    };

    juce::SharedResourcePointer<SharedBoldFont> boldFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropdownLookAndFeel)
};
} // namespace Orvane
