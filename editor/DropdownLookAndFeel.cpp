#include "editor/DropdownLookAndFeel.h"

#include "BinaryData.h"

namespace Orvane
{
DropdownLookAndFeel::DropdownLookAndFeel() = default;
DropdownLookAndFeel::~DropdownLookAndFeel() = default;

juce::Font DropdownLookAndFeel::createEmbeddedBoldFont()
{
    if (auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::fontBold_otf,
                                                                 (size_t) BinaryData::fontBold_otfSize))
        return juce::Font (typeface);

    // A font built on a null typeface would crash at its first use; the
    // framework's bold font is a far better failure.
    return juce::Font (16.0f, juce::Font::bold);
}

void DropdownLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                             bool isSeparator, bool, bool isHighlighted, bool, bool,
                                             const juce::String& text, const juce::String&,
                                             const juce::Drawable*, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        const juce::Rectangle<int> r (area.getX() + 5, area.getY(),
                                      juce::jmax (0, area.getWidth() - 10), juce::jmax (0, area.getHeight()));

        // Just above the middle of the row; never above the row itself, even
        // for a row too short to have a middle.
        const auto rowsAbove = juce::jlimit (0, r.getHeight(), r.getHeight() / 2 - 1);
        const auto lineHeight = juce::jmin (1, r.getHeight() - rowsAbove);

        g.setColour (juce::Colour (0x33000000));
        g.fillRect (r.getX(), r.getY() + rowsAbove, r.getWidth(), lineHeight);
        return;
    }

    g.setColour (juce::Colour (isHighlighted ? 0xffececec : 0xfffafafa));
    g.fillRect (area);

    g.setColour (textColour != nullptr ? *textColour : juce::Colour (0xff353535));
    g.setFont (getPopupMenuFont());
    g.drawFittedText (text, area.getX() + 10, area.getY(),
                      juce::jmax (0, area.getWidth() - 20), juce::jmax (0, area.getHeight()),
                      juce::Justification::centredLeft, 1, 0.0f);
}

juce::Font DropdownLookAndFeel::getPopupMenuFont()
{
    return getBoldFont().withHeight (16.0f * popupScale);
}

juce::PopupMenu::Options DropdownLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label&)
{
    // The item height comes from the box: the drop-down never lays out the
    // combo box's label, so the label has no height to offer.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (box.getHeight());
}
} // namespace Orvane
