// The drop-down's popup look: items and separators painted straight into an
// image, the popup font, and the popup options made for a box.

#include "ImageHelpers.h"
#include "DropdownTestSupport.h"

#include <gtest/gtest.h>

using namespace DropdownTestSupport;

namespace
{
// Only the width and height of imageSize are used. The image is filled white before the item is
// drawn into area, so any pixel outside area that is not white shows the item drew past its
// bounds. textColour comes before icon here, while the call below takes them the other way round.
juce::Image paintItem (Orvane::DropdownLookAndFeel& lf, juce::Rectangle<int> imageSize, juce::Rectangle<int> area,
                       bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                       const juce::String& text, const juce::String& shortcut = {},
                       const juce::Colour* textColour = nullptr, const juce::Drawable* icon = nullptr)
{
    juce::Image image (juce::Image::ARGB, imageSize.getWidth(), imageSize.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    lf.drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcut, icon, textColour);
    return image;
}
} // namespace

TEST (DropdownLookAndFeel, ItemBackgroundIsLightGreyWhenHighlightedElseNearWhite)
{
    Orvane::DropdownLookAndFeel lf;
    const juce::Rectangle<int> area (3, 40, 120, 35);

    // Both highlight states are tried. (3, 40) and (122, 74) are the item's first and last pixels,
    // since 3 + 120 - 1 = 122 and 40 + 35 - 1 = 74.
    for (const auto& [highlighted, argb] : { std::pair { true, 0xffecececu }, std::pair { false, 0xfffafafau } })
    {
        const auto image = paintItem (lf, { 130, 80 }, area, false, true, highlighted, false, false, "");
        EXPECT_EQ (image.getPixelAt (3, 40).getARGB(), argb);
        EXPECT_EQ (image.getPixelAt (122, 74).getARGB(), argb);
        // Nothing outside the item's own area.
        EXPECT_EQ (image.getPixelAt (2, 40).getARGB(), 0xffffffffu);
        EXPECT_EQ (image.getPixelAt (123, 74).getARGB(), 0xffffffffu);
        EXPECT_EQ (image.getPixelAt (3, 39).getARGB(), 0xffffffffu);
        EXPECT_EQ (image.getPixelAt (3, 75).getARGB(), 0xffffffffu);
    }
}

// Text in the popup font from x + 10, in the given colour or else the
// drop-down's dark grey. A 64 px font (scale 4) gives fully inked pixels.
TEST (DropdownLookAndFeel, ItemTextColourAndPlace)
{
    Orvane::DropdownLookAndFeel lf;
    // A scale of 4 gives a 16 x 4 = 64 px font.
    lf.popupScale = 4.0f;
    const juce::Rectangle<int> area (5, 7, 400, 140);
    // This is the same item with no text, so the InkMap below counts only what the text adds over
    // the item's own fill.
    const auto background = paintItem (lf, { 420, 160 }, area, false, true, false, false, false, "");

    const auto plain = paintItem (lf, { 420, 160 }, area, false, true, false, false, false, "R30");
    // 0x35 is the green of 0xff353535, so the text reaches the default colour fully.
    EXPECT_EQ (darkestGreen (plain), 0x35);

    const InkMap ink (plain, background, juce::Colour (0xff353535));
    const auto text = ink.inkBounds (area);
    ASSERT_FALSE (text.isEmpty());

    BoldFontMetrics font;
    ASSERT_NE (font.face, nullptr);
    // The expected start is area x 5 + 10 = 15, plus R's left bearing at 64 px.
    EXPECT_NEAR ((float) text.getX(), 15.0f + font.leftBearing ('R') * 64.0f, 1.5f);
    EXPECT_NEAR ((float) text.getHeight(),
                 juce::jmax (font.glyphHeight ('R'), font.glyphHeight ('3'), font.glyphHeight ('0')) * 64.0f, 1.5f);
    // The bounds are cut 20 px past the first inked column. The expected centre uses the item's
    // vertical middle, 7 + 140 / 2 = 77.
    const auto capitals = ink.inkBounds (area.withWidth (text.getX() - area.getX() + 20)); // "R" alone
    EXPECT_NEAR (capitals.toFloat().getCentreY(), font.capitalCentreY (7.0f + 70.0f, 64.0f, 'R'), 1.0f);

    const auto red = juce::Colour (0xffff0000);
    const auto coloured = paintItem (lf, { 420, 160 }, area, false, true, false, false, false, "R30", {}, &red);
    // Red has green and blue both 0. Blended over white they stay equal, so a grey text would pass
    // this check only if it were also exactly red somewhere, which the loop below requires.
    EXPECT_EQ (coloured.getPixelAt (text.getCentreX(), text.getCentreY()).getGreen(),
               coloured.getPixelAt (text.getCentreX(), text.getCentreY()).getBlue());
    bool sawRed = false;
    for (int y = text.getY(); y < text.getBottom(); ++y)
        for (int x = text.getX(); x < text.getRight(); ++x)
            sawRed = sawRed || coloured.getPixelAt (x, y) == red;
    EXPECT_TRUE (sawRed);
}

// Ticks, sub-menu arrows, shortcut texts, icons and the inactive look are
// all left out: each flag changes nothing in the picture.
TEST (DropdownLookAndFeel, ItemIgnoresTickSubMenuShortcutIconAndActivity)
{
    Orvane::DropdownLookAndFeel lf;
    const juce::Rectangle<int> area (0, 0, 164, 50);
    // The reference item is active, highlighted, unticked, with no sub-menu, shortcut or icon.
    const auto reference = paintItem (lf, { 164, 50 }, area, false, true, true, false, false, "P60");

    juce::DrawableRectangle icon;
    icon.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 10, 10)));
    icon.setFill (juce::Colours::black);

    // Each call changes one thing from the reference: ticked, sub-menu, shortcut, inactive, icon.
    EXPECT_TRUE (ImageHelpers::samePixels (paintItem (lf, { 164, 50 }, area, false, true, true, true, false, "P60"), reference));
    EXPECT_TRUE (ImageHelpers::samePixels (paintItem (lf, { 164, 50 }, area, false, true, true, false, true, "P60"), reference));
    EXPECT_TRUE (ImageHelpers::samePixels (paintItem (lf, { 164, 50 }, area, false, true, true, false, false, "P60", "Ctrl+P"), reference));
    EXPECT_TRUE (ImageHelpers::samePixels (paintItem (lf, { 164, 50 }, area, false, false, true, false, false, "P60"), reference));
    EXPECT_TRUE (ImageHelpers::samePixels (paintItem (lf, { 164, 50 }, area, false, true, true, false, false, "P60", {}, nullptr, &icon), reference));
    // A different text does change the picture, so samePixels is not simply true for any pair.
    EXPECT_FALSE (ImageHelpers::samePixels (paintItem (lf, { 164, 50 }, area, false, true, true, false, false, "P40"), reference));
}

// A separator is one row of black at alpha 0x33, 5 px in from each side,
// just above the middle of its row; nothing else is painted.
TEST (DropdownLookAndFeel, SeparatorIsOneFaintRowAboveTheMiddle)
{
    Orvane::DropdownLookAndFeel lf;
    // 255 - 0x33 = 204, the green of white under black at alpha 0x33.
    const int faint = 255 - 0x33; // white under black at alpha 0x33/0xff

    struct Case { int height; int lineRow; };
    // The line row is height / 2 - 1 in integer division, never below 0. For example 17 gives 7,
    // and 1 gives 0. Height 0 paints no line, and -1 turns onLine off.
    for (const auto& c : { Case { 17, 7 }, Case { 10, 4 }, Case { 35, 16 }, Case { 3, 0 }, Case { 1, 0 }, Case { 0, -1 } })
    {
        SCOPED_TRACE (c.height);
        const juce::Rectangle<int> area (4, 6, 60, c.height);
        const auto image = paintItem (lf, { 80, 50 }, area, true, true, true, false, false, "ignored");

        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 80; ++x)
            {
                // The line spans x = 4 + 5 = 9 up to, but not including, 4 + 60 - 5 = 59.
                const auto onLine = c.lineRow >= 0 && y == 6 + c.lineRow && x >= 9 && x < 59;
                const auto pixel = image.getPixelAt (x, y);
                // Every pixel must be opaque and grey. ASSERT stops at the first bad pixel instead
                // of reporting thousands.
                ASSERT_NEAR ((int) pixel.getGreen(), onLine ? faint : 255, 1) << x << ", " << y;
                ASSERT_EQ (pixel.getRed(), pixel.getGreen());
                ASSERT_EQ (pixel.getAlpha(), 255);
            }
    }
}

TEST (DropdownLookAndFeel, PopupFontFollowsTheScale)
{
    Orvane::DropdownLookAndFeel lf;
    // The default scale of 1 gives 16 px.
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 16.0f);

    lf.popupScale = 115.0f / 164.0f;
    // 16 x 115 / 164 = 11.2195.
    EXPECT_NEAR (lf.getPopupMenuFont().getHeight(), 11.22f, 0.01f);

    // The embedded face, not a system one: its glyph heights are FreeType's.
    BoldFontMetrics font;
    ASSERT_NE (font.face, nullptr);
    // At scale 10 the font is 160 px. R's outline must match the embedded face's FreeType height
    // within 0.5 px, which a substituted system face would miss.
    lf.popupScale = 10.0f;
    juce::Path outline;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (lf.getPopupMenuFont(), "R", 0.0f, 0.0f);
    glyphs.createPath (outline);
    EXPECT_NEAR (outline.getBounds().getHeight(), font.glyphHeight ('R') * 160.0f, 0.5f);
}

TEST (DropdownLookAndFeel, ComboBoxPopupOptionsComeFromTheBox)
{
    Orvane::DropdownLookAndFeel lf;
    juce::ComboBox box;
    box.addItem ("R10", 1);
    box.addItem ("R20", 2);
    box.setSelectedId (2, juce::dontSendNotification);
    box.setBounds (0, 0, 115, 35);
    juce::Label label;
    label.setBounds (0, 0, 60, 12);

    // The box is 115 x 35 with id 2 selected. The options take the box's width as the minimum
    // width and its height as the item height.
    const auto options = lf.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::downwards);
    EXPECT_EQ (options.getMinimumWidth(), 115);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getStandardItemHeight(), 35);
    // Both values stay 0 even though the box has id 2 selected.
    EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 0);
}
