#pragma once

#include "InertProcessor.h"
#include "engine/ParamHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

/** Shared set-up for the knob, switch and panel tests: a parameter tree with
    the global parameters the controls bind to, synthetic mouse events, and
    reading pixels back. */
namespace KnobTestSupport
{
/** A processor whose tree holds "Sub" (+-6 dB), "gain" (+-12 dB) and the
    bool parameters "Bypass" and "PresetEQBypass", made as the plug-in makes
    them. */
struct ParameterHost
{
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::unique_ptr<juce::RangedAudioParameter> (Orvane::ParamHelpers::createBoolParam ("Bypass", "Bypass")));
        layout.add (std::unique_ptr<juce::RangedAudioParameter> (Orvane::ParamHelpers::createBoolParam ("PresetEQBypass", "Preset EQ Bypass")));
        layout.add (std::unique_ptr<juce::RangedAudioParameter> (Orvane::ParamHelpers::createGainParam ("gain", "Gain", -12.0f, 12.0f)));
        layout.add (std::unique_ptr<juce::RangedAudioParameter> (Orvane::ParamHelpers::createGainParam ("Sub", "Sub", -6.0f, 6.0f)));
        return layout;
    }

    InertProcessor processor;
    juce::AudioProcessorValueTreeState apvts { processor, nullptr, "GlobalParameters", makeLayout() };

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *apvts.getParameter (id); }

    /** The parameter's value in its own units. */
    float value (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    /** Sets the parameter as a host would (in its own units). */
    void set (const juce::String& id, float newValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (newValue));
    }
};

/** A mouse event at `position` (the component's own coordinates) for a
    press at `downPosition`, delivered straight to the handlers. */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::Point<float> downPosition, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
                             1, position != downPosition);
}

/** Press at `from` and release at `to`, with no drag in between. */
inline void pressAndRelease (juce::Component& component, juce::Point<float> from, juce::Point<float> to)
{
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    component.mouseDown (mouseEvent (component, from, from, left));
    component.mouseUp (mouseEvent (component, to, from));
}

inline void click (juce::Component& component, juce::Point<float> at)
{
    pressAndRelease (component, at, at);
}

/** The component drawn alone into an image at scale 1. */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** The pixel whose square contains the point. */
inline juce::Colour pixelAt (const juce::Image& image, juce::Point<float> point)
{
    return image.getPixelAt ((int) std::floor (point.x), (int) std::floor (point.y));
}

inline constexpr double pi = 3.14159265358979323846;

/** A point on a circle at an angle measured clockwise from 12 o'clock, with
    y pointing down: the knobs' own convention, computed here in double. */
inline juce::Point<float> pointOnRing (double cx, double cy, double radius, double degreesFromTwelve)
{
    const auto a = degreesFromTwelve * pi / 180.0;
    return { (float) (cx + radius * std::sin (a)), (float) (cy - radius * std::cos (a)) };
}

/** Bypass-switch parameters: how many gestures began and ended. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> begun { 0 }, ended { 0 };
};
/** Where a child's own rectangle lands in `top`'s coordinates, through every
    transform on the way (the float placement scales children). */
inline juce::Rectangle<float> areaIn (juce::Component& top, juce::Component& child)
{
    return top.getLocalArea (&child, child.getLocalBounds().toFloat());
}

inline void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance) << actual.toString() << " vs " << expected.toString();
}
/** How many pixels whose centre lies in the area have exactly this colour. */
inline int countPixels (const juce::Image& image, juce::Rectangle<float> area, juce::uint32 argb)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (area.contains ((float) x + 0.5f, (float) y + 0.5f) && image.getPixelAt (x, y).getARGB() == argb)
                ++count;

    return count;
}
} // namespace KnobTestSupport
