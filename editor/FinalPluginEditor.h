#pragma once

#include "CustomEqAreaComponent.h"
#include "EqGraphComponent.h"
#include "EqToggleComponent.h"
#include "MacroEqAreaComponent.h"
#include "MasterControlsAreaComponent.h"
#include "ParameterListener.h"
#include "QueuedWindowEvents.h"

#include "engine/EQProcessor.h"
#include "svgkit/ButtonComponent.h"
#include "svgkit/StaticImageComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace Orvane
{
/** The plug-in's editor window: resizable at a fixed 1060 : 600 aspect ratio,
    kept on the screen, and filled by one component that lays out every
    control on a 1060 x 600 design grid. The window's size is written back to
    the processor, so the next editor opens at the last size.

    Created by EQProcessor::createEditor; message thread only. */
class FinalPluginEditor : public juce::AudioProcessorEditor
{
public:
    /** Fills the window: the controls, their layout on the design grid, the
        two EQ switches' bindings and the listeners that keep the areas and
        switches in step with the bypass parameters. Message thread only. */
    class Wrapper : public juce::Component
    {
    public:
        explicit Wrapper (EQProcessor& processor);
        ~Wrapper() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        // The children are reachable for the editor's tests and for hosts'
        // accessibility; nothing outside owns or replaces them.
        Tessarine::SVGComponents::ButtonComponent& getLogoButton() noexcept { return logoButton; }
        Tessarine::SVGComponents::StaticImageComponent& getTitleImage() noexcept { return titleImage; }
        EqGraphComponent& getEqGraph() noexcept { return eqGraph; }
        Tessarine::SVGComponents::StaticImageComponent& getPresetHeaderImage() noexcept { return presetHeaderImage; }
        Tessarine::SVGComponents::StaticImageComponent& getCustomHeaderImage() noexcept { return customHeaderImage; }
        EqToggleComponent& getPresetEqSwitch() noexcept { return presetEqSwitch; }
        EqToggleComponent& getCustomEqSwitch() noexcept { return customEqSwitch; }
        MacroEqAreaComponent& getMacroEqArea() noexcept { return macroEqArea; }
        CustomEqAreaComponent& getCustomEqArea() noexcept { return customEqArea; }
        MasterControlsAreaComponent& getMasterControlsArea() noexcept { return masterControlsArea; }

    private:
        void onPresetEqBypassChanged();
        void onCustomEqBypassChanged();
        void onMasterBypassChanged();

        /** The parameter's normalised value, or nothing when the tree lacks it. */
        std::optional<float> readParameter (const juce::String& id) const;

        EQProcessor& processor;
        Tessarine::SVGComponents::ButtonComponent logoButton;
        Tessarine::SVGComponents::StaticImageComponent titleImage;
        EqGraphComponent eqGraph;
        Tessarine::SVGComponents::StaticImageComponent presetHeaderImage;
        Tessarine::SVGComponents::StaticImageComponent customHeaderImage;
        EqToggleComponent presetEqSwitch;
        EqToggleComponent customEqSwitch;
        MacroEqAreaComponent macroEqArea;
        CustomEqAreaComponent customEqArea;
        MasterControlsAreaComponent masterControlsArea;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> presetEqSwitchAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> customEqSwitchAttachment;
        std::unique_ptr<ParameterListener> presetEqBypassListener;
        std::unique_ptr<ParameterListener> customEqBypassListener;
        std::unique_ptr<ParameterListener> masterBypassListener;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Wrapper)
    };

    explicit FinalPluginEditor (EQProcessor& processor);
    ~FinalPluginEditor() override;

    void resized() override;

    Wrapper& getWrapper() noexcept { return wrapper; }

    static constexpr int designWidth = 1060;
    static constexpr int designHeight = 600;
    static constexpr int minimumWidth = 530;
    static constexpr int minimumHeight = 300;
    static constexpr int maximumWidth = 5300;
    static constexpr int maximumHeight = 3000;
    static constexpr double aspectRatio = (double) designWidth / (double) designHeight;

private:
    /** Shrinks the window, keeping its aspect ratio, until it fits the
        display it is on and the main display. */
    void fitToScreen();

    Wrapper wrapper;
    bool isLiveHost = false;

    // Pointer and keyboard events must not wait behind the repaints that
    // dense host automation keeps making.
    QueuedWindowEvents queuedWindowEvents { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FinalPluginEditor)
};
} // namespace Orvane
