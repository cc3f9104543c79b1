/*
 * Tests SVGComponent: planRender, which turns a target size and a document size into a fit mode,
 * fit value and integer image area, or nothing when any side would fall below one pixel. It also
 * tests the component, which renders a cached image on resize at the device size of its target,
 * with a scaling parent's transform included. It draws that image centred in its bounds and
 * renders again only when the device size changes. parseInto installs a newly parsed child into an
 * owner only when parsing succeeds, and otherwise leaves the previous child in place.
 */
#include "SvgTestData.h"

#include <svgkit/SVGComponent.h>

#include <gtest/gtest.h>

using Nemi::SVGComponent;

namespace
{
// create gives no component for data it cannot parse, so callers check the pointer before use.
std::unique_ptr<SVGComponent> makeComponent (const char* fileName)
{
    const auto& bytes = SvgTestData::file (fileName);
    return SVGComponent::create (bytes.getData(), SvgTestData::size (bytes));
}

juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

bool isFullyTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

// Parent that gives its child a uniform scale, as a transformed editor
// layout or a high-density display would.
struct ScaledParent : juce::Component
{
    // A child under this parent has a device size of its bounds times the scale, which the
    // component uses as its render target.
    explicit ScaledParent (float scale) { setTransform (juce::AffineTransform::scale (scale)); }
};
} // namespace

TEST (SVGComponentPlan, FitTable)
{
    struct Case
    {
        const char* name;
        float targetWidth, targetHeight;
        double documentWidth, documentHeight;
        std::int32_t mode;
        float value;
        int imageWidth, imageHeight;
    };

    // The wider of target and document decides the fit. A 200 x 100 document (aspect 2) in a
    // square fits width: 100 wide, 100 / 2 = 50 tall. 165 x 51 at 160 x 50 fits width, since 3.24
    // > 3.2, giving 160 * 51 / 165 = 49.45, so 49 rows. Equal aspects also fit width.
    const Case cases[] = {
        { "aspect 2 in square", 100.0f, 100.0f, 200.0, 100.0, Nemi::fitWidth, 100.0f, 100, 50 },
        { "aspect 0.5 in square", 100.0f, 100.0f, 50.0, 100.0, Nemi::fitHeight, 100.0f, 50, 100 },
        { "equal aspects, square", 100.0f, 100.0f, 64.0, 64.0, Nemi::fitWidth, 100.0f, 100, 100 },
        { "equal aspects, wide", 330.0f, 102.0f, 165.0, 51.0, Nemi::fitWidth, 330.0f, 330, 102 },
        { "165 x 51 at 160 x 50", 160.0f, 50.0f, 165.0, 51.0, Nemi::fitWidth, 160.0f, 160, 49 },
        { "tall target", 10.0f, 300.0f, 165.0, 51.0, Nemi::fitWidth, 10.0f, 10, 3 },
        { "wide target", 300.0f, 10.0f, 50.0, 100.0, Nemi::fitHeight, 10.0f, 5, 10 },
    };

    for (const auto& c : cases)
    {
        const auto plan = SVGComponent::planRender (c.targetWidth, c.targetHeight, c.documentWidth, c.documentHeight);
        ASSERT_TRUE (plan.has_value()) << c.name;
        EXPECT_EQ (plan->fit.mode, c.mode) << c.name;
        EXPECT_FLOAT_EQ (plan->fit.value, c.value) << c.name;
        EXPECT_EQ (plan->area, juce::Rectangle<int> (0, 0, c.imageWidth, c.imageHeight)) << c.name;
    }
}

TEST (SVGComponentPlan, NothingBelowOnePixel)
{
    struct Case { const char* name; float targetWidth, targetHeight; double documentWidth, documentHeight; };

    // A target of 10 x 10 over a 1000 x 1 document fits width and would be 10 * 1 / 1000 = 0.01
    // rows tall, which rounds to zero. Documents without size, NaN and infinite targets are
    // refused in the same way.
    const Case cases[] = {
        { "zero size", 0.0f, 0.0f, 100.0, 100.0 },
        { "zero width", 0.0f, 50.0f, 100.0, 100.0 },
        { "sub-pixel height", 50.0f, 0.99f, 100.0, 100.0 },
        { "image side rounds to zero", 10.0f, 10.0f, 1000.0, 1.0 },
        { "document without size", 10.0f, 10.0f, 0.0, 0.0 },
        { "document of zero height", 10.0f, 10.0f, 10.0, 0.0 },
        { "NaN target", std::numeric_limits<float>::quiet_NaN(), 10.0f, 10.0, 10.0 },
        { "infinite target", std::numeric_limits<float>::infinity(), 10.0f, 10.0, 10.0 },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (SVGComponent::planRender (c.targetWidth, c.targetHeight, c.documentWidth, c.documentHeight).has_value())
            << c.name;

    // Just above the limit still renders.
    const auto plan = SVGComponent::planRender (1.0f, 1.0f, 100.0, 100.0);
    // A 1 x 1 target is the smallest one that still yields an image.
    ASSERT_TRUE (plan.has_value());
    EXPECT_EQ (plan->area, juce::Rectangle<int> (0, 0, 1, 1));
}

TEST (SVGComponent, WideImageCentredVerticallyInSquare)
{
    auto svg = makeComponent ("red_200x100.svg");
    ASSERT_NE (svg, nullptr);
    svg->setBounds (0, 0, 100, 100);

    ASSERT_TRUE (svg->getCachedImage().isValid());
    // The 2:1 document fits the 100 px width, so the cached image is 100 x 50 and not the full
    // square.
    EXPECT_EQ (svg->getCachedImage().getBounds(), juce::Rectangle<int> (0, 0, 100, 50));

    const auto shot = snapshot (*svg);

    // Centred vertically, the 50 rows take up rows 25 to 74, leaving 25 empty rows above and
    // below.
    for (int y : { 0, 24 })
        EXPECT_EQ (shot.getPixelAt (50, y).getAlpha(), 0) << y;

    for (int y : { 25, 50, 74 })
        for (int x : { 0, 50, 99 })
            EXPECT_EQ (SvgTestData::argbAt (shot, x, y), 0xffff0000u) << x << ", " << y;

    for (int y : { 75, 99 })
        EXPECT_EQ (shot.getPixelAt (50, y).getAlpha(), 0) << y;
}

TEST (SVGComponent, TallViewBoxImageCentredHorizontallyInSquare)
{
    auto svg = makeComponent ("red_viewbox_50x100.svg");
    ASSERT_NE (svg, nullptr);
    svg->setBounds (0, 0, 100, 100);

    // The viewBox gives a 1:2 aspect, so the image fits the height at 50 x 100, centred over
    // columns 25 to 74.
    EXPECT_EQ (svg->getCachedImage().getBounds(), juce::Rectangle<int> (0, 0, 50, 100));

    const auto shot = snapshot (*svg);

    for (int x : { 0, 24, 75, 99 })
        EXPECT_EQ (shot.getPixelAt (x, 50).getAlpha(), 0) << x;

    for (int x : { 25, 50, 74 })
        for (int y : { 0, 50, 99 })
            EXPECT_EQ (SvgTestData::argbAt (shot, x, y), 0xffff0000u) << x << ", " << y;
}

TEST (SVGComponent, SquareLogoStaysSquare)
{
    auto svg = makeComponent ("logo_viewbox_square.svg");
    ASSERT_NE (svg, nullptr);
    svg->setBounds (0, 0, 120, 60);

    // A square document in a 120 x 60 box fits the height at 60 x 60, centred over columns 30 to
    // 89.
    EXPECT_EQ (svg->getCachedImage().getBounds(), juce::Rectangle<int> (0, 0, 60, 60));

    // The circle touches the middle of each side of the centred 60 x 60 square.
    const auto shot = snapshot (*svg);
    EXPECT_EQ (SvgTestData::argbAt (shot, 60, 30), 0xff0000ffu);
    EXPECT_EQ (SvgTestData::argbAt (shot, 32, 30), 0xff0000ffu);
    EXPECT_EQ (SvgTestData::argbAt (shot, 88, 30), 0xff0000ffu);
    EXPECT_EQ (shot.getPixelAt (28, 30).getAlpha(), 0);
    EXPECT_EQ (shot.getPixelAt (92, 30).getAlpha(), 0);
    EXPECT_EQ (shot.getPixelAt (31, 1).getAlpha(), 0); // corner of the square, outside the circle
}

TEST (SVGComponent, RendersAtDeviceResolutionUnderAScaledParent)
{
    ScaledParent parent (2.0f);
    parent.setBounds (0, 0, 80, 25);

    auto svg = makeComponent ("red_165x51.svg");
    ASSERT_NE (svg, nullptr);
    parent.addAndMakeVisible (*svg);
    svg->setBounds (0, 0, 80, 25);

    // The target is the child's 80 x 25 bounds times the parent's scale of 2, in device pixels.
    EXPECT_EQ (svg->getLastTarget(), juce::Rectangle<float> (0.0f, 0.0f, 160.0f, 50.0f));
    // The same plan as the table's 165 x 51 at 160 x 50 case: 49 rows rather than 50.
    EXPECT_EQ (svg->getCachedImage().getBounds(), juce::Rectangle<int> (0, 0, 160, 49));

    // Drawn at (0, 0.25, 80, 24.5) in the child, i.e. rows 0.5 to 49.5 of the
    // parent's device pixels: half-covered edge rows, full rows between.
    juce::Image device (juce::Image::ARGB, 160, 50, true);
    {
        juce::Graphics g (device);
        // Painting through a 2x transform into a 160 x 50 image reproduces what the scaled parent
        // would draw.
        g.addTransform (juce::AffineTransform::scale (2.0f));
        svg->paintEntireComponent (g, false);
    }

    // The edge rows are half covered, so their alpha is about half of 255.
    EXPECT_NEAR (device.getPixelAt (80, 0).getAlpha(), 128, 8);
    EXPECT_EQ (SvgTestData::argbAt (device, 80, 1), 0xffff0000u);
    EXPECT_EQ (SvgTestData::argbAt (device, 0, 25), 0xffff0000u);
    EXPECT_EQ (SvgTestData::argbAt (device, 150, 48), 0xffff0000u);
    EXPECT_NEAR (device.getPixelAt (80, 49).getAlpha(), 128, 8);
}

TEST (SVGComponent, NeverSizedHoldsNoImageAndPaintsNothing)
{
    auto svg = makeComponent ("red_200x100.svg");
    ASSERT_NE (svg, nullptr);

    // No size has been set, so nothing has been rendered and there is no cached image.
    EXPECT_TRUE (svg->getCachedImage().isNull());
    EXPECT_EQ (svg->getRenderCount(), 0);

    // Zero bounds are below one pixel, so the component still renders nothing.
    svg->setBounds (0, 0, 0, 0);
    EXPECT_TRUE (svg->getCachedImage().isNull());
    EXPECT_EQ (svg->getRenderCount(), 0);

    juce::Image canvas (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (canvas);
    // With no cached image, paint leaves the canvas untouched.
    svg->paint (g);
    EXPECT_TRUE (isFullyTransparent (canvas));
}

TEST (SVGComponent, RendersOnlyWhenTheDeviceSizeChanges)
{
    auto svg = makeComponent ("red_200x100.svg");
    ASSERT_NE (svg, nullptr);

    svg->setBounds (0, 0, 100, 100);
    // Setting a size renders once.
    EXPECT_EQ (svg->getRenderCount(), 1);
    const auto first = svg->getCachedImage();

    svg->setBounds (0, 0, 100, 100); // unchanged
    svg->setTopLeftPosition (30, 40); // moved only
    svg->resized();                  // spurious call
    EXPECT_EQ (svg->getRenderCount(), 1);
    // JUCE images compare equal when they share pixel data, so this shows the cache was kept and
    // not redrawn.
    EXPECT_EQ (svg->getCachedImage(), first); // the same pixel data

    svg->setSize (120, 100);
    EXPECT_EQ (svg->getRenderCount(), 2);
    EXPECT_NE (svg->getCachedImage(), first);
    // A 120 x 100 target with the 2:1 document fits width at 120 x 60, a new device size, so the
    // count rises to 2.
    EXPECT_EQ (svg->getCachedImage().getBounds(), juce::Rectangle<int> (0, 0, 120, 60));
}

TEST (SVGComponent, ShrinkingToNothingDrawsNothingAndGrowingRendersAgain)
{
    auto svg = makeComponent ("red_200x100.svg");
    ASSERT_NE (svg, nullptr);

    svg->setBounds (0, 0, 100, 100);
    ASSERT_EQ (svg->getRenderCount(), 1);

    // Shrinking to zero drops the cached image without counting a render.
    svg->setBounds (0, 0, 0, 0);
    EXPECT_TRUE (svg->getCachedImage().isNull());
    EXPECT_EQ (svg->getRenderCount(), 1);

    juce::Image canvas (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (canvas);
        svg->paint (g);
    }
    EXPECT_TRUE (isFullyTransparent (canvas));

    // A parent scale that takes the device size below one pixel.
    ScaledParent tiny (0.5f);
    tiny.addAndMakeVisible (*svg);
    // A 1 x 1 child at scale 0.5 has a device size of 0.5 x 0.5, below one pixel, so no image is
    // kept.
    svg->setBounds (0, 0, 1, 1);
    EXPECT_TRUE (svg->getCachedImage().isNull());
    EXPECT_EQ (svg->getRenderCount(), 1);
    // Detaching returns the child to scale 1 before the next resize.
    tiny.removeChildComponent (svg.get());

    svg->setBounds (0, 0, 100, 100);
    EXPECT_EQ (svg->getRenderCount(), 2);
    EXPECT_EQ (svg->getCachedImage().getBounds(), juce::Rectangle<int> (0, 0, 100, 50));

    // A sliver whose image would round to zero rows shows nothing either.
    auto wide = makeComponent ("red_165x51.svg");
    ASSERT_NE (wide, nullptr);
    // A 1 px wide box fits width, giving 1 * 51 / 165 = 0.31 rows, which rounds to zero.
    wide->setBounds (0, 0, 1, 100);
    EXPECT_TRUE (wide->getCachedImage().isNull());
    EXPECT_EQ (wide->getRenderCount(), 0);
}

TEST (SVGComponent, ParseIntoComponentKeepsTheOwnerWorkingOnFailure)
{
    juce::Component owner;
    owner.setBounds (0, 0, 40, 40);
    std::unique_ptr<SVGComponent> child;

    const auto& broken = SvgTestData::file ("broken.svg");
    // A failed parse leaves the child pointer empty and adds nothing to the owner.
    EXPECT_FALSE (SVGComponent::parseInto (owner, child, broken.getData(), SvgTestData::size (broken), true));
    EXPECT_EQ (child, nullptr);
    EXPECT_EQ (owner.getNumChildComponents(), 0);

    // Null data fails whether the given size is zero or not.
    EXPECT_FALSE (SVGComponent::parseInto (owner, child, nullptr, 0, true));
    EXPECT_FALSE (SVGComponent::parseInto (owner, child, nullptr, 100, true));
    EXPECT_EQ (owner.getNumChildComponents(), 0);

    const auto& red = SvgTestData::file ("red_200x100.svg");
    // The last argument sets whether the new child starts visible: here it is true, and in the
    // replacement below it is false.
    ASSERT_TRUE (SVGComponent::parseInto (owner, child, red.getData(), SvgTestData::size (red), true));
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getParentComponent(), &owner);
    EXPECT_TRUE (child->isVisible());
    auto* kept = child.get();

    // A later failure leaves the previous child in place.
    EXPECT_FALSE (SVGComponent::parseInto (owner, child, broken.getData(), SvgTestData::size (broken), true));
    EXPECT_EQ (child.get(), kept);
    EXPECT_EQ (owner.getNumChildComponents(), 1);

    // A success replaces it; the old one leaves the owner with its deletion.
    const auto& blue = SvgTestData::file ("logo_viewbox_square.svg");
    ASSERT_TRUE (SVGComponent::parseInto (owner, child, blue.getData(), SvgTestData::size (blue), false));
    EXPECT_EQ (owner.getNumChildComponents(), 1);
    EXPECT_EQ (owner.getChildComponent (0), child.get());
    EXPECT_FALSE (child->isVisible());

    // The new child starts hidden and with no size, so the test sizes and shows it before checking
    // that it draws blue.
    child->setBounds (owner.getLocalBounds());
    child->setVisible (true);
    const auto shot = snapshot (owner);
    EXPECT_EQ (SvgTestData::argbAt (shot, 20, 20), 0xff0000ffu);
}
