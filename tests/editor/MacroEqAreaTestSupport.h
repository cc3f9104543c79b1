/*
 * Test helpers for the macro EQ preset area. HostRecorder logs parameter writes and gesture starts
 * under one mutex, so a test thread can query them per parameter index while other threads report.
 * findChild and findImage look through an area's direct children, either by component name and
 * type or by the SVG data the child shows. AreaChildren runs those lookups once; complete() tells
 * whether all six succeeded, and it should be checked before any pointer is used.
 */
#pragma once

#include "editor/MacroEqAreaComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <vector>

/** What the preset-area tests share: a prepared processor, a host stand-in
    that records what the processor tells it, and the area's children found
    by name and artwork. */
namespace MacroEqAreaTestSupport
{
/** Records every parameter write and gesture the processor reports to its
    host. Parameters may change on any thread. */
struct HostRecorder : juce::AudioProcessorListener
{
    // This can run on whatever thread sets the parameter, so the lock keeps the append from racing
    // with writesOf or clear on the test thread.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::scoped_lock lock (mutex);
        writes.push_back ({ index, value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const std::scoped_lock lock (mutex);
        gestures.push_back (index);
    }

    // Values come back in the order they were written. For example, writes (3, 0.5), (1, 0.2), (3,
    // 1.0) give {0.5, 1.0} for index 3. An index with no writes gives an empty vector.
    std::vector<float> writesOf (int index) const
    {
        const std::scoped_lock lock (mutex);
        std::vector<float> values;
        for (const auto& [i, v] : writes)
            if (i == index)
                values.push_back (v);
        return values;
    }

    // Only gesture starts are counted, because gesture ends are not recorded.
    int gesturesOf (int index) const
    {
        const std::scoped_lock lock (mutex);
        return (int) std::count (gestures.begin(), gestures.end(), index);
    }

    void clear()
    {
        const std::scoped_lock lock (mutex);
        writes.clear();
        gestures.clear();
    }

    // Declared mutable so that the const queries can still lock it.
    mutable std::mutex mutex;
    std::vector<std::pair<int, float>> writes;
    std::vector<int> gestures;
};

template <typename ChildType>
ChildType* findChild (juce::Component& parent, const juce::String& name)
{
    // Returns the first child that matches both type and name. A child with the right name but
    // another type is skipped.
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<ChildType*> (child); typed != nullptr && child->getName() == name)
            return typed;
    return nullptr;
}

inline Tessarine::SVGComponents::StaticImageComponent* findImage (juce::Component& parent, const void* svgData)
{
    // The match compares the data pointer itself, not the SVG content, so the caller must pass the
    // same BinaryData symbol the area used.
    for (auto* child : parent.getChildren())
        if (auto* image = dynamic_cast<Tessarine::SVGComponents::StaticImageComponent*> (child);
            image != nullptr && image->getSvgData() == svgData)
            return image;
    return nullptr;
}

/** The area's children, looked up once. */
struct AreaChildren
{
    explicit AreaChildren (juce::Component& area)
        : transparent (findChild<Tessarine::SVGComponents::ButtonComponent> (area, "Transparent")),
          natural (findChild<Tessarine::SVGComponents::ButtonComponent> (area, "Natural")),
          headphone (findChild<Orvane::DropdownComponent> (area, "Headphone")),
          earpads (findChild<Orvane::DropdownComponent> (area, "Earpads")),
          backdrop (findImage (area, BinaryData::macroBackdrop_svg)),
          backdropDisabled (findImage (area, BinaryData::macroBackdropDisabled_svg))
    {
    }

    bool complete() const
    {
        return transparent != nullptr && natural != nullptr && headphone != nullptr && earpads != nullptr
               && backdrop != nullptr && backdropDisabled != nullptr;
    }

    Tessarine::SVGComponents::ButtonComponent* transparent;
    Tessarine::SVGComponents::ButtonComponent* natural;
    Orvane::DropdownComponent* headphone;
    Orvane::DropdownComponent* earpads;
    Tessarine::SVGComponents::StaticImageComponent* backdrop;
    Tessarine::SVGComponents::StaticImageComponent* backdropDisabled;
};

/** The one image child a button shows, or null. */
inline const juce::Component* shownImage (const juce::Button& button)
{
    // If several children are visible, the last one in child order wins. If none is visible, the
    // result is null.
    const juce::Component* shown = nullptr;
    for (auto* child : button.getChildren())
        if (child->isVisible())
            shown = child;
    return shown;
}
} // namespace MacroEqAreaTestSupport
