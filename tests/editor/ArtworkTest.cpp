// The editor's SVG artwork, checked with librsvg directly (independently of
// the kit's own renderer): every image parses, has the size the editor's
// layout expects, renders with visible content, uses only the features the
// renderer is relied on for, and shows its state in the right colours.

#include "BinaryData.h"
#include "svgkit/SvgParseHolder.h"
#include "svgkit/SvgRenderer.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>
#include "RsvgTestRender.h"

#include <cmath>
#include <memory>
#include <set>

using namespace RsvgTestRender;

namespace
{
// One embedded image together with the viewBox size the editor's layout expects it to declare.
struct ArtworkSpec
{
    // The BinaryData resource name, "_svg" suffix included; the catalogue test compares it against
    // namedResourceList, and artworkName trims it to name each test.
    const char* name;
    const char* data;
    // Byte count passed alongside the data; the plain-text test requires that these bytes contain
    // no zero, so the length never comes from a terminator.
    int size;
    // Compared exactly with the viewBox and the width and height attributes, and truncated to
    // whole pixels when rendering at declared size.
    double width, height;
    // Set only for the logo in the table: its root declares a viewBox but no width or height.
    bool viewBoxOnly;
};

// Builds the name string and both BinaryData identifiers from one token, so a row's name always
// matches its resource; every row made this way expects explicit width and height.
#define ARTWORK(name, w, h) ArtworkSpec { #name "_svg", BinaryData::name##_svg, BinaryData::name##_svgSize, w, h, false }

// Declared sizes: the aspect ratios that the editor's layout places each image in.
const ArtworkSpec artworkTable[] = {
    { "logo_svg", BinaryData::logo_svg, BinaryData::logo_svgSize, 100, 100, true },
    ARTWORK (title, 508, 77),
    ARTWORK (presetHeader, 369, 28),
    ARTWORK (customHeader, 407, 28),
    ARTWORK (eqGraphGrid, 1011, 270),
    ARTWORK (switchOn, 60, 33),
    ARTWORK (switchOnMasterBypassed, 60, 33),
    ARTWORK (switchOff, 60, 32),
    ARTWORK (knobSub, 100, 108),
    ARTWORK (knobBass, 100, 108),
    ARTWORK (knobMid, 100, 108),
    ARTWORK (knobUpperMid, 100, 108),
    ARTWORK (knobTreble, 100, 108),
    ARTWORK (masterKnob, 89, 88),
    ARTWORK (masterKnobDisabled, 89, 88),
    ARTWORK (macroBackdrop, 437, 107),
    ARTWORK (macroBackdropDisabled, 437, 106),
    ARTWORK (headphoneDropdown, 165, 51),
    ARTWORK (earpadsDropdown, 165, 51),
    ARTWORK (transparentOff, 165, 51),
    ARTWORK (transparentOn, 165, 51),
    ARTWORK (transparentDisabledOff, 165, 51),
    ARTWORK (transparentDisabledOn, 165, 51),
    ARTWORK (naturalOff, 165, 51),
    ARTWORK (naturalOn, 165, 51),
    ARTWORK (naturalDisabledOff, 165, 51),
    ARTWORK (naturalDisabledOn, 165, 51),
    ARTWORK (masterBackdrop, 153, 95),
    ARTWORK (saveOffUp, 59, 26),
    ARTWORK (saveOffDown, 59, 26),
    ARTWORK (saveOnUp, 59, 26),
    ARTWORK (saveOnDown, 59, 26),
};

#undef ARTWORK

// Counts pixels at least half opaque, so faint antialiased fringes do not count as content.
int countVisiblePixels (const juce::Image& image)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() >= 128)
                ++count;

    return count;
}

// Smallest rectangle around the pixels at least half opaque; an image with none gives a
// default-constructed, empty rectangle.
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    juce::Rectangle<int> bounds;
    bool any = false;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() >= 128)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                // The first such pixel becomes the bounds; each later one widens them by union.
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }

    return bounds;
}

// Copies exactly size bytes, so the searches below see the whole file and never stop at a zero.
std::string textOf (const ArtworkSpec& spec)
{
    return std::string (spec.data, (size_t) spec.size);
}

// Parameterised over artworkTable; each TEST_P below runs once per row.
class ArtworkTest : public ::testing::TestWithParam<ArtworkSpec> {};
// Lets gtest print a failing parameter as its resource name instead of dumping the struct's bytes.
void PrintTo (const ArtworkSpec& spec, std::ostream* os) { *os << spec.name; }

// Turns "switchOn_svg" into "switchOn" for the test name; the names are unique because the
// catalogue test rejects duplicate rows.
std::string artworkName (const ::testing::TestParamInfo<ArtworkSpec>& info)
{
    return juce::String (info.param.name).upToLastOccurrenceOf ("_svg", false, false).toStdString();
}
} // namespace

// Checks the table and the embedded resources against each other in both directions, so a new SVG
// cannot go untested and a row cannot name a missing resource.
TEST (ArtworkCatalogue, EveryEmbeddedImageIsInTheTableExactlyOnce)
{
    std::set<std::string> expected;

    for (auto& spec : artworkTable)
        EXPECT_TRUE (expected.insert (spec.name).second) << spec.name << " listed twice";

    // One logo row plus thirty-one ARTWORK rows.
    EXPECT_EQ (expected.size(), 32u);

    std::set<std::string> embedded;

    // Only resources whose names end in "_svg" are collected; any other embedded resource is
    // ignored.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (juce::String (BinaryData::namedResourceList[i]).endsWith ("_svg"))
            embedded.insert (BinaryData::namedResourceList[i]);

    // Set equality fails on a missing image and on an extra one alike.
    EXPECT_EQ (embedded, expected);
}

TEST_P (ArtworkTest, IsPlainUtf8SvgWithoutUnsupportedFeatures)
{
    const auto& spec = GetParam();
    const auto text = textOf (spec);

    ASSERT_GT (spec.size, 0);
    // rfind with start position 0 can only match at the very beginning, so this checks that the
    // text does not open with a UTF-8 byte-order mark.
    EXPECT_NE (text.rfind ("\xEF\xBB\xBF", 0), 0u) << "byte-order mark";
    EXPECT_EQ (text.find ('\0'), std::string::npos) << "the byte count must not include a terminating zero";
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (spec.data, spec.size));

    // Lettering is outlines; the renderer is not relied on for text, gradients,
    // embedded images or style sheets.
    for (const char* forbidden : { "<text", "Gradient", "<image", "<style", "style=", "xlink:href", "<use", "<!DOCTYPE" })
        EXPECT_EQ (text.find (forbidden), std::string::npos) << spec.name << " uses " << forbidden;
}

TEST_P (ArtworkTest, DeclaresTheSizeAndViewBoxTheLayoutExpects)
{
    const auto& spec = GetParam();
    auto handle = parse (spec.data, spec.size);
    ASSERT_NE (handle, nullptr);

    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength width {}, height {};
    RsvgRectangle viewBox {};
    // Each has-flag tells whether the attribute is present; the lengths and the rectangle mean
    // nothing when their flag is false.
    rsvg_handle_get_intrinsic_dimensions (handle.get(), &hasWidth, &width, &hasHeight, &height, &hasViewBox, &viewBox);

    ASSERT_TRUE (hasViewBox);
    // A viewBox starting at the origin lets the probes below give coordinates directly in the
    // image's own units.
    EXPECT_DOUBLE_EQ (viewBox.x, 0.0);
    EXPECT_DOUBLE_EQ (viewBox.y, 0.0);
    EXPECT_DOUBLE_EQ (viewBox.width, spec.width);
    EXPECT_DOUBLE_EQ (viewBox.height, spec.height);

    if (spec.viewBoxOnly)
    {
        // Without width and height the root is 100 % of wherever it is drawn.
        const auto text = textOf (spec);
        const auto root = text.substr (text.find ("<svg"), text.find ('>') - text.find ("<svg"));
        // The search covers the text from "<svg" up to the first '>' in the file.
        EXPECT_EQ (root.find ("width"), std::string::npos) << root;
        EXPECT_EQ (root.find ("height"), std::string::npos) << root;
        // librsvg may report an absent size as 100 %, given as length 1.0 in percent units, so
        // either reading is accepted.
        EXPECT_TRUE (! hasWidth || (width.unit == RSVG_UNIT_PERCENT && width.length == 1.0));
        EXPECT_TRUE (! hasHeight || (height.unit == RSVG_UNIT_PERCENT && height.length == 1.0));
    }
    else
    {
        // Fixed-size images give their size in px and equal to the viewBox, so one unit is one
        // pixel at the declared size.
        ASSERT_TRUE (hasWidth && hasHeight);
        EXPECT_EQ (width.unit, RSVG_UNIT_PX);
        EXPECT_EQ (height.unit, RSVG_UNIT_PX);
        EXPECT_DOUBLE_EQ (width.length, spec.width);
        EXPECT_DOUBLE_EQ (height.length, spec.height);
    }
}

TEST_P (ArtworkTest, RendersAtItsDeclaredSizeWithVisibleContent)
{
    const auto& spec = GetParam();
    auto handle = parse (spec.data, spec.size);
    ASSERT_NE (handle, nullptr);

    // The table's sizes are whole numbers, so the casts lose nothing.
    const auto w = (int) spec.width, h = (int) spec.height;
    const auto image = render (handle.get(), w, h);
    ASSERT_TRUE (image.isValid());

    // Even the sparsest image (a one-word heading) covers more than 1 % of its area.
    EXPECT_GT (countVisiblePixels (image), w * h / 100) << spec.name;
}

// Checks that the editor's own parser and renderer agree with librsvg on size and on how much ink
// an image has.
TEST_P (ArtworkTest, RendersThroughTheEditorsRendererLikeThroughLibrsvg)
{
    const auto& spec = GetParam();
    const auto w = (int) spec.width, h = (int) spec.height;

    Nemi::SvgParseHolder holder;
    holder.options = Nemi::createRenderOptions();
    // The kit's parser returns 0 on success and writes the document through the last argument.
    ASSERT_EQ (Nemi::parseSvgDocument (spec.data, (std::size_t) spec.size, holder.options, &holder.document), 0);
    ASSERT_NE (holder.document, nullptr);

    double docW = 0, docH = 0;
    // The kit must read the same size that librsvg reads, that is, the table's.
    Nemi::getSvgImageSize (holder.document, &docW, &docH);
    EXPECT_DOUBLE_EQ (docW, spec.width);
    EXPECT_DOUBLE_EQ (docH, spec.height);

    // Scaled so its width fills w, into a w x h image over transparent black, matching the
    // transparent background that librsvg's render is compared with.
    const auto viaKit = Nemi::renderSvgToImage (holder.document, { Nemi::fitWidth, (float) w }, juce::Colours::transparentBlack, { w, h });
    ASSERT_TRUE (viaKit.isValid());

    auto handle = parse (spec.data, spec.size);
    ASSERT_NE (handle, nullptr);
    const auto direct = render (handle.get(), w, h);

    const auto kitCount = countVisiblePixels (viaKit);
    EXPECT_GT (kitCount, w * h / 100);
    // Tolerance is 0.2 % of the area plus 2: switchOn at 60 x 33 allows 1980 / 500 + 2 = 5 pixels,
    // title at 508 x 77 allows 78 + 2 = 80.
    EXPECT_NEAR (kitCount, countVisiblePixels (direct), w * h / 500 + 2) << spec.name;
}

// The last argument names each instance from its table row.
INSTANTIATE_TEST_SUITE_P (AllImages, ArtworkTest, ::testing::ValuesIn (artworkTable), artworkName);

TEST (ArtworkLogo, RendersSquareCentredInAnyRectangle)
{
    auto handle = parse (BinaryData::logo_svg, BinaryData::logo_svgSize);
    ASSERT_NE (handle, nullptr);

    // A wide and a tall rectangle: the mark keeps its 1:1 aspect and sits in the middle.
    for (auto [w, h] : { std::pair { 300, 120 }, std::pair { 90, 250 }, std::pair { 100, 100 } })
    {
        const auto image = render (handle.get(), w, h);
        ASSERT_TRUE (image.isValid());
        const auto ink = inkBounds (image);
        // Side of the largest square that fits the rectangle: for 300 x 120 it is 120, so the ink
        // should be about 120 square with its centre near (150, 60).
        const auto side = std::min (w, h);

        EXPECT_NEAR (ink.getWidth(), ink.getHeight(), 1) << w << " x " << h;
        // Within 10 % of the side, so 108 to 132 pixels for the 300 x 120 case.
        EXPECT_NEAR (ink.getWidth(), side, side * 0.1) << "the mark fills its square";
        EXPECT_NEAR (ink.getCentreX(), w / 2, 1);
        EXPECT_NEAR (ink.getCentreY(), h / 2, 1);
    }
}

TEST (ArtworkLogo, IsOnePathInTheDefaultBlackFill)
{
    const std::string text (BinaryData::logo_svg, (size_t) BinaryData::logo_svgSize);
    // With no fill attribute anywhere, every shape draws in SVG's default black.
    EXPECT_EQ (text.find ("fill"), std::string::npos);
    // The first and last "<path" lie at the same offset only when there is one path or none; the
    // opaque pixel checked below rules out none.
    EXPECT_EQ (text.find ("<path"), text.rfind ("<path"));

    auto handle = parse (BinaryData::logo_svg, BinaryData::logo_svgSize);
    ASSERT_NE (handle, nullptr);
    const auto image = render (handle.get(), 100, 100);

    // The ring at the top is solid black.
    const auto ring = image.getPixelAt (50, 7);
    // Full alpha with red 0 shows the ring is drawn solid, not antialiased or tinted.
    EXPECT_EQ (ring.getAlpha(), 255);
    EXPECT_EQ (ring.getRed(), 0);
}

namespace
{
// One point of one image with the colour expected there.
struct ColourProbe
{
    const char* image;
    const char* data;
    int size;
    float x, y; // in the image's own units
    // Expected colour; the test compares alpha and each channel separately.
    juce::uint32 argb;
    const char* what;
};

// Builds the image name and both BinaryData identifiers from one token.
#define PROBE(name, x, y, argb, what) ColourProbe { #name, BinaryData::name##_svg, BinaryData::name##_svgSize, x, y, argb, what }

// Points well inside the named areas, away from edges, shadows and lettering.
const ColourProbe colourProbes[] = {
    PROBE (switchOn, 12, 20, 0xffdfff1b, "lime track"),
    PROBE (switchOn, 43.5f, 16.5f, 0xff353535, "knob on the right"),
    PROBE (switchOn, 16.5f, 16.5f, 0xffdfff1b, "no knob on the left"),
    PROBE (switchOnMasterBypassed, 12, 20, 0xffececec, "grey track"),
    PROBE (switchOnMasterBypassed, 43.5f, 16.5f, 0xff353535, "knob on the right"),
    PROBE (switchOff, 46, 20, 0xffececec, "grey track"),
    PROBE (switchOff, 16.5f, 16, 0xff353535, "knob on the left"),
    PROBE (switchOff, 43.5f, 16, 0xffececec, "no knob on the right"),
    PROBE (knobSub, 50, 12.5f, 0xffececec, "face"),
    PROBE (knobSub, 50, 36, 0xffe4e4e4, "well under the value ring"),
    PROBE (knobSub, 3, 104, 0xffececec, "panel corner"),
    PROBE (knobTreble, 50, 36, 0xffe4e4e4, "well under the value ring"),
    PROBE (masterKnob, 45.9f, 40, 0xffdfff1b, "lime face"),
    PROBE (masterKnobDisabled, 45.9f, 40, 0xffececec, "grey face"),
    PROBE (headphoneDropdown, 82, 25, 0xffececec, "box"),
    PROBE (earpadsDropdown, 82, 25, 0xffececec, "box"),
    PROBE (transparentOff, 155, 25, 0xffececec, "box"),
    PROBE (transparentOn, 155, 25, 0xff353535, "box"),
    PROBE (transparentDisabledOff, 155, 25, 0xffececec, "box"),
    PROBE (transparentDisabledOn, 155, 25, 0xff989898, "box"),
    PROBE (naturalOff, 155, 25, 0xffececec, "box"),
    PROBE (naturalOn, 155, 25, 0xff353535, "box"),
    PROBE (naturalDisabledOff, 155, 25, 0xffececec, "box"),
    PROBE (naturalDisabledOn, 155, 25, 0xff989898, "box"),
    PROBE (masterBackdrop, 40, 50, 0xffececec, "panel"),
    PROBE (saveOffUp, 54, 13, 0xffd9d9d9, "box"),
    PROBE (saveOffDown, 54, 13, 0xffc4c4c4, "pressed box"),
    PROBE (saveOnUp, 54, 13, 0xffd9d9d9, "box"),
    PROBE (saveOnDown, 54, 13, 0xffc4c4c4, "pressed box"),
    PROBE (saveOnUp, 9, 13, 0xff333333, "dark dot"),
    PROBE (saveOnDown, 9, 13, 0xff333333, "dark dot"),
};

#undef PROBE

/** The darkest (lowest luminance) colour among opaque pixels. */
juce::Colour darkestOpaque (const juce::Image& image)
{
    // Starts at white, so an image with no opaque pixel darker than white yields white.
    auto darkest = juce::Colours::white;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Only fully opaque pixels count, so blended edge pixels cannot be picked as the
            // darkest.
            if (c.getAlpha() == 255 && c.getPerceivedBrightness() < darkest.getPerceivedBrightness())
                darkest = c;
        }

    return darkest;
}

/** The colour of the lettering: the pixel colour that differs most from the box's. */
juce::Colour letteringColour (const juce::Image& image, juce::Colour box)
{
    // Starts at the box colour with distance 0, which is returned if no opaque pixel differs from
    // the box.
    juce::Colour best = box;
    int bestDistance = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Sum of channel differences: ececec against 353535 gives 3 x 183 = 549.
            const int d = std::abs (c.getRed() - box.getRed()) + std::abs (c.getGreen() - box.getGreen()) + std::abs (c.getBlue() - box.getBlue());
            // Strictly greater, so on a tie the first pixel found in row order wins.
            if (c.getAlpha() == 255 && d > bestDistance)
            {
                bestDistance = d;
                best = c;
            }
        }

    return best;
}
} // namespace

TEST (ArtworkColours, StatesShowTheirColours)
{
    for (auto& probe : colourProbes)
    {
        auto handle = parse (probe.data, probe.size);
        ASSERT_NE (handle, nullptr);

        double w = 0, h = 0;
        // Uses the image's intrinsic size rather than the table row, so a probe does not depend on
        // the table.
        ASSERT_TRUE (rsvg_handle_get_intrinsic_size_in_pixels (handle.get(), &w, &h)) << probe.image;

        // Four pixels per unit, so the probe lands on a pixel inside the shape.
        const auto image = render (handle.get(), (int) w * 4, (int) h * 4);
        // Truncates after scaling: switchOn's probe at (43.5, 16.5) lands on pixel (174, 66).
        const auto c = image.getPixelAt ((int) (probe.x * 4), (int) (probe.y * 4));
        const juce::Colour expected (probe.argb);

        EXPECT_EQ (c.getAlpha(), 255) << probe.image << ": " << probe.what;
        // A tolerance of one per channel allows for rounding in the renderer.
        EXPECT_NEAR (c.getRed(), expected.getRed(), 1) << probe.image << ": " << probe.what;
        EXPECT_NEAR (c.getGreen(), expected.getGreen(), 1) << probe.image << ": " << probe.what;
        EXPECT_NEAR (c.getBlue(), expected.getBlue(), 1) << probe.image << ": " << probe.what;
    }
}

TEST (ArtworkColours, LetteringOfTheTimbreButtonsFollowsTheirState)
{
    struct Case { const char* name; const char* data; int size; juce::uint32 box, ink; };
    const Case cases[] = {
        { "transparentOff", BinaryData::transparentOff_svg, BinaryData::transparentOff_svgSize, 0xffececec, 0xff353535 },
        { "transparentOn", BinaryData::transparentOn_svg, BinaryData::transparentOn_svgSize, 0xff353535, 0xffececec },
        { "transparentDisabledOff", BinaryData::transparentDisabledOff_svg, BinaryData::transparentDisabledOff_svgSize, 0xffececec, 0xffacacac },
        { "transparentDisabledOn", BinaryData::transparentDisabledOn_svg, BinaryData::transparentDisabledOn_svgSize, 0xff989898, 0xffececec },
        { "naturalOff", BinaryData::naturalOff_svg, BinaryData::naturalOff_svgSize, 0xffececec, 0xff353535 },
        { "naturalOn", BinaryData::naturalOn_svg, BinaryData::naturalOn_svgSize, 0xff353535, 0xffececec },
        { "naturalDisabledOff", BinaryData::naturalDisabledOff_svg, BinaryData::naturalDisabledOff_svgSize, 0xffececec, 0xffacacac },
        { "naturalDisabledOn", BinaryData::naturalDisabledOn_svg, BinaryData::naturalDisabledOn_svgSize, 0xff989898, 0xffececec },
    };

    for (auto& c : cases)
    {
        auto handle = parse (c.data, c.size);
        ASSERT_NE (handle, nullptr);
        // All eight timbre buttons are 165 x 51 in the table; four pixels per unit gives solid
        // lettering strokes.
        const auto image = render (handle.get(), 165 * 4, 51 * 4);
        // The lettering must be the opaque colour farthest from the box, and that colour must
        // match exactly.
        const auto ink = letteringColour (image, juce::Colour (c.box));
        EXPECT_EQ (ink.getARGB(), c.ink) << c.name;
    }
}

TEST (ArtworkColours, BackdropsAndHeadingsUseTheirInk)
{
    struct Case { const char* name; const char* data; int size; juce::uint32 ink; };
    const Case cases[] = {
        { "title", BinaryData::title_svg, BinaryData::title_svgSize, 0xff000000 },
        { "presetHeader", BinaryData::presetHeader_svg, BinaryData::presetHeader_svgSize, 0xff000000 },
        { "customHeader", BinaryData::customHeader_svg, BinaryData::customHeader_svgSize, 0xff000000 },
        { "macroBackdrop", BinaryData::macroBackdrop_svg, BinaryData::macroBackdrop_svgSize, 0xff000000 },
        { "macroBackdropDisabled", BinaryData::macroBackdropDisabled_svg, BinaryData::macroBackdropDisabled_svgSize, 0xffcacaca },
        { "masterBackdrop", BinaryData::masterBackdrop_svg, BinaryData::masterBackdrop_svgSize, 0xff353535 },
        { "knobSub", BinaryData::knobSub_svg, BinaryData::knobSub_svgSize, 0xff353535 },
    };

    for (auto& c : cases)
    {
        auto handle = parse (c.data, c.size);
        ASSERT_NE (handle, nullptr);
        double w = 0, h = 0;
        ASSERT_TRUE (rsvg_handle_get_intrinsic_size_in_pixels (handle.get(), &w, &h));
        const auto image = render (handle.get(), (int) w * 4, (int) h * 4);
        // The darkest opaque pixel must match the ink exactly; for knobSub that is the dark ink,
        // not the light face.
        EXPECT_EQ (darkestOpaque (image).getARGB(), c.ink) << c.name;
    }
}
