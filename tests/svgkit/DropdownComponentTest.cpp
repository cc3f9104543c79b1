#include "ImageHelpers.h"
#include "SvgTestData.h"

#include <svgkit/DropdownComponent.h>

#include <gtest/gtest.h>

using namespace Tessarine::SVGComponents;

namespace
{
// Background covering the middle of a 100 x 20 box only, so that the places
// where the framework would draw its outline, text and arrow stay bare.
const std::string backgroundSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"20\">"
    "<rect x=\"20\" y=\"5\" width=\"40\" height=\"10\" fill=\"#00ff00\"/></svg>";

void drawTestOverlay (juce::Graphics& g)
{
    g.setColour (juce::Colours::magenta);
    g.fillRect (2, 2, 6, 6);
}

struct OverlaidDropdown : DropdownComponent
{
    OverlaidDropdown() : DropdownComponent ("Headphone", backgroundSvg.data(), (int) backgroundSvg.size()) {}
    void drawOverlay (juce::Graphics& g) override { drawTestOverlay (g); }
};

} // namespace

TEST (DropdownComponent, ShowsOnlyItsBackgroundAndOverlay)
{
    OverlaidDropdown dropdown;
    dropdown.addItemList ({ "R10", "R20", "R30" }, 1);
    dropdown.setSelectedId (2, juce::dontSendNotification);
    dropdown.setBounds (0, 0, 100, 20);
    dropdown.setVisible (true);

    EXPECT_EQ (dropdown.getText(), "R20");
    EXPECT_FALSE (dropdown.isOpaque());
    EXPECT_EQ (dropdown.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_EQ (dropdown.findColour (juce::ComboBox::outlineColourId), juce::Colour (0x00000000));
    EXPECT_EQ (dropdown.findColour (juce::ComboBox::textColourId), juce::Colour (0xff000000));
    EXPECT_EQ (dropdown.findColour (juce::ComboBox::arrowColourId), juce::Colour (0x00000000));

    // Expected picture: the background image alone, then the overlay.
    StaticImageComponent reference (backgroundSvg.data(), (int) backgroundSvg.size());
    reference.setBounds (0, 0, 100, 20);
    auto expected = reference.createComponentSnapshot (reference.getLocalBounds(), true, 1.0f);
    {
        juce::Graphics g (expected);
        drawTestOverlay (g);
    }

    const auto shot = dropdown.createComponentSnapshot (dropdown.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (ImageHelpers::samePixels (shot, expected));
    EXPECT_EQ (SvgTestData::argbAt (shot, 40, 10), 0xff00ff00u);
    EXPECT_EQ (SvgTestData::argbAt (shot, 4, 4), 0xffff00ffu);
    for (int y = 0; y < 20; ++y)
        for (int x = 64; x < 100; ++x) // where the framework's text ends and its arrow sits
            ASSERT_EQ (shot.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    // The background fills the box and lets clicks through to the combo box.
    EXPECT_EQ (dropdown.getBackground().getBounds(), dropdown.getLocalBounds());
    EXPECT_EQ (dropdown.getComponentAt (40, 10), &dropdown);

    // A later look-and-feel change must not bring the framework's text back.
    dropdown.sendLookAndFeelChange();
    dropdown.setBounds (0, 0, 100, 20);
    EXPECT_TRUE (ImageHelpers::samePixels (dropdown.createComponentSnapshot (dropdown.getLocalBounds(), true, 1.0f), expected));
}

TEST (DropdownComponent, BrokenBackgroundLeavesAWorkingComboBox)
{
    const auto& broken = SvgTestData::file ("broken.svg");
    DropdownComponent dropdown ("Earpad", broken.getData(), SvgTestData::size (broken));
    dropdown.addItemList ({ "P40", "P60" }, 1);
    dropdown.setBounds (0, 0, 60, 20);

    EXPECT_EQ (dropdown.getBackground().getSvgComponent(), nullptr);

    int changes = 0;
    dropdown.onChange = [&changes] { ++changes; };
    dropdown.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (dropdown.getText(), "P60");

    const auto shot = dropdown.createComponentSnapshot (dropdown.getLocalBounds(), true, 1.0f);

    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            ASSERT_EQ (shot.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}
