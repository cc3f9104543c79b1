#pragma once

#include "svgkit/SVGComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Orvane
{
/** A bypass switch: a framework slider with two positions, drawn by SVG
    artwork. Position 1 (the on image) means the equaliser is active,
    position 0 (the off image) that it is bypassed.

    The slider's value is the bypass parameter's value, so a slider
    attachment reads and writes the parameter unchanged, and the position is
    always 1 - value. The proportion the framework drags, scrolls and steps
    is the position, so dragging right, scrolling up or pressing up/right
    turns the switch on. A click (a release less than 15 % of the width
    from the press) flips it.

    Message thread only. */
class EqToggleComponent : public juce::Slider
{
public:
    /** Starts on (value 0) with the three artworks loaded. */
    EqToggleComponent();
    ~EqToggleComponent() override;

    /** A click on an enabled switch flips it, except after an Alt press,
        which the framework has already used to return the switch to its
        default; every release then goes to the framework slider, which ends
        the drag and its host gesture. */
    void mouseUp (const juce::MouseEvent& event) override;

    /** Places every existing artwork over the whole switch. */
    void resized() override;

    /** Shows the artwork of the new position. */
    void valueChanged() override;

    /** The framework's proportions run opposite to the value, so that they
        follow the position. */
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    /** Arrow keys move the position (up/right towards on), as the framework
        slider moves its own value. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** 1 (on, equaliser active) or 0 (off, bypassed): 1 - getValue(). */
    double getPosition() const;

    /** Parses the three artworks; each one that parses replaces the image
        held, behind the switch's other children and ignoring the mouse. */
    void loadImages();

    /** Shows the image of the current position: at position 1 the on image,
        or its master-bypassed variant while masterBypassed is set. */
    void updateImages();

    Nemi::SVGComponent* getOnImage() const noexcept { return onImage.get(); }
    Nemi::SVGComponent* getOnMasterBypassedImage() const noexcept { return onMasterBypassedImage.get(); }
    Nemi::SVGComponent* getOffImage() const noexcept { return offImage.get(); }

    /** The master "Bypass" is on. Written by the editor (which then calls
        updateImages), never by the switch; it only changes the on look. */
    bool masterBypassed = false;

private:
    /** Loads one artwork into its member (see loadImages). */
    void loadImage (std::unique_ptr<Nemi::SVGComponent>& image, const void* svgData, int svgSize);

    std::unique_ptr<Nemi::SVGComponent> onImage;
    std::unique_ptr<Nemi::SVGComponent> onMasterBypassedImage;
    std::unique_ptr<Nemi::SVGComponent> offImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqToggleComponent)
};
} // namespace Orvane
