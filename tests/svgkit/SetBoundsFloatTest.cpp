/*
 * Tests setBoundsFloat, which places a component at a float rectangle by giving it integer bounds
 * plus an affine transform that maps those bounds onto the rectangle. Most tests first put the
 * child into a scaled state, then set new bounds and check the integer bounds, the transform and
 * the size that resized() saw. Whole-number rectangles must give the identity, and fractional ones
 * a scale and translation. Empty rectangles must give rounded bounds and the identity, while
 * non-finite or out-of-range rectangles must leave the component as it was.
 */
#include <svgkit/SetBoundsFloat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Tessarine::SVGComponents::setBoundsFloat;

namespace
{
// Records the local bounds at the last resized() call, so a test can check that layout ran with
// the integer size.
struct LayoutProbe : juce::Component
{
    void resized() override { laidOutSize = getLocalBounds(); }
    juce::Rectangle<int> laidOutSize;
};

// True only when all six entries of the matrix are finite numbers.
bool isFinite (const juce::AffineTransform& t)
{
    for (auto v : { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 })
        if (! std::isfinite (v))
            return false;

    return true;
}
} // namespace

TEST (SetBoundsFloat, IntegerRectangleGivesIdentity)
{
    juce::Component parent;
    LayoutProbe child;
    parent.addAndMakeVisible (child);

    // A whole-number rectangle needs no transform: the integer bounds equal it exactly.
    setBoundsFloat (child, { 25.0f, 13.0f, 55.0f, 56.0f });

    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (25, 13, 55, 56));
    EXPECT_TRUE (child.getTransform().isIdentity());
    EXPECT_EQ (child.getBoundsInParent(), juce::Rectangle<int> (25, 13, 55, 56));
    // resized() saw the integer size at the local origin.
    EXPECT_EQ (child.laidOutSize, juce::Rectangle<int> (0, 0, 55, 56));
}

TEST (SetBoundsFloat, FractionalRectangleMapsIntegerBoundsOntoIt)
{
    juce::Component parent;
    LayoutProbe child;
    parent.addAndMakeVisible (child);

    // Start from a transformed state: the earlier transform must not leak
    // into the new bounds.
    setBoundsFloat (child, { 3.3f, 4.4f, 20.7f, 9.1f });
    // The expected bounds are the smallest integer rectangle around r: 10.5 to 111 becomes 10 to
    // 111, width 101, and 20.25 to 70.25 becomes 20 to 71, height 51.
    setBoundsFloat (child, { 10.5f, 20.25f, 100.5f, 50.0f });

    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (10, 20, 101, 51));
    EXPECT_EQ (child.laidOutSize, juce::Rectangle<int> (0, 0, 101, 51));

    const auto t = child.getTransform();
    // The scales are 100.5 / 101 and 50 / 51. The translations put the integer origin on r's
    // origin: 10.5 - 10 * 0.99504948 = 0.5495 and 20.25 - 20 * 0.98039216 = 0.6422.
    EXPECT_NEAR (t.mat00, 0.99504948f, 1.0e-6f);
    EXPECT_NEAR (t.mat11, 0.98039216f, 1.0e-6f);
    EXPECT_NEAR (t.mat02, 0.54950523f, 1.0e-5f);
    EXPECT_NEAR (t.mat12, 0.6421566f, 1.0e-5f);
    EXPECT_EQ (t.mat01, 0.0f);
    EXPECT_EQ (t.mat10, 0.0f);

    // The corners of the integer bounds land on the corners of r.
    float x = 10.0f, y = 20.0f;
    t.transformPoint (x, y);
    EXPECT_NEAR (x, 10.5f, 1.0e-4f);
    EXPECT_NEAR (y, 20.25f, 1.0e-4f);

    // The far corner (111, 71) maps to (111 * 0.99505 + 0.5495, 71 * 0.98039 + 0.6422) = (111,
    // 70.25).
    x = 111.0f;
    y = 71.0f;
    t.transformPoint (x, y);
    EXPECT_NEAR (x, 111.0f, 1.0e-4f);
    EXPECT_NEAR (y, 70.25f, 1.0e-4f);

    // Mapping the child's area into the parent applies both its position and its transform, so the
    // result must match r.
    const auto inParent = parent.getLocalArea (&child, child.getLocalBounds().toFloat());
    EXPECT_NEAR (inParent.getX(), 10.5f, 1.0e-4f);
    EXPECT_NEAR (inParent.getY(), 20.25f, 1.0e-4f);
    EXPECT_NEAR (inParent.getRight(), 111.0f, 1.0e-4f);
    EXPECT_NEAR (inParent.getBottom(), 70.25f, 1.0e-4f);
}

TEST (SetBoundsFloat, EmptyRectangleGivesIntegerBoundsAndIdentity)
{
    struct Case { const char* name; juce::Rectangle<float> r; juce::Rectangle<int> bounds; };
    // A zero or negative width does not make the width below zero. A fractional position with zero
    // width still spans one pixel, as 10.5 gives 10 to 11.
    const Case cases[] = {
        { "zero size", { 10.0f, 20.0f, 0.0f, 0.0f }, { 10, 20, 0, 0 } },
        { "zero width", { 10.5f, 20.0f, 0.0f, 30.0f }, { 10, 20, 1, 30 } },
        { "zero height", { 10.0f, 20.25f, 30.5f, 0.0f }, { 10, 20, 31, 1 } },
        { "negative width", { 10.0f, 20.0f, -5.0f, 30.0f }, { 10, 20, 0, 30 } },
    };

    for (const auto& c : cases)
    {
        juce::Component parent;
        juce::Component child;
        parent.addAndMakeVisible (child);
        // A scaled starting state shows that the transform is reset to the identity and not kept.
        setBoundsFloat (child, { 1.5f, 1.5f, 7.0f, 7.0f }); // a scaled state to start from

        setBoundsFloat (child, c.r);

        EXPECT_EQ (child.getBounds(), c.bounds) << c.name;
        EXPECT_TRUE (child.getTransform().isIdentity()) << c.name;
        EXPECT_TRUE (isFinite (child.getTransform())) << c.name;
    }
}

TEST (SetBoundsFloat, NonFiniteRectangleLeavesTheComponentAlone)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (auto r : { juce::Rectangle<float> (nan, 0.0f, 10.0f, 10.0f),
                    juce::Rectangle<float> (0.0f, 0.0f, inf, 10.0f),
                    juce::Rectangle<float> (0.0f, 0.0f, 10.0f, nan),
                    juce::Rectangle<float> (3.0e9f, 0.0f, 10.0f, 10.0f) })
    {
        juce::Component child;
        // A known fractional state to compare against after the rejected call.
        setBoundsFloat (child, { 10.5f, 20.25f, 100.5f, 50.0f });
        const auto transform = child.getTransform();

        setBoundsFloat (child, r);

        // Bounds and transform are exactly those from the earlier call.
        EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (10, 20, 101, 51));
        EXPECT_EQ (child.getTransform(), transform);
        EXPECT_TRUE (isFinite (child.getTransform()));
    }
}
