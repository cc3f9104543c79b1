// The macro knob: its value ring, click-to-nearest, value text and drawing,
// checked against numbers computed here from the knob's artwork geometry
// (circle centre (50, 44.9141) and radius 27.5 of a 100 x 108 plate) and
// the ring's angle rule (219 degrees plus the value's share of 281).

#include "KnobTestSupport.h"
#include "TestHelpers.h"

#include "BinaryData.h"
#include "editor/GainSlider.h"

#include <gtest/gtest.h>

using namespace KnobTestSupport;
using Orvane::GainSlider;

namespace
{
/** Where the knob circle of a W x H plate lies, from the artwork's units. */
struct PlateGeometry
{
    PlateGeometry (double w, double h)
    {
        const auto sx = w / 100.0, sy = h / 108.0;
        const auto r = 27.5 * std::min (sx, sy);
        cx = 50.0 * sx;
        cy = 44.9141 * sy;
        ringRadius = 0.43 * 2.0 * r;
        strokeWidth = 0.145 * 2.0 * r;
    }

    /** The ring point of a value of the range [start, end]. */
    juce::Point<float> pointFor (double value, double start, double end, double radialOffset = 0.0) const
    {
        return pointOnRing (cx, cy, ringRadius + radialOffset, 219.0 + 281.0 * (value - start) / (end - start));
    }

    double cx, cy, ringRadius, strokeWidth;
};

struct RingCase
{
    const char* name;
    const char* parameterId; // null: the knob's own range before any binding
    double start, end;
    int width, height;
    size_t expectedPoints;
};

void PrintTo (const RingCase& c, std::ostream* os) { *os << c.name; }

class GainSliderRingTest : public ::testing::TestWithParam<RingCase> {};

const char notSvg[] = "this is not an SVG document";

std::unique_ptr<GainSlider> makeKnob (bool withArtwork = true)
{
    return withArtwork ? std::make_unique<GainSlider> (BinaryData::knobSub_svg, BinaryData::knobSub_svgSize)
                       : std::make_unique<GainSlider> (notSvg, (int) sizeof (notSvg) - 1);
}
} // namespace

TEST_P (GainSliderRingTest, HasOnePointPerStepOnTheArcCircle)
{
    const auto& c = GetParam();
    ParameterHost host;
    auto knob = makeKnob();
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    if (c.parameterId != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (host.apvts, c.parameterId, *knob);

    knob->setSize (c.width, c.height);

    const PlateGeometry plate (c.width, c.height);
    const auto& points = knob->getSnapPoints();
    ASSERT_EQ (points.size(), c.expectedPoints);

    for (size_t k = 0; k < points.size(); ++k)
    {
        const auto steps = (double) (c.expectedPoints - 1);
        const auto value = c.start + (c.end - c.start) * (double) k / steps;
        const auto expected = plate.pointFor (value, c.start, c.end);

        SCOPED_TRACE (k);
        EXPECT_FLOAT_EQ (points[k].value, (float) value);
        EXPECT_NEAR (points[k].proportion, (double) k / steps, 1e-6);
        EXPECT_NEAR (points[k].x, expected.x, 1e-3);
        EXPECT_NEAR (points[k].y, expected.y, 1e-3);
    }

    EXPECT_EQ (points.front().value, (float) c.start);
    EXPECT_EQ (points.back().value, (float) c.end);
}

INSTANTIATE_TEST_SUITE_P (KnobRanges, GainSliderRingTest,
                          ::testing::Values (RingCase { "Macro_100x108", "Sub", -6.0, 6.0, 100, 108, 121 },
                                             RingCase { "Macro_wide_150x108", "Sub", -6.0, 6.0, 150, 108, 121 },
                                             RingCase { "Macro_tall_70x120", "Sub", -6.0, 6.0, 70, 120, 121 },
                                             RingCase { "Output_range_100x108", "gain", -12.0, 12.0, 100, 108, 241 },
                                             RingCase { "Unbound_300x324", nullptr, -12.0, 12.0, 300, 324, 241 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (GainSliderTest, KnobCircleFollowsTheSmallerScale)
{
    struct Case { int w, h; } cases[] = { { 100, 108 }, { 200, 108 }, { 100, 216 }, { 53, 61 } };

    for (const auto& c : cases)
    {
        auto knob = makeKnob();
        knob->setSize (c.w, c.h);
        const PlateGeometry plate (c.w, c.h);
        const auto r = 27.5 * std::min (c.w / 100.0, c.h / 108.0);
        const auto bounds = knob->getKnobBounds();

        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        EXPECT_NEAR (bounds.getCentreX(), plate.cx, 1e-4);
        EXPECT_NEAR (bounds.getCentreY(), plate.cy, 1e-4);
        EXPECT_NEAR (bounds.getWidth(), 2.0 * r, 1e-4);
        EXPECT_NEAR (bounds.getHeight(), 2.0 * r, 1e-4);
    }
}

TEST (GainSliderTest, EmptySizeHasNoRingAndAClickSetsZero)
{
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (0, 108), juce::Point<int> (100, 0) })
    {
        auto knob = makeKnob();
        knob->setSize (size.x, size.y);
        knob->setValue (3.0);

        EXPECT_TRUE (knob->getKnobBounds().isEmpty() || knob->getKnobBounds().getWidth() <= 0.0f);
        EXPECT_TRUE (knob->getSnapPoints().empty());

        click (*knob, { 10.0f, 10.0f });
        EXPECT_EQ (knob->getValue(), 0.0);
    }
}

TEST (GainSliderTest, ClickWithoutDragJumpsToTheNearestRingPoint)
{
    ParameterHost host;
    auto knob = makeKnob();
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (host.apvts, "Sub", *knob);
    knob->setSize (300, 324);
    const PlateGeometry plate (300, 324);

    // Clicks a little inside and outside the ring, at each target's angle.
    for (double target : { -6.0, -5.9, -2.3, 0.0, 0.1, 4.4, 5.9, 6.0 })
    {
        for (double offset : { -4.0, 6.0 })
        {
            SCOPED_TRACE (juce::String (target) + " offset " + juce::String (offset));
            click (*knob, plate.pointFor (target, -6.0, 6.0, offset));
            EXPECT_NEAR (knob->getValue(), target, 1e-5);

            // The parameter hears it through the attachment once the
            // slider's asynchronous notification has been delivered.
            EXPECT_TRUE (TestHelpers::waitFor ([&] { return std::abs (host.value ("Sub") - (float) target) < 1e-4f; }));
        }
    }
}

TEST (GainSliderTest, ClickStraightAboveTheCentreSetsZero)
{
    // 0.0 lies half a degree left of 12 o'clock and +0.1 almost two degrees
    // right of it, so a click on the vertical through the centre is 0.0.
    ParameterHost host;
    auto knob = makeKnob();
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (host.apvts, "Sub", *knob);
    knob->setSize (100, 108);
    knob->setValue (4.0);
    const PlateGeometry plate (100, 108);

    click (*knob, { (float) plate.cx, (float) (plate.cy - plate.ringRadius - 3.0) });
    EXPECT_EQ (knob->getValue(), 0.0);
}

TEST (GainSliderTest, AmongEquallyNearPointsTheLowestValueWins)
{
    // A ring of radius 0 puts every point on the centre: all are equally
    // near to any click.
    ParameterHost host;
    auto knob = makeKnob();
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (host.apvts, "Sub", *knob);
    knob->arcRadius = 0.0f;
    knob->setSize (100, 108);
    ASSERT_EQ (knob->getSnapPoints().size(), 121u);

    for (auto at : { juce::Point<float> (90.0f, 5.0f), juce::Point<float> (50.0f, 44.9141f), juce::Point<float> (3.0f, 100.0f) })
    {
        knob->setValue (2.0);
        click (*knob, at);
        EXPECT_EQ (knob->getValue(), -6.0);
    }
}

TEST (GainSliderTest, DragEventsWithoutAHeldButtonChangeNothing)
{
    // A drag only counts while a button is really down on the knob; a bare
    // drag event leaves the value, and the release then snaps as a click.
    auto knob = makeKnob();
    knob->setSize (100, 108);
    knob->setValue (1.0);
    const PlateGeometry plate (100, 108);
    const auto at = plate.pointFor (3.0, -12.0, 12.0);

    knob->mouseDown (mouseEvent (*knob, at, at));
    knob->mouseDrag (mouseEvent (*knob, at.translated (0.0f, -30.0f), at));
    EXPECT_EQ (knob->getValue(), 1.0);

    knob->mouseUp (mouseEvent (*knob, at, at));
    EXPECT_FLOAT_EQ ((float) knob->getValue(), 3.0f);
}

TEST (GainSliderTest, TakesTheParametersRangeAndDefaultFromItsAttachment)
{
    ParameterHost host;
    host.set ("Sub", -2.5f);
    auto knob = makeKnob();
    EXPECT_EQ (knob->getMinimum(), -12.0);
    EXPECT_EQ (knob->getMaximum(), 12.0);
    EXPECT_NEAR (knob->getInterval(), 0.1, 1e-9);

    juce::AudioProcessorValueTreeState::SliderAttachment attachment (host.apvts, "Sub", *knob);
    EXPECT_EQ (knob->getMinimum(), -6.0);
    EXPECT_EQ (knob->getMaximum(), 6.0);
    EXPECT_NEAR (knob->getValue(), -2.5, 1e-6);
    EXPECT_EQ (knob->getDoubleClickReturnValue(), 0.0);

    // A host change reaches the knob.
    host.set ("Sub", 4.2f);
    EXPECT_TRUE (TestHelpers::waitFor ([&] { return std::abs (knob->getValue() - 4.2) < 1e-5; }));
}

TEST (GainSliderTest, ValueTextIsSignedWithOneDecimalAndZeroIsBare)
{
    struct Case { float value; const char* text; } cases[] = {
        { 3.5f, "+3.5" }, { -3.5f, "-3.5" }, { 0.0f, "0" }, { -0.0f, "0" }, { 0.1f, "+0.1" },
        { -0.1f, "-0.1" }, { 6.0f, "+6.0" }, { -6.0f, "-6.0" }, { 12.0f, "+12.0" }, { -12.0f, "-12.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (GainSlider::formatValueText (c.value), juce::String (c.text)) << c.value;
}

TEST (GainSliderTest, MakesItsValueFontFromTheEmbeddedCondensedFace)
{
    auto knob = makeKnob();
    auto expected = juce::Typeface::createSystemTypefaceFor (BinaryData::fontBoldCondensed_otf,
                                                              (size_t) BinaryData::fontBoldCondensed_otfSize);
    ASSERT_NE (expected, nullptr);
    EXPECT_EQ (knob->getValueFont().getTypefaceName(), expected->getName());
}

TEST (GainSliderTest, EmptyArtworkStillDrawsArcAndText)
{
    auto knob = makeKnob (false);
    EXPECT_EQ (knob->getKnobImage().getSvgComponent(), nullptr);

    knob->setSize (300, 324);
    knob->setValue (3.0);
    const auto image = snapshot (*knob);
    const PlateGeometry plate (300, 324);

    EXPECT_EQ (pixelAt (image, plate.pointFor (0.0, -12.0, 12.0)).getARGB(), 0xff353535u);
}

namespace
{
/** A macro knob without artwork (so only what the knob draws itself is in
    the picture), 300 x 324, bound to "Sub". */
struct DrawnKnob
{
    DrawnKnob()
    {
        parent.setSize (400, 400);
        parent.addAndMakeVisible (*knob);
        knob->setBounds (0, 0, 300, 324);
    }

    juce::Rectangle<float> textArea() const
    {
        const auto w = 300.0, h = 324.0;
        return { (float) ((0.2544 + 0.0693) * w * 1.04), (float) ((0.27305555 * h + 0.0693 * w) * 1.07),
                 (float) (0.31 * w), (float) (0.14814815 * h) };
    }

    ParameterHost host;
    juce::Component parent;
    std::unique_ptr<GainSlider> knob = makeKnob (false);
    juce::AudioProcessorValueTreeState::SliderAttachment attachment { host.apvts, "Sub", *knob };
    PlateGeometry plate { 300, 324 };
};

/** Every pixel that is not fully transparent lies in the area. */
bool onlyInside (const juce::Image& image, juce::Rectangle<float> area)
{
    const auto allowed = area.expanded (1.0f);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0 && ! allowed.contains ((float) x + 0.5f, (float) y + 0.5f))
                return false;

    return true;
}

} // namespace

TEST (GainSliderTest, ArcRunsFromTheStartToTheValueInTheStateColour)
{
    struct Case { bool enabled; juce::uint32 arc; } cases[] = { { true, 0xff353535 }, { false, 0xffd6d6d6 } };

    for (const auto& c : cases)
    {
        DrawnKnob d;
        d.parent.setEnabled (c.enabled); // disabled through its parent
        d.knob->setValue (3.5);
        const auto image = snapshot (*d.knob);

        SCOPED_TRACE (c.enabled ? "enabled" : "disabled");

        for (double v : { -6.0, -3.0, 0.0, 3.0, 3.4 })
            EXPECT_EQ (pixelAt (image, d.plate.pointFor (v, -6.0, 6.0)).getARGB(), c.arc) << v;

        // Beyond the value's end (and its rounded cap) the ring is empty.
        for (double v : { 4.7, 5.5, 6.0 })
            EXPECT_EQ (pixelAt (image, d.plate.pointFor (v, -6.0, 6.0)).getAlpha(), 0) << v;

        // Across the stroke: full colour within half its width of the ring.
        const auto halfWidth = d.plate.strokeWidth * 0.5;
        EXPECT_EQ (pixelAt (image, d.plate.pointFor (0.0, -6.0, 6.0, halfWidth - 1.5)).getARGB(), c.arc);
        EXPECT_EQ (pixelAt (image, d.plate.pointFor (0.0, -6.0, 6.0, -(halfWidth - 1.5))).getARGB(), c.arc);
        EXPECT_EQ (pixelAt (image, d.plate.pointFor (0.0, -6.0, 6.0, halfWidth + 1.5)).getAlpha(), 0);
    }
}

TEST (GainSliderTest, ArcAppearsFromOnePercentOfTheRange)
{
    struct Case { float value; bool arc; } cases[] = { { -6.0f, false }, { -5.9f, false }, { -5.8f, true }, { -5.0f, true } };

    for (const auto& c : cases)
    {
        DrawnKnob d;
        d.knob->setValue (c.value);
        const auto image = snapshot (*d.knob);

        SCOPED_TRACE (c.value);

        // Without an arc, only the text is drawn.
        EXPECT_EQ (onlyInside (image, d.textArea()), ! c.arc);

        if (c.arc)
            EXPECT_EQ (pixelAt (image, d.plate.pointFor (-6.0, -6.0, 6.0)).getARGB(), 0xff353535u);
    }
}

TEST (GainSliderTest, TextIsDrawnInItsBoxInTheStateColour)
{
    struct Case { bool enabled; juce::uint32 text; } cases[] = { { true, 0xff000000 }, { false, 0xff989898 } };

    for (const auto& c : cases)
    {
        for (float value : { -6.0f, -5.9f }) // no arc at either
        {
            DrawnKnob d;
            d.knob->setEnabled (c.enabled);
            d.knob->setValue (value);
            const auto image = snapshot (*d.knob);

            SCOPED_TRACE (juce::String (c.enabled ? "enabled " : "disabled ") + juce::String (value));
            EXPECT_TRUE (onlyInside (image, d.textArea()));
            EXPECT_GT (countPixels (image, d.textArea(), c.text), 20);
            EXPECT_EQ (countPixels (image, d.textArea(), c.enabled ? 0xff989898 : 0xff000000), 0);
        }
    }
}

TEST (GainSliderTest, AltClickIsAPlainClick)
{
    // The framework slider would reset to the default on an Alt press; the
    // knob's own press handling does not.
    ParameterHost host;
    auto knob = makeKnob();
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (host.apvts, "Sub", *knob);
    knob->setSize (300, 324);
    const auto at = PlateGeometry (300, 324).pointFor (-4.0, -6.0, 6.0);
    const auto altLeft = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);

    knob->setValue (2.0);
    knob->mouseDown (mouseEvent (*knob, at, at, altLeft));
    EXPECT_NEAR (knob->getValue(), 2.0, 1e-5);
    knob->mouseUp (mouseEvent (*knob, at, at, juce::ModifierKeys (juce::ModifierKeys::altModifier)));
    EXPECT_NEAR (knob->getValue(), -4.0, 1e-5);
}
