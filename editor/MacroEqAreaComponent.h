#pragma once

#include "editor/DropdownComponent.h"
#include "editor/ParameterListener.h"
#include "engine/EQProcessor.h"
#include "svgkit/ButtonComponent.h"
#include "svgkit/StaticImageComponent.h"

#include <memory>

namespace Orvane
{
/** The panel that chooses the headphone configuration behind the preset
    equaliser: "Headphone" and "Earpads" drop-downs bound to "Speaker" and
    "Earpad", and the "Transparent" / "Natural" radio pair bound to "Timbre".
    The buttons always show the parameter's value, whatever changed it.
    While disabled it shows its grey backdrop and its children take no clicks.
    Designed at 436 x 106; the layout scales with its size.
    Message thread only. */
class MacroEqAreaComponent : public juce::Component
{
public:
    /** Builds the controls and binds them to the processor's global
        parameters; the processor must outlive the area. */
    explicit MacroEqAreaComponent (EQProcessor& processor);

    /** Bindings go first, before the controls they serve. */
    ~MacroEqAreaComponent() override;

    /** Swaps the backdrops and lets the children take clicks only while the
        area (and every parent) is enabled. */
    void enablementChanged() override;

    /** Places every child at its fraction of the design size. */
    void resized() override;

private:
    /** Shows the current "Timbre" on the buttons without running their click
        actions, so nothing is written back to the parameter. */
    void onTimbreChanged();
    void onTransparentClicked();
    void onNaturalClicked();
    void setTimbre (float normalisedValue);

    Tessarine::SVGComponents::StaticImageComponent backdrop;
    Tessarine::SVGComponents::StaticImageComponent backdropDisabled;
    Tessarine::SVGComponents::ButtonComponent transparentButton;
    Tessarine::SVGComponents::ButtonComponent naturalButton;
    DropdownComponent headphoneDropdown;
    DropdownComponent earpadsDropdown;

    EQProcessor& processor;

    // Declared after the controls, so they are destroyed before them.
    std::unique_ptr<ParameterListener> timbreListener;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> speakerAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> earpadAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroEqAreaComponent)
};
} // namespace Orvane
