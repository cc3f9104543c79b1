/*
 * Tests StaticImageComponent, which parses the SVG bytes it is given into a child component that
 * fills it and draws the image fitted to its size. The tests check that the child tracks the
 * component's size and draws aspect-fitted and centred. They also check that a copy keeps the same
 * byte pointer but gets its own child, and that broken or missing bytes leave no child and a fully
 * transparent component.
 */
#include "SvgTestData.h"

#include <svgkit/StaticImageComponent.h>

#include <gtest/gtest.h>

using Tessarine::SVGComponents::StaticImageComponent;

TEST (StaticImageComponent, FillsItselfWithTheImage)
{
    const auto& red = SvgTestData::solid ("#ff0000");
    StaticImageComponent image (red.data(), (int) red.size());

    ASSERT_NE (image.getSvgComponent(), nullptr);
    EXPECT_TRUE (image.getSvgComponent()->isVisible());
    // Fitting can leave uncovered margins, so the component does not claim to be opaque.
    EXPECT_FALSE (image.isOpaque());

    image.setBounds (5, 6, 30, 20);
    // The child is at the local origin with the component's size, whatever the component's
    // position in its parent.
    EXPECT_EQ (image.getSvgComponent()->getBounds(), juce::Rectangle<int> (0, 0, 30, 20));

    const auto shot = image.createComponentSnapshot (image.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (SvgTestData::argbAt (shot, 15, 10), 0xffff0000u);
    // The 20 x 20 image fitted into 30 x 20 leaves 5 clear columns on each side, so column 2 is
    // transparent.
    EXPECT_EQ (shot.getPixelAt (2, 10).getAlpha(), 0); // 20 x 20 centred in 30 x 20
}

TEST (StaticImageComponent, CopyParsesTheSameBytesIntoItsOwnDocument)
{
    const auto& bytes = SvgTestData::file ("red_200x100.svg");
    StaticImageComponent source (bytes.getData(), SvgTestData::size (bytes));
    StaticImageComponent copy (source);

    EXPECT_EQ (copy.getSvgData(), source.getSvgData());
    EXPECT_EQ (copy.getSvgSize(), source.getSvgSize());
    ASSERT_NE (copy.getSvgComponent(), nullptr);
    // Same bytes, but a distinct child parented to the copy.
    EXPECT_NE (copy.getSvgComponent(), source.getSvgComponent());
    EXPECT_EQ (copy.getSvgComponent()->getParentComponent(), &copy);

    // Each renders independently at its own size.
    source.setSize (100, 100);
    copy.setSize (40, 40);
    // The 200 x 100 image keeps its 2:1 ratio: 100 x 100 gives a 100 x 50 cached image, and 40 x
    // 40 gives 40 x 20.
    EXPECT_EQ (source.getSvgComponent()->getCachedImage().getBounds(), juce::Rectangle<int> (0, 0, 100, 50));
    EXPECT_EQ (copy.getSvgComponent()->getCachedImage().getBounds(), juce::Rectangle<int> (0, 0, 40, 20));
}

TEST (StaticImageComponent, BrokenSvgStaysEmptyInCopiesToo)
{
    const auto& broken = SvgTestData::file ("broken.svg");
    StaticImageComponent image (broken.getData(), SvgTestData::size (broken));
    StaticImageComponent copy (image);
    StaticImageComponent nothing (nullptr, 0);

    for (auto* c : { &image, &copy, &nothing })
    {
        EXPECT_EQ (c->getSvgComponent(), nullptr);
        EXPECT_EQ (c->getNumChildComponents(), 0);

        // Resizing runs the layout code, which must cope with having no child.
        c->setSize (20, 20); // must not touch a missing child
        const auto shot = c->createComponentSnapshot (c->getLocalBounds(), true, 1.0f);

        // Every pixel stays fully transparent.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ (shot.getPixelAt (x, y).getAlpha(), 0);
    }
}
