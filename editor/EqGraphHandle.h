#pragma once

#include "EqGraphHandleLookAndFeel.h"

namespace Orvane
{
/** One draggable handle of the EQ graph: a vertical slider, attached by the
    graph to one macro gain, that draws only a dot on the total response
    curve. Dragging is the framework slider's: relative to the value at the
    press, 160 pixels for the whole range.

    The graph owns the handle and writes its bounds, curveYNorm, enablement
    and masterBypassed. Message thread only. */
class EqGraphHandle : public juce::Slider
{
public:
    /** A ±6 dB slider at 0 with its own look-and-feel installed; the
        attachment later takes range, step and value from its parameter. */
    EqGraphHandle();

    /** Detaches the look-and-feel before it is destroyed. */
    ~EqGraphHandle() override;

    /** The resize cursor while the handle (and every parent) is enabled. */
    void mouseEnter (const juce::MouseEvent& e) override;

    /** Back to the normal cursor. */
    void mouseExit (const juce::MouseEvent& e) override;

    /** Only points on or inside the dot belong to the handle, so presses
        beside it reach whatever lies behind. */
    bool hitTest (int x, int y) override;

private:
    EqGraphHandleLookAndFeel lookAndFeel;

public:
    /** Height of the dot's centre as a fraction of the handle's height
        (0 top edge, 1 bottom edge; beyond both when the curve leaves the
        plot). */
    float curveYNorm = 0.0f;

    /** Draw the inactive look because the master bypass is on. The handle
        still drags. */
    bool masterBypassed = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqGraphHandle)
};
} // namespace Orvane
