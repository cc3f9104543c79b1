#pragma once

#include "EqToggleComponent.h"
#include "MasterGainSlider.h"
#include "svgkit/StateAwareButtonComponent.h"
#include "svgkit/StaticImageComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace Orvane
{
class EQProcessor;

/** The master controls panel: the output-gain knob, the master bypass
    switch and "Save as Default". The button's toggle state shows whether the
    current settings differ from the stored default; a once-a-second timer
    asks the processor, and a click saves the settings and asks again at
    once. Message thread only. */
class MasterControlsAreaComponent : public juce::Component,
                                    private juce::Timer
{
public:
    /** Builds and binds the controls and starts the timer; the processor
        must outlive the panel. */
    explicit MasterControlsAreaComponent (EQProcessor& processor);

    /** Stops the timer before any control goes. */
    ~MasterControlsAreaComponent() override;

    /** The panel itself never takes clicks; its controls only while it is
        enabled. */
    void enablementChanged() override;

    /** Places the backdrop, knob, switch and button at fixed fractions. */
    void resized() override;

    /** The button's click action: saves the current settings as the default
        and shows the new comparison at once. */
    void onSaveAsDefaultClicked();

    MasterGainSlider& getMasterGainSlider() noexcept { return masterGainSlider; }
    EqToggleComponent& getBypassToggle() noexcept { return bypassToggle; }
    Tessarine::SVGComponents::StateAwareButtonComponent& getSaveButton() noexcept { return saveButton; }
    Tessarine::SVGComponents::StaticImageComponent& getBackdrop() noexcept { return backdrop; }

private:
    /** Button on exactly when the settings differ from the stored default. */
    void timerCallback() override;

    Tessarine::SVGComponents::StaticImageComponent backdrop;
    MasterGainSlider masterGainSlider;
    EqToggleComponent bypassToggle;
    Tessarine::SVGComponents::StateAwareButtonComponent saveButton;
    EQProcessor& processor;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterControlsAreaComponent)
};
} // namespace Orvane
