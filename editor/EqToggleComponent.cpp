#include "EqToggleComponent.h"

#include "BinaryData.h"
#include "svgkit/SetBoundsFloat.h"

namespace Orvane
{
EqToggleComponent::EqToggleComponent()
{
    setOpaque (false);
    setSliderStyle (juce::Slider::RotaryHorizontalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (0.0, 1.0, 1.0);

    // Value 0 is position 1: the switch starts on.
    setValue (0.0, juce::sendNotificationAsync);

    setMouseDragSensitivity (100);
    setWantsKeyboardFocus (true);

    loadImages();
    updateImages();
}

EqToggleComponent::~EqToggleComponent()
{
    offImage.reset();
    onMasterBypassedImage.reset();
    onImage.reset();
}

double EqToggleComponent::getPosition() const
{
    return 1.0 - getValue();
}

double EqToggleComponent::proportionOfLengthToValue (double proportion)
{
    return juce::Slider::proportionOfLengthToValue (1.0 - proportion);
}

double EqToggleComponent::valueToProportionOfLength (double value)
{
    return 1.0 - juce::Slider::valueToProportionOfLength (value);
}

bool EqToggleComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    double positionStep = 0.0;

    if (key == juce::KeyPress::rightKey || key == juce::KeyPress::upKey)
        positionStep = 1.0;
    else if (key == juce::KeyPress::leftKey || key == juce::KeyPress::downKey)
        positionStep = -1.0;
    else
        return false;

    const auto interval = getInterval() > 0.0 ? getInterval() : 1.0;
    setValue (getValue() - positionStep * interval, juce::sendNotificationSync);
    return true;
}

void EqToggleComponent::mouseUp (const juce::MouseEvent& event)
{
    // Only a press that opened the framework's drag is a click to flip; a
    // press the framework spent on returning to the default (Alt held)
    // opened none, and flipping on its release would undo that reset.
    if (isEnabled() && getThumbBeingDragged() == 0)
    {
        const auto distance = juce::roundToInt (event.mouseDownPosition.getDistanceFrom (event.position));

        if ((float) distance < (float) getWidth() * 0.15f)
        {
            // The framework's press opened a host gesture: change the value
            // inside it, then let the framework's release close it, so the
            // host sees a complete touch rather than one left open.
            setValue (getValue() >= 0.5 ? 0.0 : 1.0, juce::sendNotificationSync);
        }
    }

    juce::Slider::mouseUp (event);
}

void EqToggleComponent::resized()
{
    const juce::Rectangle<float> area { 0.0f, 0.0f, (float) getWidth(), (float) getHeight() };

    for (auto* image : { onImage.get(), onMasterBypassedImage.get(), offImage.get() })
        if (image != nullptr)
            Tessarine::SVGComponents::setBoundsFloat (*image, area);
}

void EqToggleComponent::valueChanged()
{
    updateImages();
}

void EqToggleComponent::loadImage (std::unique_ptr<Nemi::SVGComponent>& image, const void* svgData, int svgSize)
{
    if (! Nemi::SVGComponent::parseInto (*this, image, svgData, svgSize, true))
        return;

    image->toBack();
    image->setInterceptsMouseClicks (false, false);
    Tessarine::SVGComponents::setBoundsFloat (*image, { 0.0f, 0.0f, (float) getWidth(), (float) getHeight() });
}

void EqToggleComponent::loadImages()
{
    loadImage (onImage, BinaryData::switchOn_svg, BinaryData::switchOn_svgSize);
    loadImage (onMasterBypassedImage, BinaryData::switchOnMasterBypassed_svg, BinaryData::switchOnMasterBypassed_svgSize);
    loadImage (offImage, BinaryData::switchOff_svg, BinaryData::switchOff_svgSize);
}

void EqToggleComponent::updateImages()
{
    const auto on = getPosition() >= 0.5;

    if (onImage != nullptr)
        onImage->setVisible (on && ! masterBypassed);

    if (onMasterBypassedImage != nullptr)
        onMasterBypassedImage->setVisible (on && masterBypassed);

    if (offImage != nullptr)
        offImage->setVisible (! on);
}
} // namespace Orvane
