#pragma once

#include "editor/DropdownComponent.h"

#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <vector>

/** Shared by the drop-down and preset-area tests: snapshots, what an overlay
    adds to the bare background, and measures of the embedded bold font read
    with FreeType rather than through the framework. */
namespace DropdownTestSupport
{
/** The component as painted, laid over white: the background image is
    fitted to the box keeping its aspect ratio, so parts of a box may be
    transparent, and ink must show there as well. */
inline juce::Image snapshot (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.drawImageAt (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f), 0, 0);
    return image;
}

/** The drop-down's background alone, as the kit draws it (its overlay is
    empty): what every pixel of an Orvane drop-down of that size shows where
    nothing is drawn over it. */
inline juce::Image bareBackground (int width, int height)
{
    Tessarine::SVGComponents::DropdownComponent bare ("bare", BinaryData::headphoneDropdown_svg,
                                                      BinaryData::headphoneDropdown_svgSize);
    bare.setBounds (0, 0, width, height);
    return snapshot (bare);
}

/** Per pixel, how far the drawn image has moved from the background towards
    the ink colour: 0 untouched, 1 fully inked (green channel, clamped). */
struct InkMap
{
    InkMap (const juce::Image& drawn, const juce::Image& background, juce::Colour ink)
        : width (drawn.getWidth()), height (drawn.getHeight()), coverage ((size_t) (width * height), 0.0f)
    {
        const juce::Image::BitmapData d (drawn, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (background, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto bg = (float) b.getPixelColour (x, y).getGreen();
                const auto px = (float) d.getPixelColour (x, y).getGreen();
                const auto span = bg - (float) ink.getGreen();
                coverage[(size_t) (y * width + x)] = span == 0.0f ? 0.0f : juce::jlimit (0.0f, 1.0f, (bg - px) / span);
            }
    }

    float at (int x, int y) const { return coverage[(size_t) (y * width + x)]; }

    float columnSum (int x, int fromRow, int toRow) const
    {
        float sum = 0.0f;
        for (int y = fromRow; y < toRow; ++y)
            sum += at (x, y);
        return sum;
    }

    /** Coverage-weighted mean of the pixel centres' y in one column. */
    float columnCentroid (int x, int fromRow, int toRow) const
    {
        float sum = 0.0f, weighted = 0.0f;
        for (int y = fromRow; y < toRow; ++y)
        {
            sum += at (x, y);
            weighted += at (x, y) * ((float) y + 0.5f);
        }
        return sum > 0.0f ? weighted / sum : -1.0f;
    }

    /** The smallest rectangle holding every pixel of coverage above the
        threshold inside the area; empty when there is none. */
    juce::Rectangle<int> inkBounds (juce::Rectangle<int> area, float threshold = 0.25f) const
    {
        int left = width, top = height, right = -1, bottom = -1;
        area = area.getIntersection ({ 0, 0, width, height });

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (at (x, y) > threshold)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
    }

    int width, height;
    std::vector<float> coverage;
};

/** The darkest green value in the image. */
inline int darkestGreen (const juce::Image& image)
{
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
    int darkest = 255;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            darkest = juce::jmin (darkest, (int) d.getPixelColour (x, y).getGreen());

    return darkest;
}

/** Glyph measures of the embedded bold font in the framework's font unit
    (ascender + descender = 1 font height), read by FreeType. */
struct BoldFontMetrics
{
    BoldFontMetrics()
    {
        if (FT_Init_FreeType (&library) == 0)
            FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (BinaryData::fontBold_otf),
                                BinaryData::fontBold_otfSize, 0, &face);
    }

    ~BoldFontMetrics()
    {
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    float unitsPerHeight() const { return (float) (face->ascender - face->descender); }

    /** Distance from the top of the font's line box to the baseline. */
    float ascent() const { return (float) face->ascender / unitsPerHeight(); }

    /** Where the ink of capitals sitting on the baseline is centred, for a
        line box of the given height centred on centreY. */
    float capitalCentreY (float centreY, float fontHeight, juce::juce_wchar capital) const
    {
        const auto baseline = centreY - fontHeight / 2.0f + ascent() * fontHeight;
        return baseline - glyphHeight (capital) * fontHeight / 2.0f;
    }

    float glyphHeight (juce::juce_wchar c) const
    {
        FT_Load_Glyph (face, FT_Get_Char_Index (face, (FT_ULong) c), FT_LOAD_NO_SCALE);
        return (float) face->glyph->metrics.height / unitsPerHeight();
    }

    float leftBearing (juce::juce_wchar c) const
    {
        FT_Load_Glyph (face, FT_Get_Char_Index (face, (FT_ULong) c), FT_LOAD_NO_SCALE);
        return (float) face->glyph->metrics.horiBearingX / unitsPerHeight();
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};
} // namespace DropdownTestSupport
