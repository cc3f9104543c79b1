// The artwork lines up with what the editor's code draws over it: the graph
// grid with the curves' frequency and level axes, the knob faces with the
// value rings. The images are rendered the way the components place them
// (aspect-fitted and centred into the component) at four times the design
// size, and probed where the code's geometry puts its marks.

#include "BinaryData.h"
#include "RsvgTestRender.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace RsvgTestRender;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

int maxAlphaInColumnRange (const juce::Image& image, int x0, int x1, int y)
{
    int best = 0;
    for (int x = x0; x <= x1; ++x)
        best = std::max (best, (int) image.getPixelAt (x, y).getAlpha());
    return best;
}

int maxAlphaInRowRange (const juce::Image& image, int x, int y0, int y1)
{
    int best = 0;
    for (int y = y0; y <= y1; ++y)
        best = std::max (best, (int) image.getPixelAt (x, y).getAlpha());
    return best;
}

// The graph's plot on a W x H graph: frequencies by fraction of 0.99 W from
// 0.005 W, levels +18 dB at 0.055 H down to -18 dB at 0.835 H.
struct GraphGeometry
{
    float w, h;
    float x (float fraction) const { return fraction * 0.99f * w + 0.005f * w; }
    float y (float level) const { return 0.055f * h + 0.78f * h - (level + 18.0f) / 36.0f * 0.78f * h; }
};

const float anchorFractions[] = { 0.06f, 0.115f, 0.154f, 0.184f, 0.208f, 0.228f, 0.247f, 0.264f, 0.278f, 0.367f,
                                  0.42f, 0.458f, 0.489f, 0.516f, 0.537f, 0.5544f, 0.568f, 0.582f, 0.676f, 0.73f,
                                  0.77f, 0.799f, 0.822f, 0.845f, 0.86f, 0.875f, 0.89f, 0.982f };
} // namespace

TEST (ArtworkAlignment, GraphGridLinesStandAtTheFrequencyAnchorsAndEverySixDecibels)
{
    auto handle = parse (BinaryData::eqGraphGrid_svg, BinaryData::eqGraphGrid_svgSize);
    ASSERT_NE (handle, nullptr);

    const GraphGeometry graph { 1010.0f * 4, 266.0f * 4 };
    const auto image = render (handle.get(), (int) graph.w, (int) graph.h);
    ASSERT_TRUE (image.isValid());

    const auto yBetweenLines = juce::roundToInt (graph.y (3.0f));

    for (auto fraction : anchorFractions)
    {
        const auto x = juce::roundToInt (graph.x (fraction));
        EXPECT_GE (maxAlphaInColumnRange (image, x - 2, x + 2, yBetweenLines), 60) << "no grid line at fraction " << fraction;
        EXPECT_LE (maxAlphaInColumnRange (image, x + 8, x + 12, yBetweenLines), 5) << "grid line off the anchor at fraction " << fraction;
    }

    const auto xBetweenLines = juce::roundToInt (graph.x (0.39f));

    for (float level = -18.0f; level <= 18.0f; level += 6.0f)
    {
        const auto y = juce::roundToInt (graph.y (level));
        EXPECT_GE (maxAlphaInRowRange (image, xBetweenLines, y - 2, y + 2), 60) << "no grid line at " << level << " dB";
        EXPECT_LE (maxAlphaInRowRange (image, xBetweenLines, y + 8, y + 12), 5) << "grid line off " << level << " dB";
    }

    // Between two anchors there is no line.
    EXPECT_LE (maxAlphaInColumnRange (image, juce::roundToInt (graph.x (0.32f)) - 2, juce::roundToInt (graph.x (0.32f)) + 2, yBetweenLines), 5);
}

TEST (ArtworkAlignment, CustomKnobValueRingLiesInTheWellOfTheFace)
{
    // A custom knob is 100 x 107 at design size; its ring is centred on the
    // face (50, 44.9141 artwork units, each axis on its own scale) with radius
    // 0.43 and stroke width 0.145 of the 55-unit knob square.
    const float w = 400.0f, h = 428.0f;
    const float sx = w * 0.01f, sy = h / 108.0f, r = std::min (sx, sy) * 27.5f;
    const float cx = sx * 50.0f, cy = sy * 44.9141f;
    const float ringRadius = 2 * r * 0.43f, halfWidth = 2 * r * 0.145f / 2;

    for (auto [name, data, size] : { std::tuple { "knobSub", BinaryData::knobSub_svg, BinaryData::knobSub_svgSize },
                                     std::tuple { "knobUpperMid", BinaryData::knobUpperMid_svg, BinaryData::knobUpperMid_svgSize },
                                     std::tuple { "knobTreble", BinaryData::knobTreble_svg, BinaryData::knobTreble_svgSize } })
    {
        auto handle = parse (data, size);
        ASSERT_NE (handle, nullptr);
        const auto image = render (handle.get(), (int) w, (int) h);

        for (float degrees = 219.0f; degrees <= 500.0f; degrees += 20.0f)
        {
            const auto a = degrees * pi / 180.0f;

            for (auto radius : { ringRadius - halfWidth, ringRadius + halfWidth })
            {
                const auto c = image.getPixelAt (juce::roundToInt (cx + radius * std::sin (a)), juce::roundToInt (cy - radius * std::cos (a)));
                EXPECT_EQ (c.getAlpha(), 255) << name;
                EXPECT_LE (c.getRed(), 0xe6) << name << ": ring edge at " << degrees << " degrees is not in the well";
            }

            // Just beyond the well the raised face shows.
            const auto faceRadius = ringRadius + halfWidth + 6.0f * sy;
            const auto face = image.getPixelAt (juce::roundToInt (cx + faceRadius * std::sin (a)), juce::roundToInt (cy - faceRadius * std::cos (a)));
            EXPECT_EQ (face.getARGB(), 0xffececec) << name << " at " << degrees << " degrees";
        }
    }
}

TEST (ArtworkAlignment, MasterKnobValueRingLiesOnTheFace)
{
    // The master knob is a square component; its ring is centred at
    // (0.512775 w, 0.515 h) with radius 0.26481 and width 0.1 of the side.
    const float side = 348.0f;
    const float cx = 0.512775f * side, cy = 0.515f * side;
    const float ringRadius = 0.26481f * side, halfWidth = 0.1f * side / 2;

    struct Case { const char* name; const char* data; int size; bool lime; };

    for (auto& c : { Case { "masterKnob", BinaryData::masterKnob_svg, BinaryData::masterKnob_svgSize, true },
                     Case { "masterKnobDisabled", BinaryData::masterKnobDisabled_svg, BinaryData::masterKnobDisabled_svgSize, false } })
    {
        auto handle = parse (c.data, c.size);
        ASSERT_NE (handle, nullptr);
        const auto image = render (handle.get(), (int) side, (int) side);

        for (float degrees = 219.0f; degrees <= 501.0f; degrees += 20.0f)
        {
            const auto a = degrees * pi / 180.0f;
            const auto radius = ringRadius + halfWidth;
            const auto p = image.getPixelAt (juce::roundToInt (cx + radius * std::sin (a)), juce::roundToInt (cy - radius * std::cos (a)));

            EXPECT_EQ (p.getAlpha(), 255) << c.name << " at " << degrees;

            if (c.lime)
            {
                EXPECT_GE (p.getGreen(), 0xe8) << c.name << " at " << degrees;
                EXPECT_LE (p.getBlue(), 0x40) << c.name << " at " << degrees;
            }
            else
            {
                EXPECT_NEAR (p.getRed(), 0xec, 8) << c.name << " at " << degrees;
            }
        }
    }
}
