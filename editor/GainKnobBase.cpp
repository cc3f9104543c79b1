/*
 * Gives the gain knobs their own mouse behaviour and overlay. A press records position and value;
 * a drag turns vertical movement into a value held in range and rounded to the interval's
 * decimals; a release without a drag snaps to the nearest point of a ring that updateSnapPoints
 * builds from knobBounds and the range. paintOverChildren draws the value arc and signed text over
 * the artwork child. The ring changes only in updateSnapPoints, so a derived knob must set
 * knobBounds and call it on each layout.
 */
#include "GainKnobBase.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvane
{
namespace
{
    // Degrees-to-radians factor; quarterTurn, a quarter turn in radians, shifts angles counted
    // from 12 o'clock to the cos/sin convention that starts at 3 o'clock.
    constexpr float degreesToRadians = 0.017453292f;
    constexpr float quarterTurn = 1.5707964f;
    constexpr juce::uint32 enabledArcColour = 0xff353535;
    constexpr juce::uint32 disabledArcColour = 0xffd6d6d6;
    constexpr juce::uint32 enabledTextColour = 0xff000000;
    constexpr juce::uint32 disabledTextColour = 0xff989898;

    /** 10 to the power of the interval's decimals (0.1 gives 10), or 0 when
        the interval cannot give one (zero, negative, not finite). */
    float decimalScaleFor (float interval)
    {
        if (! (std::isfinite (interval) && interval > 0.0f))
            return 0.0f;

        // Interval 0.1 gives log10 -1 and scale 10, while interval 5 gives a floor of 0 and scale
        // 1.
        const auto decimals = std::max (0.0f, -std::floor (std::log10 (interval)));
        const auto scale = std::pow (10.0f, decimals);
        return std::isfinite (scale) ? scale : 0.0f;
    }
} // namespace

GainKnobBase::GainKnobBase (float initialTextScaleX, float initialTextScaleY)
    : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox),
      textScaleX (initialTextScaleX),
      textScaleY (initialTextScaleY)
{
    // Each knob makes its own typeface; when the bytes are refused the text
    // falls back to the framework's default font.
    if (auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::fontBoldCondensed_otf,
                                                                  (size_t) BinaryData::fontBoldCondensed_otfSize))
        valueFont = juce::Font (typeface);
}

GainKnobBase::~GainKnobBase() = default;

void GainKnobBase::mouseEnter (const juce::MouseEvent&) {}
void GainKnobBase::mouseExit (const juce::MouseEvent&) {}

void GainKnobBase::mouseDown (const juce::MouseEvent& event)
{
    pressPosition = event.position;
    // Each drag is computed from this press, not from the previous drag event, so rounding never
    // accumulates.
    valueAtPress = (float) getValue();
    dragged = false;
}

void GainKnobBase::mouseDrag (const juce::MouseEvent& event)
{
    // A synthetic drag without a button held (or one that began elsewhere)
    // must not move the value.
    if (! isMouseButtonDown())
        return;

    dragged = true;

    // Upwards is positive because screen y grows downwards: pressing at y 100 with value 2.0 and
    // dragging to y 70 gives 30 * 0.1 + 2.0 = 5.0.
    const auto raw = (pressPosition.y - event.position.y) * 0.1f + valueAtPress;
    const auto clamped = (double) raw < getMinimum() ? getMinimum() : std::min ((double) raw, getMaximum());

    setValue (roundToIntervalDecimals ((float) clamped), juce::sendNotificationAsync);
}

void GainKnobBase::mouseUp (const juce::MouseEvent& event)
{
    if (dragged)
        return;

    // With an empty ring the loop finds nothing and 0 is set, which the slider then holds within
    // its range.
    float newValue = 0.0f;
    auto nearest = std::numeric_limits<float>::max();

    for (const auto& point : snapPoints)
    {
        const auto distance = event.position.getDistanceFrom ({ point.x, point.y });

        // Strictly nearer only, so the earliest (lowest) of equally near
        // points wins.
        if (distance < nearest)
        {
            nearest = distance;
            newValue = point.value;
        }
    }

    setValue (newValue, juce::sendNotificationAsync);
}

float GainKnobBase::roundToIntervalDecimals (float v) const
{
    const auto scale = decimalScaleFor ((float) getInterval());

    if (scale <= 0.0f)
        return v;

    // For example 3.14159 with interval 0.1 becomes round(31.4159) / 10 = 3.1.
    return std::round (v * scale) / scale;
}

void GainKnobBase::updateSnapPoints()
{
    snapPoints.clear();

    if (! (knobBounds.getWidth() > 0.0f && knobBounds.getHeight() > 0.0f))
        return;

    const auto cx = knobBounds.getWidth() * 0.5f + knobBounds.getX();
    const auto cy = knobBounds.getHeight() * 0.5f + knobBounds.getY();
    const auto ringRadius = knobBounds.getWidth() * arcRadius;

    const auto rangeStart = getMinimum();
    const auto rangeEnd = getMaximum();
    const auto start = (float) rangeStart;
    const auto end = (float) rangeEnd;
    const auto interval = (float) getInterval();

    if (start > end)
        return;

    // Without a positive interval there are no steps to put on the ring.
    const auto scale = decimalScaleFor (interval);

    if (scale <= 0.0f)
        return;

    const auto length = rangeEnd - rangeStart;
    auto v = start;

    for (;;)
    {
        // Rounding the running value before each step keeps every point on
        // an exact decimal instead of accumulating the interval's error.
        v = std::round (v * scale) / scale;

        // A zero-length range puts its single point at proportion 0 instead of dividing by zero.
        const auto proportion = length > 0.0 ? (float) (((double) v - rangeStart) / length) : 0.0f;
        // For the range -12 to 12, value -12 gives proportion 0 and 219 - 90 = 129 degrees in
        // screen terms, lower left of centre; value 12 adds the full 281-degree sweep.
        const auto angle = arcSweepDegrees * degreesToRadians * proportion
                         + arcStartDegrees * degreesToRadians - quarterTurn;

        snapPoints.push_back ({ cx + ringRadius * std::cos (angle), cy + ringRadius * std::sin (angle), v, proportion });

        const auto next = v + interval;

        // Stops at the first step past the end; the second test also stops when adding the
        // interval no longer changes v in float precision, which would otherwise loop forever.
        if (! (next <= end) || ! (next > v))
            break;

        v = next;
    }
}

juce::String GainKnobBase::formatValueText (float value)
{
    if (value > 0.0f)
        return "+" + juce::String (value, 1);

    if (value < 0.0f)
        return juce::String (value, 1);

    return "0";
}

void GainKnobBase::paintOverChildren (juce::Graphics& g)
{
    const auto enabled = isEnabled();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (knobBounds.getWidth() > 0.0f && knobBounds.getHeight() > 0.0f)
    {
        // p is the value's fraction of the range; at the minimum it is 0, so the arc stays hidden
        // below 1 %.
        const auto p = (float) ((getValue() - getMinimum()) / (getMaximum() - getMinimum()));

        if (p >= 0.01f)
        {
            const auto a0 = arcStartDegrees * degreesToRadians;
            const auto a1 = arcSweepDegrees * degreesToRadians * p + a0;
            const auto radius = knobBounds.getWidth() * arcRadius;

            juce::Path arc;
            // Unlike the ring points, the framework's arc angles already count clockwise from 12
            // o'clock, so no quarter-turn shift is applied here.
            arc.addCentredArc (knobBounds.getX() + knobBounds.getWidth() * 0.5f,
                               knobBounds.getY() + knobBounds.getHeight() * 0.5f,
                               radius, radius, 0.0f, a0, a1, true);

            g.setColour (juce::Colour (enabled ? enabledArcColour : disabledArcColour));
            g.strokePath (arc, juce::PathStrokeType (knobBounds.getWidth() * arcThickness,
                                                     juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
        }
    }

    g.setColour (juce::Colour (enabled ? enabledTextColour : disabledTextColour));
    g.setFont (valueFont.withHeight (getValueTextHeight (w)));
    g.drawText (formatValueText ((float) getValue()), getValueTextArea (w, h), juce::Justification::centred, false);
}
} // namespace Orvane
