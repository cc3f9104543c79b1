// The two embedded typefaces: both load through the framework's
// typeface-from-memory call, and both hold a real glyph (not the notdef
// glyph) for every character that the editor draws with them.

#include "BinaryData.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace
{
struct FontCase
{
    const char* name;
    const char* data;
    int size;
    const char* characters; // every character drawn with this font
    int expectedWidthClassAtMost;
};

// The drop-down items ("R10", "R20", "R30", "P40", "P60") and the dots of the
// ellipsis that cuts a text too long for its box; the knobs' value texts
// ("0", "+3.5", "-12.0").
const FontCase fontCases[] = {
    { "fontBold_otf", BinaryData::fontBold_otf, BinaryData::fontBold_otfSize, "R123P460.", 5 },
    { "fontBoldCondensed_otf", BinaryData::fontBoldCondensed_otf, BinaryData::fontBoldCondensed_otfSize, "+-.0123456789", 4 },
};

struct FreeTypeFace
{
    FreeTypeFace (const char* data, int size)
    {
        if (FT_Init_FreeType (&library) == 0)
            FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (data), size, 0, &face);
    }

    ~FreeTypeFace()
    {
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

class FontTest : public ::testing::TestWithParam<FontCase> {};
void PrintTo (const FontCase& font, std::ostream* os) { *os << font.name; }

std::string fontName (const ::testing::TestParamInfo<FontCase>& info)
{
    return juce::String (info.param.name).upToLastOccurrenceOf ("_otf", false, false).toStdString();
}
} // namespace

TEST_P (FontTest, IsABoldOpenTypeFontWithCffOutlines)
{
    const auto& font = GetParam();
    ASSERT_GT (font.size, 4);
    EXPECT_EQ (std::string (font.data, 4), "OTTO");

    FreeTypeFace ft (font.data, font.size);
    ASSERT_NE (ft.face, nullptr);
    EXPECT_EQ (ft.face->units_per_EM, 1000);
    EXPECT_TRUE (FT_IS_SCALABLE (ft.face));

    auto* os2 = static_cast<TT_OS2*> (FT_Get_Sfnt_Table (ft.face, FT_SFNT_OS2));
    ASSERT_NE (os2, nullptr);
    EXPECT_EQ (os2->usWeightClass, 700);
    EXPECT_LE (os2->usWidthClass, font.expectedWidthClassAtMost);
}

TEST_P (FontTest, MapsEveryNeededCharacterToARealGlyph)
{
    const auto& font = GetParam();
    FreeTypeFace ft (font.data, font.size);
    ASSERT_NE (ft.face, nullptr);

    // The check itself must be able to fail: a character the font lacks maps to notdef.
    EXPECT_EQ (FT_Get_Char_Index (ft.face, 0x4E00), 0u);

    for (auto c : juce::String (font.characters))
    {
        const auto index = FT_Get_Char_Index (ft.face, (FT_ULong) c);
        EXPECT_NE (index, 0u) << "'" << (char) c << "' is missing from " << font.name;

        ASSERT_EQ (FT_Load_Glyph (ft.face, index, FT_LOAD_NO_SCALE), 0);
        EXPECT_GT (ft.face->glyph->outline.n_points, 0) << "'" << (char) c << "' has no outline";
    }
}

TEST_P (FontTest, LoadsAsATypefaceFromMemoryAndDrawsEveryNeededCharacter)
{
    const auto& font = GetParam();
    auto typeface = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
    ASSERT_NE (typeface, nullptr);
    EXPECT_GT (typeface->getAscent(), 0.5f);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    const juce::String text (font.characters);
    typeface->getGlyphPositions (text, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), text.length());

    for (int i = 0; i < glyphs.size(); ++i)
    {
        juce::Path outline;
        EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[i], outline)) << font.name << " '" << (char) text[i] << "'";
        EXPECT_FALSE (outline.isEmpty()) << font.name << " '" << (char) text[i] << "'";
        EXPECT_GT (offsets[i + 1], offsets[i]) << "'" << (char) text[i] << "' has no advance";
    }

    // The outlines are the font's own, not a fallback's: each is as high as
    // FreeType measures that glyph in the font data (in the framework's unit,
    // ascent + descent = 1).
    FreeTypeFace ft (font.data, font.size);
    ASSERT_NE (ft.face, nullptr);
    const auto unitsPerHeight = (float) (ft.face->ascender - ft.face->descender);

    for (int i = 0; i < glyphs.size(); ++i)
    {
        juce::Path outline;
        typeface->getOutlineForGlyph (glyphs[i], outline);
        ASSERT_EQ (FT_Load_Glyph (ft.face, FT_Get_Char_Index (ft.face, (FT_ULong) text[i]), FT_LOAD_NO_SCALE), 0);
        const auto expectedHeight = (float) ft.face->glyph->metrics.height / unitsPerHeight;
        EXPECT_NEAR (outline.getBounds().getHeight(), expectedHeight, 0.01f) << font.name << " '" << (char) text[i] << "'";
    }
}

TEST (EmbeddedFonts, TheCondensedFontIsNarrowerThanTheNormalOne)
{
    auto bold = juce::Typeface::createSystemTypefaceFor (BinaryData::fontBold_otf, (size_t) BinaryData::fontBold_otfSize);
    auto condensed = juce::Typeface::createSystemTypefaceFor (BinaryData::fontBoldCondensed_otf, (size_t) BinaryData::fontBoldCondensed_otfSize);
    ASSERT_NE (bold, nullptr);
    ASSERT_NE (condensed, nullptr);
    EXPECT_LT (condensed->getStringWidth ("-12.0"), bold->getStringWidth ("-12.0") * 0.9f);
}

INSTANTIATE_TEST_SUITE_P (EmbeddedFonts, FontTest, ::testing::ValuesIn (fontCases), fontName);
