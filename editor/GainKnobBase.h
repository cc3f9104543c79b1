#pragma once

#include "SnapPoint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Orvane
{
/** What the two gain knobs share: a framework slider whose own mouse handling
    is replaced by a vertical drag of 0.1 value units per pixel and a click
    that jumps to the nearest point of the value ring, and which draws a value
    arc and the value as signed text over its artwork.

    The derived knob supplies the knob circle (knobBounds, from its resized)
    and the placement of the value text. The wheel, the keyboard and the
    double-click stay the framework slider's. Message thread only. */
class GainKnobBase : public juce::Slider
{
public:
    ~GainKnobBase() override;

    /** Hovering changes nothing. */
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** Remembers where the press happened and the value at that moment. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** While a button is down on the knob: the value at the press plus 0.1
        per pixel moved upwards, held within the range and rounded to the
        interval's decimals. */
    void mouseDrag (const juce::MouseEvent& event) override;

    /** A release without a drag jumps to the ring point nearest to the
        pointer (the lowest value among equally near ones); 0 when the ring
        is empty. */
    void mouseUp (const juce::MouseEvent& event) override;

    /** The value arc (from 1 % of the range upwards) and the value text. */
    void paintOverChildren (juce::Graphics& g) override;

    /** Rebuilds the value ring from knobBounds and the current range: one
        point per interval step, each value rounded to the interval's
        decimals. Called by resized. */
    void updateSnapPoints();

    /** The text shown for a value: "+3.5", "-3.5", and "0" for zero. */
    static juce::String formatValueText (float value);

    /** The knob circle's square in the knob's own coordinates. */
    juce::Rectangle<float> getKnobBounds() const noexcept { return knobBounds; }

    /** The value ring as last built. */
    const std::vector<SnapPoint>& getSnapPoints() const noexcept { return snapPoints; }

    /** The font of the value text (its height is set at each paint). */
    const juce::Font& getValueFont() const noexcept { return valueFont; }

    // Drawing settings of the arc and of the value text, public so that an
    // owner can fit them to a particular artwork before the first layout.
    float arcStartDegrees = 219.0f;  // clockwise from 12 o'clock
    float arcSweepDegrees = 281.0f;  // the angle the whole range sweeps
    float arcRadius = 0.43f;         // of the knob width
    float arcThickness = 0.145f;     // of the knob width
    float textScaleX = 1.0f;
    float textScaleY = 1.0f;

protected:
    /** Builds the slider base (vertical-drag rotary, no text box) and the
        value font from the embedded condensed typeface. */
    GainKnobBase (float initialTextScaleX, float initialTextScaleY);

    /** Where the value text goes for a component of width w and height h. */
    virtual juce::Rectangle<float> getValueTextArea (float w, float h) const = 0;

    /** The value text's height for a component of width w. */
    virtual float getValueTextHeight (float w) const = 0;

    juce::Rectangle<float> knobBounds;

private:
    /** Rounds v to the decimals of the current interval (halves away from
        zero); v itself when the interval is not a usable positive number. */
    float roundToIntervalDecimals (float v) const;

    juce::Point<float> pressPosition;
    float valueAtPress = 0.0f;
    bool dragged = false;
    juce::Font valueFont;
    std::vector<SnapPoint> snapPoints;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainKnobBase)
};
} // namespace Orvane
