#include "EditorScreenFit.h"

#include <cmath>

namespace Orvane
{
namespace
{
    // Each change of size re-runs the fit from the start; the rules only ever
    // shrink or keep the size, so a handful of rounds always settles. The cap
    // is a guard against a display that reports nonsense.
    constexpr int maxRounds = 16;

    int truncateToInt (double value)
    {
        if (! std::isfinite (value))
            return 0;

        return (int) juce::jlimit (-1.0e9, 1.0e9, value);
    }
}

juce::Point<int> EditorScreenFit::openingSize (juce::Point<int> stored, double aspect,
                                               juce::Point<int> minimumSize, juce::Point<int> maximumSize)
{
    jassert (aspect > 0.0);

    if (! (aspect > 0.0) || ! std::isfinite (aspect))
        return stored;

    // Worked in doubles: a stored side may be near the largest int, and the
    // width its height allows can be larger still. The closed forms can be
    // one off where a product lands on an integer, so each is checked
    // against the very height rule the fit uses.
    const auto heightFor = [aspect] (double w) { return std::floor (w / aspect); };

    auto width = (double) stored.x;

    if (heightFor (width) > (double) stored.y)
    {
        width = std::ceil (((double) stored.y + 1.0) * aspect);

        while (width > 0.0 && heightFor (width) > (double) stored.y)
            width -= 1.0;
    }

    auto lowest = juce::jmax ((double) minimumSize.x, std::ceil ((double) minimumSize.y * aspect));

    while (lowest - 1.0 >= (double) minimumSize.x && heightFor (lowest - 1.0) >= (double) minimumSize.y)
        lowest -= 1.0;

    while (heightFor (lowest) < (double) minimumSize.y)
        lowest += 1.0;

    auto highest = juce::jmin ((double) maximumSize.x, std::ceil (((double) maximumSize.y + 1.0) * aspect));

    while (highest > lowest && heightFor (highest) > (double) maximumSize.y)
        highest -= 1.0;

    const auto w = truncateToInt (juce::jlimit (lowest, juce::jmax (lowest, highest), width));
    return { w, truncateToInt ((double) w / aspect) };
}

juce::Point<int> EditorScreenFit::fit (juce::Point<int> size, double aspect, const Screen& screen,
                                       std::optional<int> liveParentHeight)
{
    return fitFrom (size, aspect, screen, liveParentHeight, 0);
}

juce::Point<int> EditorScreenFit::fitFrom (juce::Point<int> size, double aspect, const Screen& screen,
                                           std::optional<int> liveParentHeight, int depth)
{
    if (depth >= maxRounds)
        return size;

    const auto hasAspect = aspect > 0.0;
    auto w = (float) size.x;

    // Without an aspect ratio yet there is no width to derive from the parent.
    if (hasAspect && liveParentHeight.has_value() && size.y > *liveParentHeight)
        w = (float) ((double) (float) *liveParentHeight * aspect);

    if (screen.currentUserArea.has_value())
    {
        const auto area = *screen.currentUserArea;
        const auto widthLimit = 0.9f * (float) area.getWidth();

        if (widthLimit < w)
            w = widthLimit;

        const auto heightLimit = 0.9f * (float) area.getHeight();

        if (hasAspect && (double) w / aspect > (double) heightLimit)
            w = (float) ((double) heightLimit * aspect);
    }

    {
        const auto newW = truncateToInt (std::floor ((double) w));
        const auto newH = hasAspect ? truncateToInt ((double) newW / aspect) : size.y;

        if (newW != size.x || newH != size.y)
            size = fitFrom ({ newW, newH }, aspect, screen, liveParentHeight, depth + 1);
    }

    if (! screen.mainUserArea.has_value())
        return size;

    const auto area = *screen.mainUserArea;
    const auto inverseScale = screen.scale > 0.0f ? 1.0f / screen.scale : 1.0f;

    const auto maxW = (float) area.getWidth() * 0.85f * inverseScale;

    if ((float) size.x > maxW)
    {
        const auto newW = truncateToInt (maxW);
        const auto newH = hasAspect ? truncateToInt ((double) maxW / aspect) : size.y;

        if (newW != size.x || newH != size.y)
            size = fitFrom ({ newW, newH }, aspect, screen, liveParentHeight, depth + 1);
    }

    const auto maxH = (float) area.getHeight() * 0.85f * inverseScale;

    if (hasAspect && (double) size.x * (1.0 / aspect) > (double) maxH)
    {
        const auto newW = truncateToInt (std::floor ((double) maxH * aspect));
        const auto newH = truncateToInt ((double) newW * (1.0 / aspect));

        if (newW != size.x || newH != size.y)
            size = fitFrom ({ newW, newH }, aspect, screen, liveParentHeight, depth + 1);
    }

    return size;
}
} // namespace Orvane
