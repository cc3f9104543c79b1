/*
 * Tests the Nemi renderer API and SvgParseHolder. SVG bytes are parsed into a document with a set
 * of render options, and its intrinsic size can be queried. The document then renders either into
 * a caller's buffer of premultiplied 32-bit words, fitted to a width or height, or into a
 * juce::Image over an optional background. ParsedDocument wraps the create, parse and destroy
 * calls so each test releases what it made. Buffer words are compared raw as premultiplied values.
 * Image pixels go through argbAt or getPixelAt and come back unpremultiplied.
 */
#include "SvgTestData.h"

#include <svgkit/SvgParseHolder.h>
#include <svgkit/SvgRenderer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Nemi;

namespace
{
// Creates the render options first because the parse call takes them, then parses into document.
// The destructor releases both.
struct ParsedDocument
{
    explicit ParsedDocument (const void* data, std::size_t numBytes)
    {
        options = createRenderOptions();
        result = parseSvgDocument (data, numBytes, options, &document);
    }

    explicit ParsedDocument (const juce::MemoryBlock& block)
        : ParsedDocument (block.getData(), block.getSize()) {}

    explicit ParsedDocument (const std::string& text)
        : ParsedDocument (text.data(), text.size()) {}

    ~ParsedDocument()
    {
        destroyRenderOptions (options);
        destroySvgDocument (document);
    }

    SvgRenderOptions* options = nullptr;
    SvgDocument* document = nullptr;
    // Stays -1 until the parse call returns; the tests treat 0 as success.
    std::int32_t result = -1;
};

// A premultiplied framework pixel in memory, as the renderer writes it.
juce::uint32 wordAt (const std::vector<juce::uint32>& pixels, int width, int x, int y)
{
    // Row-major layout with a stride equal to the width.
    return pixels[(size_t) (y * width + x)];
}
} // namespace

TEST (SvgRenderer, ParseFailuresGiveNoDocument)
{
    const std::string garbage = "this is not an SVG document";
    const std::string wrongRoot = "<html><body/></html>";
    const auto& truncated = SvgTestData::file ("broken.svg");

    struct Case { const char* name; const void* data; std::size_t size; };
    // Null data with a nonzero size, zero bytes, non-XML text, XML with a non-SVG root and a
    // truncated file must each give a nonzero result and no document.
    const Case cases[] = {
        { "null data", nullptr, 100 },
        { "empty buffer", garbage.data(), 0 },
        { "garbage", garbage.data(), garbage.size() },
        { "wrong root", wrongRoot.data(), wrongRoot.size() },
        { "truncated", truncated.getData(), truncated.getSize() },
    };

    for (const auto& c : cases)
    {
        ParsedDocument parsed (c.data, c.size);
        EXPECT_NE (parsed.result, 0) << c.name;
        EXPECT_EQ (parsed.document, nullptr) << c.name;
    }
}

TEST (SvgRenderer, ParsesFromTheByteCountWithoutTerminator)
{
    // Trailing bytes past the count must not be read: cut a valid document
    // out of a larger buffer whose remainder is not XML.
    const std::string valid = SvgTestData::solid ("#ff0000");
    const std::string padded = valid + "<<<garbage";

    // Only valid.size() bytes are passed; the garbage after them must not be parsed.
    ParsedDocument parsed (padded.data(), valid.size());
    EXPECT_EQ (parsed.result, 0);
    EXPECT_NE (parsed.document, nullptr);
}

TEST (SvgRenderer, IntrinsicSizeFromRootSizeOrViewBox)
{
    struct Case { const char* file; double width, height; };
    // The size comes from the root's width and height when given, otherwise from the view box.
    const Case cases[] = {
        { "red_200x100.svg", 200.0, 100.0 },
        { "red_165x51.svg", 165.0, 51.0 },
        { "red_viewbox_50x100.svg", 50.0, 100.0 },     // only a view box
        { "logo_viewbox_square.svg", 64.0, 64.0 },     // square logo stays square
    };

    for (const auto& c : cases)
    {
        ParsedDocument parsed (SvgTestData::file (c.file));
        ASSERT_EQ (parsed.result, 0) << c.file;

        double w = -1.0, h = -1.0;
        getSvgImageSize (parsed.document, &w, &h);
        EXPECT_DOUBLE_EQ (w, c.width) << c.file;
        EXPECT_DOUBLE_EQ (h, c.height) << c.file;
    }

    // Percentage sizes cannot be resolved without a viewport: the view box
    // gives the size.
    ParsedDocument percent (std::string ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" height=\"100%\" "
                                         "viewBox=\"0 0 30 10\"/>"));
    ASSERT_EQ (percent.result, 0);
    double w = 0.0, h = 0.0;
    getSvgImageSize (percent.document, &w, &h);
    EXPECT_DOUBLE_EQ (w, 30.0);
    EXPECT_DOUBLE_EQ (h, 10.0);
}

TEST (SvgRenderer, RendersPremultipliedFrameworkPixelsFittedToWidthOrHeight)
{
    ParsedDocument parsed (SvgTestData::file ("left_half_red.svg")); // 100 x 100, left half red
    ASSERT_EQ (parsed.result, 0);

    // The drawing is square, so fitting to width 10 or height 10 both give 10 x 10, with columns 0
    // to 4 red and 5 to 9 untouched.
    for (auto mode : { fitWidth, fitHeight })
    {
        constexpr int size = 10;
        std::vector<juce::uint32> pixels (size * size, 0u);
        renderSvgDocument (parsed.document, { mode, (float) size }, size, size, pixels.data());

        for (int y = 0; y < size; ++y)
        {
            // Opaque red is the same word whether premultiplied or not.
            EXPECT_EQ (wordAt (pixels, size, 2, y), 0xffff0000u) << "mode " << mode << " row " << y;
            EXPECT_EQ (wordAt (pixels, size, 7, y), 0x00000000u) << "mode " << mode << " row " << y;
        }
    }
}

TEST (SvgRenderer, CompositesOverTheBufferAndClipsToIt)
{
    ParsedDocument parsed (SvgTestData::file ("left_half_red.svg"));
    ASSERT_EQ (parsed.result, 0);

    // Fit to twice the buffer width: only the red left half lands inside.
    constexpr int width = 8, height = 4;
    std::vector<juce::uint32> pixels (width * height, 0xff00ff00u);
    // A width of 16 scales the 100-wide drawing by 0.16, so the red half covers columns 0 to 7,
    // which is the whole 8-wide buffer. Opaque red replaces the green.
    renderSvgDocument (parsed.document, { fitWidth, 16.0f }, width, height, pixels.data());

    for (auto word : pixels)
        EXPECT_EQ (word, 0xffff0000u);

    // At half size the right half of the buffer keeps the green beneath.
    std::fill (pixels.begin(), pixels.end(), 0xff00ff00u);
    // A width of 4 gives a 4 x 4 drawing whose red half covers columns 0 and 1 only.
    renderSvgDocument (parsed.document, { fitWidth, 4.0f }, width, height, pixels.data());
    EXPECT_EQ (wordAt (pixels, width, 0, 0), 0xffff0000u);
    EXPECT_EQ (wordAt (pixels, width, 1, 3), 0xffff0000u);
    EXPECT_EQ (wordAt (pixels, width, 2, 0), 0xff00ff00u);
    EXPECT_EQ (wordAt (pixels, width, 7, 3), 0xff00ff00u);
}

TEST (SvgRenderer, RefusesSizesBelowOnePixelWithoutTouchingTheBuffer)
{
    ParsedDocument parsed (SvgTestData::file ("red_200x100.svg"));
    ASSERT_EQ (parsed.result, 0);

    // Any write to the buffer would replace this value.
    constexpr juce::uint32 sentinel = 0x12345678u;
    std::vector<juce::uint32> pixels (16, sentinel);

    struct Case { SvgFitTo fit; std::uint32_t width, height; const SvgDocument* document; };
    // A fit below one pixel, zero, negative, NaN, infinite, a zero-width or zero-height buffer, no
    // document, or an unknown fit mode must each leave the buffer untouched.
    const Case cases[] = {
        { { fitWidth, 0.5f }, 4, 4, parsed.document },
        { { fitHeight, 0.0f }, 4, 4, parsed.document },
        { { fitWidth, -3.0f }, 4, 4, parsed.document },
        { { fitWidth, std::numeric_limits<float>::quiet_NaN() }, 4, 4, parsed.document },
        { { fitWidth, std::numeric_limits<float>::infinity() }, 4, 4, parsed.document },
        { { fitWidth, 4.0f }, 0, 4, parsed.document },
        { { fitWidth, 4.0f }, 4, 0, parsed.document },
        { { fitWidth, 4.0f }, 4, 4, nullptr },
        { { 99, 4.0f }, 4, 4, parsed.document },
    };

    for (const auto& c : cases)
    {
        renderSvgDocument (c.document, c.fit, c.width, c.height, pixels.data());

        for (auto word : pixels)
            ASSERT_EQ (word, sentinel) << "mode " << c.fit.mode << " value " << c.fit.value;
    }

    // A null buffer is accepted without writing anything.
    renderSvgDocument (parsed.document, { fitWidth, 4.0f }, 4, 4, nullptr); // no buffer: no crash
}

TEST (SvgRenderer, RenderToImageGivesFrameworkColoursAndTransparency)
{
    ParsedDocument parsed (SvgTestData::file ("left_half_red.svg"));
    ASSERT_EQ (parsed.result, 0);

    // The arguments are the document, the fit, the background colour and the image area. A
    // transparent background leaves uncovered pixels at alpha 0.
    const auto image = renderSvgToImage (parsed.document, { fitWidth, 20.0f }, juce::Colour (0x00000000),
                                         { 0, 0, 20, 20 });
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (image.getWidth(), 20);
    EXPECT_EQ (image.getHeight(), 20);

    // At width 20 the red half fills columns 0 to 9, and columns 10 to 19 stay transparent.
    EXPECT_EQ (SvgTestData::argbAt (image, 0, 0), 0xffff0000u);
    EXPECT_EQ (SvgTestData::argbAt (image, 9, 19), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (10, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (19, 19).getAlpha(), 0);

    // Blue and half-transparent green: channel order and premultiplication.
    ParsedDocument tinted (std::string ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"1\">"
                                        "<rect width=\"1\" height=\"1\" fill=\"#0000ff\"/>"
                                        "<rect x=\"1\" width=\"1\" height=\"1\" fill=\"#00ff00\" fill-opacity=\"0.5\"/></svg>"));
    ASSERT_EQ (tinted.result, 0);
    const auto tintedImage = renderSvgToImage (tinted.document, { fitWidth, 2.0f }, juce::Colour (0x00000000),
                                               { 0, 0, 2, 1 });
    // Blue lands in the blue channel, which shows that the channel order matches the framework's.
    EXPECT_EQ (SvgTestData::argbAt (tintedImage, 0, 0), 0xff0000ffu);

    // Green at 0.5 opacity is stored premultiplied with alpha near 128. Reading the pixel
    // unpremultiplies it, so green comes back near 255 within rounding.
    const auto half = tintedImage.getPixelAt (1, 0);
    EXPECT_NEAR (half.getAlpha(), 128, 1);
    EXPECT_EQ (half.getRed(), 0);
    EXPECT_EQ (half.getBlue(), 0);
    EXPECT_GE (half.getGreen(), 253); // unpremultiplied back to full green

    // A background shows where the drawing leaves the image uncovered.
    const auto onWhite = renderSvgToImage (parsed.document, { fitWidth, 4.0f }, juce::Colours::white, { 0, 0, 4, 4 });
    // The left half is red, and column 3 is in the uncovered right half, so it shows the white
    // background.
    EXPECT_EQ (SvgTestData::argbAt (onWhite, 0, 0), 0xffff0000u);
    EXPECT_EQ (SvgTestData::argbAt (onWhite, 3, 3), 0xffffffffu);
}

TEST (SvgRenderer, RenderToImageOfNoSizeIsNull)
{
    ParsedDocument parsed (SvgTestData::file ("red_200x100.svg"));
    ASSERT_EQ (parsed.result, 0);

    // A zero-width area, a fit below one pixel or a null document each give a null image instead
    // of an empty one.
    EXPECT_TRUE (renderSvgToImage (parsed.document, { fitWidth, 4.0f }, {}, { 0, 0, 0, 4 }).isNull());
    EXPECT_TRUE (renderSvgToImage (parsed.document, { fitWidth, 0.5f }, {}, { 0, 0, 4, 4 }).isNull());
    EXPECT_TRUE (renderSvgToImage (nullptr, { fitWidth, 4.0f }, {}, { 0, 0, 4, 4 }).isNull());
}

// Moving a holder hands over the options and document pointers and sets the source's to null. A
// failed parse still leaves the options it created.
TEST (SvgParseHolder, MovingLeavesTheSourceEmptyAndFailureKeepsOnlyOptions)
{
    const auto& bytes = SvgTestData::file ("red_200x100.svg");

    SvgParseHolder holder;
    ASSERT_TRUE (holder.parse (bytes.getData(), SvgTestData::size (bytes)));
    ASSERT_NE (holder.options, nullptr);
    ASSERT_NE (holder.document, nullptr);

    auto* document = holder.document;
    SvgParseHolder moved (std::move (holder));
    EXPECT_EQ (holder.options, nullptr);
    EXPECT_EQ (holder.document, nullptr);
    EXPECT_EQ (moved.document, document);

    SvgParseHolder assigned;
    assigned = std::move (moved);
    EXPECT_EQ (moved.document, nullptr);
    EXPECT_EQ (assigned.document, document);

    SvgParseHolder failed;
    const std::string garbage = "<svg";
    EXPECT_FALSE (failed.parse (garbage.data(), (int) garbage.size()));
    EXPECT_NE (failed.options, nullptr);
    EXPECT_EQ (failed.document, nullptr);

    // The holder's parse takes an int size and rejects a negative one.
    EXPECT_FALSE (failed.parse (bytes.getData(), -5));
    EXPECT_EQ (failed.document, nullptr);
}
