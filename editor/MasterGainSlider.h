#pragma once

#include "GainKnobBase.h"
#include "svgkit/StaticImageComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace Orvane
{
/** The output-gain knob of the master controls. It binds itself to the
    global "gain" parameter and follows the master "Bypass": while the bypass
    is on it is disabled, shows its disabled artwork, draws in grey and takes
    no clicks.

    Message thread only, except parameterChanged, which any thread may call
    and which only posts work to the message thread. */
class MasterGainSlider : public GainKnobBase,
                         public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** Attaches to "gain" in parameters and listens to its "Bypass", which
        must outlive the knob. Message thread. */
    explicit MasterGainSlider (juce::AudioProcessorValueTreeState& parameters);

    /** Stops listening to "Bypass" before anything else goes, so that no
        callback is running or can start while the members are destroyed. */
    ~MasterGainSlider() override;

    /** Swaps the artwork for the new enablement and repaints. */
    void enablementChanged() override;

    /** Places both artworks over the whole knob, finds the knob circle and
        rebuilds the value ring. */
    void resized() override;

    /** A change of "Bypass" posts applyBypassState to the message thread;
        other parameters are ignored. Any thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Enabled, and taking clicks on itself (never on its children), exactly
        when bypassValue is below 0.5. Message thread. */
    void applyBypassState (float bypassValue);

    /** Shows the enabled artwork exactly when the knob is enabled (its own
        flag and every parent's), the disabled artwork otherwise. */
    void updateImages();

    const Tessarine::SVGComponents::StaticImageComponent& getKnobImage() const noexcept { return knobImage; }
    const Tessarine::SVGComponents::StaticImageComponent& getKnobImageDisabled() const noexcept { return knobImageDisabled; }

protected:
    juce::Rectangle<float> getValueTextArea (float w, float h) const override;
    float getValueTextHeight (float w) const override;

private:
    Tessarine::SVGComponents::StaticImageComponent knobImage;
    Tessarine::SVGComponents::StaticImageComponent knobImageDisabled;
    juce::AudioProcessorValueTreeState& parameters;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> gainAttachment;

    // Made once here, on the message thread: creating a safe pointer builds
    // the component's weak-reference master on first use, which must not
    // happen on the thread that changes "Bypass" while the message thread
    // uses or destroys the knob. The listener only copies it.
    const juce::Component::SafePointer<MasterGainSlider> safeThis;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterGainSlider)
};
} // namespace Orvane
