// The drop-down's overlay: text and chevron measured in snapshot pixels
// against the bare kit background, at the design width and at half of it.

#include "DropdownTestSupport.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace DropdownTestSupport;

namespace
{
constexpr juce::uint32 enabledInk = 0xff353535;
constexpr juce::uint32 disabledInk = 0xffcacaca;

struct Dropdown
{
    Dropdown (int width, int height, const juce::String& item = "R10")
    {
        if (item.isNotEmpty())
        {
            box.addItem (item, 1);
            box.setSelectedId (1, juce::dontSendNotification);
        }

        box.setBounds (0, 0, width, height);
    }

    InkMap ink (juce::uint32 colour = enabledInk)
    {
        return InkMap (snapshot (box), bareBackground (box.getWidth(), box.getHeight()), juce::Colour (colour));
    }

    Orvane::DropdownComponent box { "Headphone", BinaryData::headphoneDropdown_svg, BinaryData::headphoneDropdown_svgSize };
};

/** A drop-down size and its drawing unit. */
struct ChevronCase
{
    int width;
    int height;
    float u; // width / 164
};

class DropdownChevron : public ::testing::TestWithParam<ChevronCase> {};
void PrintTo (const ChevronCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }
} // namespace

// The chevron runs from (w - 34u, h/2 - 3.5u) to (w - 27u, h/2 + 3.5u) to
// (w - 20u, h/2 - 3.5u), both arms at 45 degrees, 2u thick: every column
// crossing an arm holds 2u * sqrt 2 of ink, centred on the arm.
TEST_P (DropdownChevron, ArmsLieOnTheirLinesWithTheirThickness)
{
    const auto c = GetParam();
    Dropdown dropdown (c.width, c.height, {});
    const auto ink = dropdown.ink();

    const auto cy = (float) c.height / 2.0f;
    const auto left = (float) c.width - 34.0f * c.u;
    const auto tip = (float) c.width - 27.0f * c.u;
    const auto right = (float) c.width - 20.0f * c.u;
    const auto top = cy - 3.5f * c.u;
    const auto expectedColumnInk = 2.0f * c.u * std::sqrt (2.0f);

    int columnsChecked = 0;

    for (int x = 0; x < c.width; ++x)
    {
        const auto centre = (float) x + 0.5f;
        float lineY;

        // Keep clear of the caps and of the tip's miter, where columns hold more.
        if (centre > left + 1.5f * c.u + 0.5f && centre < tip - 2.5f * c.u - 0.5f)
            lineY = top + (centre - left);
        else if (centre > tip + 2.5f * c.u + 0.5f && centre < right - 1.5f * c.u - 0.5f)
            lineY = top + (right - centre);
        else
            continue;

        ++columnsChecked;
        EXPECT_NEAR (ink.columnSum (x, 0, c.height), expectedColumnInk, 0.2f * expectedColumnInk + 0.1f) << "column " << x;
        EXPECT_NEAR (ink.columnCentroid (x, 0, c.height), lineY, 0.3f) << "column " << x;
    }

    EXPECT_GE (columnsChecked, 2);

    // Nothing outside the stroke: round caps reach 1u beyond the ends, the
    // 90-degree miter sqrt 2 u below the tip.
    const auto inked = ink.inkBounds ({ 0, 0, c.width, c.height }, 0.05f);
    EXPECT_GE ((float) inked.getX(), std::floor (left - 1.0f * c.u) - 1.0f);
    EXPECT_LE ((float) inked.getRight(), std::ceil (right + 1.0f * c.u) + 1.0f);
    EXPECT_GE ((float) inked.getY(), std::floor (top - 1.0f * c.u) - 1.0f);
    EXPECT_LE ((float) inked.getBottom(), std::ceil (cy + 3.5f * c.u + std::sqrt (2.0f) * c.u) + 1.0f);
    EXPECT_GT ((float) inked.getRight(), right); // the right arm is really there
    EXPECT_LT ((float) inked.getX(), left + 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Widths, DropdownChevron,
                          ::testing::Values (ChevronCase { 164, 50, 1.0f },
                                             ChevronCase { 82, 50, 0.5f },   // halves, although the height does not
                                             ChevronCase { 164, 30, 1.0f },  // centred on any height
                                             ChevronCase { 328, 40, 2.0f }));

TEST (DropdownComponent, ChevronPointsAtTheDesignWidth)
{
    Dropdown dropdown (164, 50, {});
    const auto ink = dropdown.ink();

    // Its three points: (130, 21.5), (137, 28.5), (144, 21.5).
    EXPECT_GT (ink.at (130, 21), 0.3f);
    EXPECT_GT (ink.at (136, 27), 0.5f);
    EXPECT_GT (ink.at (143, 21), 0.3f);
    // Inside the V and well below the tip stays clear.
    EXPECT_EQ (ink.at (137, 21), 0.0f);
    EXPECT_EQ (ink.at (137, 32), 0.0f);
    EXPECT_EQ (ink.at (127, 25), 0.0f);
    EXPECT_EQ (ink.at (147, 25), 0.0f);
}

// Text 16u high from x = 13u, vertically centred. The ink of "R10" is as high
// as FreeType measures its tallest glyph, and starts at R's own left bearing.
TEST (DropdownComponent, TextHeightAndStartFollowTheWidth)
{
    BoldFontMetrics font;
    ASSERT_NE (font.face, nullptr);
    const auto tallest = juce::jmax (font.glyphHeight ('R'), font.glyphHeight ('1'), font.glyphHeight ('0'));

    for (const auto& [width, u] : { std::pair { 164, 1.0f }, std::pair { 82, 0.5f }, std::pair { 328, 2.0f } })
    {
        SCOPED_TRACE (width);
        Dropdown dropdown (width, 50);
        const auto ink = dropdown.ink();
        const auto text = ink.inkBounds ({ 0, 0, (int) (120.0f * u), 50 }, 0.5f);
        ASSERT_FALSE (text.isEmpty());

        const auto fontHeight = 16.0f * u;
        EXPECT_NEAR ((float) text.getHeight(), tallest * fontHeight, 1.0f);
        EXPECT_NEAR ((float) text.getX(), 13.0f * u + font.leftBearing ('R') * fontHeight, 1.0f);
        const auto capital = ink.inkBounds ({ 0, 0, text.getX() + (int) (6.0f * u), 50 }, 0.5f); // "R" alone
        EXPECT_NEAR (capital.toFloat().getCentreY(), font.capitalCentreY (25.0f, fontHeight, 'R'), 0.5f + 0.5f * u);
        // "R10" is three glyphs wide, nowhere near the chevron.
        EXPECT_LT ((float) text.getRight(), 13.0f * u + 3.0f * fontHeight);
    }
}

TEST (DropdownComponent, EmptyTextDrawsOnlyTheChevron)
{
    Dropdown dropdown (164, 50, {});
    ASSERT_TRUE (dropdown.box.getText().isEmpty());
    const auto ink = dropdown.ink();

    EXPECT_TRUE (ink.inkBounds ({ 0, 0, 127, 50 }, 0.0f).isEmpty());
    EXPECT_FALSE (ink.inkBounds ({ 127, 0, 37, 50 }).isEmpty());
}

// A text too long for the box is cut and ends in dots: right of the chevron
// the ink is only a few rows at the foot of the letters.
TEST (DropdownComponent, LongTextEndsInAnEllipsis)
{
    Dropdown dropdown (164, 50, "RRRRRRRRRRRRRRRRRRRRRRRR");
    const auto ink = dropdown.ink();

    const auto letters = ink.inkBounds ({ 0, 0, 125, 50 });
    const auto tail = ink.inkBounds ({ 147, 0, 17, 50 });
    ASSERT_FALSE (letters.isEmpty());
    ASSERT_FALSE (tail.isEmpty()) << "the cut text should end in dots near the right edge";

    EXPECT_LE (tail.getHeight(), 4);
    EXPECT_NEAR (tail.getBottom(), letters.getBottom(), 1);
    EXPECT_LE (tail.getRight(), 164);
}

// Fully inked pixels (a 64 px font and 8 px stroke at four times the design
// width) show the colour itself: dark while enabled, grey while the drop-down
// or any parent is disabled, dark again once enabled.
TEST (DropdownComponent, InkColourFollowsEnablementOfItselfAndItsParents)
{
    juce::Component parent;
    Dropdown dropdown (656, 200);
    parent.setBounds (0, 0, 700, 250);
    parent.addAndMakeVisible (dropdown.box);

    auto darkest = [&] { return darkestGreen (snapshot (dropdown.box)); };
    const auto dark = (int) juce::Colour (enabledInk).getGreen();
    const auto grey = (int) juce::Colour (disabledInk).getGreen();

    EXPECT_NEAR (darkest(), dark, 1);

    dropdown.box.setEnabled (false);
    EXPECT_NEAR (darkest(), grey, 1);

    dropdown.box.setEnabled (true);
    EXPECT_NEAR (darkest(), dark, 1);

    parent.setEnabled (false);
    EXPECT_FALSE (dropdown.box.isEnabled());
    EXPECT_NEAR (darkest(), grey, 1);

    parent.setEnabled (true);
    EXPECT_NEAR (darkest(), dark, 1);
}

TEST (DropdownComponent, OwnsItsLookAndFeelWithThePopupColours)
{
    Dropdown dropdown (164, 50);
    auto& lf = dropdown.box.getDropdownLookAndFeel();

    EXPECT_EQ (&dropdown.box.getLookAndFeel(), &lf);
    EXPECT_EQ (lf.popupScale, 1.0f);
    EXPECT_EQ (lf.getPopupMenuFont().getHeight(), 16.0f); // before any popup

    const std::pair<int, juce::uint32> colours[] = {
        { juce::PopupMenu::backgroundColourId, 0xffffffff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffececec },
        { juce::PopupMenu::textColourId, 0xff353535 },
        { juce::PopupMenu::highlightedTextColourId, 0xff353535 },
    };

    for (const auto& [id, argb] : colours)
    {
        EXPECT_TRUE (lf.isColourSpecified (id)) << std::hex << id;
        EXPECT_EQ (lf.findColour (id).getARGB(), argb) << std::hex << id;
    }
}

namespace
{
/** The framework's software renderer, keeping every font it is told to draw
    with. */
struct FontRecordingRenderer : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void setFont (const juce::Font& font) override
    {
        fonts.push_back (font);
        juce::LowLevelGraphicsSoftwareRenderer::setFont (font);
    }

    std::vector<juce::Font> fonts;
};

/** Draws enough other text that the framework's cache of laid-out text (the
    last 128 texts drawn, each with its font) holds nothing drawn earlier. */
void pushOutCachedText()
{
    juce::Image canvas (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (canvas);
    g.setFont (juce::Font (10.0f));

    for (int i = 0; i < 200; ++i)
        g.drawText (juce::String (i), juce::Rectangle<float> (0.0f, 0.0f, 8.0f, 8.0f), juce::Justification::centredLeft, true);
}
} // namespace

// The embedded typeface the box text and the popup use lives as long as
// some drop-down does, not as long as the process: once the last drop-down
// has gone and the framework's caches of text and glyphs have let go, only
// the references this test took are left.
TEST (DropdownComponent, EmbeddedTypefaceGoesWithTheLastDropdown)
{
    const auto embeddedName = Orvane::DropdownLookAndFeel::createEmbeddedBoldFont().getTypefaceName();
    std::vector<juce::Typeface::Ptr> used;

    {
        Dropdown first (164, 50);
        Dropdown second (82, 25);

        for (auto* dropdown : { &first, &second })
        {
            juce::Image canvas (juce::Image::ARGB, dropdown->box.getWidth(), dropdown->box.getHeight(), true);
            FontRecordingRenderer renderer (canvas);
            {
                juce::Graphics g (renderer);
                dropdown->box.paintEntireComponent (g, false);
            }

            for (const auto& font : renderer.fonts)
                if (font.getTypefaceName() == embeddedName)
                    used.push_back (font.getTypefacePtr());

            used.push_back (dropdown->box.getDropdownLookAndFeel().getPopupMenuFont().getTypefacePtr());
        }

        ASSERT_GE (used.size(), 4u); // both boxes drew their text with it
    }

    pushOutCachedText();
    juce::Typeface::clearTypefaceCache();

    for (const auto& typeface : used)
        EXPECT_EQ (typeface->getReferenceCount(), (int) std::count (used.begin(), used.end(), typeface));
}
