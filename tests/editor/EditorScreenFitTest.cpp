#include "editor/EditorScreenFit.h"

#include <gtest/gtest.h>

#include <limits>

using Orvane::EditorScreenFit;

namespace
{
constexpr double aspect = 1060.0 / 600.0;

EditorScreenFit::Screen onlyDisplay (int width, int height, float scale = 1.0f)
{
    EditorScreenFit::Screen screen;
    screen.currentUserArea = juce::Rectangle<int> (0, 0, width, height);
    screen.mainUserArea = screen.currentUserArea;
    screen.scale = scale;
    return screen;
}

struct FitCase
{
    const char* name;
    juce::Point<int> requested;
    EditorScreenFit::Screen screen;
    std::optional<int> liveParentHeight;
    juce::Point<int> expected;
};
} // namespace

// Worked by hand from the rules: 90 % of the display the editor is on, 85 % of
// the main display, height = width / aspect truncated.
TEST (EditorScreenFit, SettlesWhereEveryRuleHolds)
{
    EditorScreenFit::Screen noDisplays;

    EditorScreenFit::Screen sideBySide;
    sideBySide.currentUserArea = juce::Rectangle<int> (1920, 0, 1280, 1000); // the editor's display
    sideBySide.mainUserArea = juce::Rectangle<int> (0, 0, 3840, 2100);

    const FitCase cases[] = {
        // 1000 / 1.7667 = 566.04
        { "roomy display keeps the width", { 1000, 600 }, onlyDisplay (3840, 2100), {}, { 1000, 566 } },
        { "no display list applies only the aspect", { 1000, 600 }, noDisplays, {}, { 1000, 566 } },
        // 90 %: 1144 x 647, then 85 % of the width: 1088 x 615, then 85 % of the height: 1081 x 611
        { "small screen, all three rules", { 1280, 725 }, onlyDisplay (1280, 720), {}, { 1081, 611 } },
        { "largest size on a full-HD work area", { 5300, 3000 }, onlyDisplay (1920, 1040), {}, { 1561, 883 } },
        // 400 x 1.7667 = 706.67
        { "host parent lower than the editor", { 742, 420 }, onlyDisplay (1920, 1040), 400, { 706, 399 } },
        { "host parent tall enough", { 742, 420 }, onlyDisplay (1920, 1040), 420, { 742, 420 } },
        // 1280 x 0.9 = 1152 on the editor's own display; the big main one never limits
        { "editor's display limits, main display does not", { 2000, 1132 }, sideBySide, {}, { 1152, 652 } },
        // at scale 2 the main display counts half in the editor's units: width 0.85 x 960 = 816,
        // then height 0.85 x 540 = 459 gives 459 x 1.7667 = 810.9 -> 810 x 458
        { "scale shrinks the main display", { 1000, 566 }, onlyDisplay (1920, 1080, 2.0f), {}, { 810, 458 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fitted = EditorScreenFit::fit (c.requested, aspect, c.screen, c.liveParentHeight);
        EXPECT_EQ (fitted, c.expected);

        // A second fit of the result changes nothing.
        EXPECT_EQ (EditorScreenFit::fit (fitted, aspect, c.screen, c.liveParentHeight), fitted);
    }
}

// Before the window has its aspect ratio only the width can change.
TEST (EditorScreenFit, WithoutAnAspectRatioOnlyTheWidthChanges)
{
    const auto screen = onlyDisplay (800, 600);

    EXPECT_EQ (EditorScreenFit::fit ({ 742, 420 }, 0.0, screen), juce::Point<int> (680, 420));
    EXPECT_EQ (EditorScreenFit::fit ({ 600, 420 }, 0.0, screen), juce::Point<int> (600, 420));

    // Nor can a host's parent shrink a window that has no ratio yet to zero.
    EXPECT_EQ (EditorScreenFit::fit ({ 600, 420 }, 0.0, screen, 100), juce::Point<int> (600, 420));
}

// A display that reports an empty work area must not leave a window of
// negative or absurd size.
TEST (EditorScreenFit, EmptyWorkAreaGivesAnEmptyWindowNotGarbage)
{
    const auto fitted = EditorScreenFit::fit ({ 742, 420 }, aspect, onlyDisplay (0, 0));
    EXPECT_EQ (fitted, juce::Point<int> (0, 0));
}

// Whatever a state document held, the opening size is at the aspect ratio
// (height = width / 1.7667 truncated) and inside 530 x 300 .. 5300 x 3000.
TEST (EditorScreenFit, OpeningSizeFromAnyStoredSize)
{
    struct Case
    {
        const char* name;
        juce::Point<int> stored;
        juce::Point<int> expected;
    };

    constexpr auto intMax = std::numeric_limits<int>::max();

    const Case cases[] = {
        { "default", { 742, 420 }, { 742, 420 } },
        { "a size the editor kept", { 1000, 566 }, { 1000, 566 } },
        { "smallest", { 530, 300 }, { 530, 300 } },
        { "largest", { 5300, 3000 }, { 5300, 3000 } },
        { "below the limits", { 300, 170 }, { 530, 300 } },
        { "below the limits, at the ratio", { 500, 283 }, { 530, 300 } },
        // 1000 x 1000: the width fits the stored height; 1000 / 1.7667 = 566.04
        { "square", { 1000, 1000 }, { 1000, 566 } },
        // 420 high allows up to 743 wide (743 / 1.7667 = 420.57)
        { "too wide for its height", { 100000, 420 }, { 743, 420 } },
        { "above the limits", { 6000, 3396 }, { 5300, 3000 } },
        { "largest numbers", { intMax, intMax }, { 5300, 3000 } },
        { "nothing", { 0, 0 }, { 530, 300 } },
        { "negative", { -742, -420 }, { 530, 300 } },
        { "negative height", { 742, std::numeric_limits<int>::min() }, { 530, 300 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto size = EditorScreenFit::openingSize (c.stored, aspect, { 530, 300 }, { 5300, 3000 });
        EXPECT_EQ (size, c.expected) << size.toString();
    }

    // Every size the height rule gives from a width inside the limits comes
    // back unchanged, so a kept size is never nudged when it is reopened.
    for (int width = 530; width <= 5300; ++width)
    {
        const juce::Point<int> kept { width, (int) ((double) width / aspect) };
        ASSERT_EQ (EditorScreenFit::openingSize (kept, aspect, { 530, 300 }, { 5300, 3000 }), kept) << width;
    }
}
