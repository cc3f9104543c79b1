/*
 * Draws a combo box over an SVG background, scaled from a design width of 164. The member
 * look-and-feel supplies the popup's colours. showPopup sets the popup's scale from the box's
 * width before the framework builds the menu. drawOverlay draws the current text and a chevron,
 * every size derived from the width.
 */
#include "editor/DropdownComponent.h"

namespace Orvane
{
namespace
{
// Products of the unit u = width / 164, as factors of the width.
constexpr float textHeightFactor = 16.0f / 164.0f;
// At 164 wide the text is 16 high and starts 13 in; at 328 wide it is 32 high and starts 26 in.
constexpr float textLeftFactor = 13.0f / 164.0f;
constexpr float chevronCentreFromRightFactor = 27.0f / 164.0f;
constexpr float chevronHalfWidthFactor = 7.0f / 164.0f;
constexpr float chevronHalfHeightFactor = 3.5f / 164.0f;
constexpr float strokeThicknessFactor = 2.0f / 164.0f;
} // namespace

DropdownComponent::DropdownComponent (const juce::String& name, const void* backgroundSvgData, int backgroundSvgSize)
    : Tessarine::SVGComponents::DropdownComponent (name, backgroundSvgData, backgroundSvgSize)
{
    lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xffffffff));
    lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffececec));
    lookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colour (0xff353535));
    lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff353535));

    // The look-and-feel is a member, so the destructor must unset it before that member is
    // destroyed.
    setLookAndFeel (&lookAndFeel);
}

DropdownComponent::~DropdownComponent()
{
    setLookAndFeel (nullptr);
}

void DropdownComponent::showPopup()
{
    // Before the framework builds the menu, so even the first popup is sized
    // for this box.
    lookAndFeel.popupScale = (float) getWidth() * (1.0f / 164.0f);
    // A box 246 wide gives a popup scale of 1.5.
    juce::ComboBox::showPopup();
}

void DropdownComponent::drawOverlay (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // isEnabled is false also while any parent is disabled.
    const auto colour = juce::Colour (isEnabled() ? 0xff353535 : 0xffcacaca);

    g.setColour (colour);
    g.setFont (lookAndFeel.getBoldFont().withHeight (width * textHeightFactor));

    const auto textLeft = width * textLeftFactor;
    // The text area runs to the right edge, under the chevron; text too long for it ends in an
    // ellipsis.
    g.drawText (getText(), juce::Rectangle<float> (textLeft, 0.0f, juce::jmax (0.0f, width - textLeft), height),
                juce::Justification::centredLeft, true);

    // At 164 wide the chevron is a V from 130 to 144 across, its point at 137, 7 high around the
    // vertical centre.
    const auto cx = width - width * chevronCentreFromRightFactor;
    const auto cy = height / 2.0f;
    const auto halfWidth = width * chevronHalfWidthFactor;
    // Taken from the width, not the height, so the chevron keeps its shape at any box height.
    const auto halfHeight = width * chevronHalfHeightFactor;

    juce::Path chevron;
    chevron.startNewSubPath (cx - halfWidth, cy - halfHeight);
    chevron.lineTo (cx, cy + halfHeight);
    chevron.lineTo (cx + halfWidth, cy - halfHeight);

    g.setColour (colour);
    g.strokePath (chevron, juce::PathStrokeType (width * strokeThicknessFactor,
                                                 juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::rounded));
}
} // namespace Orvane
