#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace Orvane
{
/** The size rules that keep the editor window on the screen at its fixed
    aspect ratio: at most 90 % of the user area of the display it is on, and at
    most 85 % of the main display's user area (in the editor's own scale),
    with the height always the width divided by the aspect ratio, truncated.

    Kept apart from the window so the rules can be checked against any screen
    layout, not just the one the tests run on. Pure functions; any thread. */
class EditorScreenFit
{
public:
    /** What the window system says about where the editor is. */
    struct Screen
    {
        std::optional<juce::Rectangle<int>> currentUserArea; ///< the display that holds the editor
        std::optional<juce::Rectangle<int>> mainUserArea;    ///< the main display
        float scale = 1.0f;                                  ///< the editor's approximate scale factor
    };

    /** The size the editor settles at when it is `size` now.

        aspect is the constrainer's fixed ratio (0 while none is set, when only
        the width can change). liveParentHeight is the height of the editor's
        parent window in hosts that size the plug-in's window from the editor's
        height and need it to fit (one family of hosts does). Every change of
        size re-enters the whole fit, as the window's resized callback does, so
        the result is the size at which a further fit changes nothing. */
    static juce::Point<int> fit (juce::Point<int> size, double aspect, const Screen& screen,
                                 std::optional<int> liveParentHeight = std::nullopt);

    /** The size an editor opens at before it meets the screen, from a stored
        size that may be anything a state document held: the widest size at
        the aspect ratio (height = width / ratio, truncated) that lies within
        the stored one, then moved along the ratio into the limits. A size
        the editor stored itself comes back unchanged. */
    static juce::Point<int> openingSize (juce::Point<int> stored, double aspect,
                                         juce::Point<int> minimumSize, juce::Point<int> maximumSize);

private:
    static juce::Point<int> fitFrom (juce::Point<int> size, double aspect, const Screen& screen,
                                     std::optional<int> liveParentHeight, int depth);
};
} // namespace Orvane
