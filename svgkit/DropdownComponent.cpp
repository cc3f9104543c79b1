/*
 * Sets up a combo box drawn by an SVG background child that ignores the mouse. The framework's
 * box, outline and arrow colours are made fully transparent and its text black, and subclasses
 * paint over the image through drawOverlay.
 */
#include "DropdownComponent.h"

namespace Tessarine::SVGComponents
{
DropdownComponent::DropdownComponent (const juce::String& name, const void* backgroundSvgData, int backgroundSvgSize)
    : juce::ComboBox (name),
      background (backgroundSvgData, backgroundSvgSize)
{
    setOpaque (false);
    addAndMakeVisible (background);
    background.setInterceptsMouseClicks (false, false);

    // Alpha zero in these colours hides the framework's own drawing, while the text colour stays
    // opaque.
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0x00000000));
}

DropdownComponent::~DropdownComponent() = default;

void DropdownComponent::paint (juce::Graphics&)
{
}

void DropdownComponent::paintOverChildren (juce::Graphics& g)
{
    drawOverlay (g);
}

void DropdownComponent::resized()
{
    background.setBounds (0, 0, getWidth(), getHeight());
}

void DropdownComponent::drawOverlay (juce::Graphics&)
{
}
} // namespace Tessarine::SVGComponents
