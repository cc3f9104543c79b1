#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

namespace SvgTestData
{
/** Bytes of a file in tests/data/svg, kept for the whole test run because
    the components keep pointers to their SVG bytes, as they do to the
    embedded resources. */
inline const juce::MemoryBlock& file (const juce::String& name)
{
    static std::map<juce::String, juce::MemoryBlock> cache;

    auto found = cache.find (name);

    if (found == cache.end())
    {
        juce::MemoryBlock block;
        const auto path = juce::File (TONVEIL_TEST_DATA_DIR).getChildFile ("svg").getChildFile (name);
        const bool loaded = path.loadFileAsData (block);
        jassert (loaded && block.getSize() > 0);
        juce::ignoreUnused (loaded);
        found = cache.emplace (name, std::move (block)).first;
    }

    return found->second;
}

inline int size (const juce::MemoryBlock& block)
{
    return (int) block.getSize();
}

/** A 20 x 20 SVG filled with one opaque colour given as "#rrggbb". The text
    lives as long as the test run. */
inline const std::string& solid (const std::string& colour)
{
    static std::map<std::string, std::string> cache;

    auto found = cache.find (colour);

    if (found == cache.end())
        found = cache.emplace (colour,
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">"
                               "<rect width=\"20\" height=\"20\" fill=\"" + colour + "\"/></svg>").first;

    return found->second;
}

/** Framework colour of a pixel as 0xAARRGGBB, unpremultiplied. */
inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}
} // namespace SvgTestData
