/*
 * Builds the macro area's two drop-downs and timbre radio pair and keeps them tied to the
 * processor's parameters. The drop-downs go through framework attachments; the timbre buttons
 * write the parameter directly on click, and a parameter listener runs onTimbreChanged to set
 * their state from the stored value, so host changes and clicks end in the same display. resized
 * scales fixed design fractions, and enablementChanged swaps the backdrops and blocks clicks.
 */
#include "editor/MacroEqAreaComponent.h"

#include "BinaryData.h"
#include "svgkit/SetBoundsFloat.h"

namespace Orvane
{
namespace
{
// Shared radio group id: switching one timbre button on makes the framework switch the other off.
constexpr int timbreRadioGroup = 1;

Tessarine::SVGComponents::ButtonComponent makeTimbreButton (const juce::String& name,
                                                            const char* off, int offSize,
                                                            const char* on, int onSize,
                                                            const char* disabledOff, int disabledOffSize,
                                                            const char* disabledOn, int disabledOnSize)
{
    return Tessarine::SVGComponents::ButtonComponent (name, off, offSize, on, onSize)
        .withDisabledOffImage (disabledOff, disabledOffSize)
        .withDisabledOnImage (disabledOn, disabledOnSize);
}
} // namespace

MacroEqAreaComponent::MacroEqAreaComponent (EQProcessor& processorToUse)
    : backdrop (BinaryData::macroBackdrop_svg, BinaryData::macroBackdrop_svgSize),
      backdropDisabled (BinaryData::macroBackdropDisabled_svg, BinaryData::macroBackdropDisabled_svgSize),
      transparentButton (makeTimbreButton ("Transparent",
                                           BinaryData::transparentOff_svg, BinaryData::transparentOff_svgSize,
                                           BinaryData::transparentOn_svg, BinaryData::transparentOn_svgSize,
                                           BinaryData::transparentDisabledOff_svg, BinaryData::transparentDisabledOff_svgSize,
                                           BinaryData::transparentDisabledOn_svg, BinaryData::transparentDisabledOn_svgSize)),
      naturalButton (makeTimbreButton ("Natural",
                                       BinaryData::naturalOff_svg, BinaryData::naturalOff_svgSize,
                                       BinaryData::naturalOn_svg, BinaryData::naturalOn_svgSize,
                                       BinaryData::naturalDisabledOff_svg, BinaryData::naturalDisabledOff_svgSize,
                                       BinaryData::naturalDisabledOn_svg, BinaryData::naturalDisabledOn_svgSize)),
      headphoneDropdown ("Headphone", BinaryData::headphoneDropdown_svg, BinaryData::headphoneDropdown_svgSize),
      earpadsDropdown ("Earpads", BinaryData::earpadsDropdown_svg, BinaryData::earpadsDropdown_svgSize),
      processor (processorToUse)
{
    setOpaque (false);

    // Both backdrops are added hidden; exactly one is then made visible to match the current
    // enablement, and enablementChanged keeps it so.
    for (auto* image : { &backdrop, &backdropDisabled })
    {
        addChildComponent (*image);
        image->setInterceptsMouseClicks (false, false);
    }

    backdrop.setVisible (isEnabled());
    backdropDisabled.setVisible (! isEnabled());

    addAndMakeVisible (transparentButton);
    addAndMakeVisible (naturalButton);
    // Clicking toggles, but within a radio group clicking the button that is already on leaves it
    // on.
    transparentButton.setClickingTogglesState (true);
    naturalButton.setClickingTogglesState (true);
    transparentButton.setRadioGroupId (timbreRadioGroup);
    naturalButton.setRadioGroupId (timbreRadioGroup);

    timbreListener = std::make_unique<ParameterListener> (processor.apvts.getParameter ("Timbre"),
                                                          [this] { onTimbreChanged(); });

    transparentButton.onClick = [this] { onTransparentClicked(); };
    naturalButton.onClick = [this] { onNaturalClicked(); };

    // Both buttons start off; the posted update switches on the one that
    // matches the parameter.
    timbreListener->triggerAsyncUpdate();

    addAndMakeVisible (headphoneDropdown);
    addAndMakeVisible (earpadsDropdown);

    // Item 1 until the attachment selects the parameter's choice a moment
    // later. Selected silently: a change notification posted now would reach
    // the attachment only after the message loop runs, and would then write
    // this stale first item over any value the host set in the meantime.
    headphoneDropdown.addItem ("R10", 1);
    headphoneDropdown.addItem ("R20", 2);
    headphoneDropdown.addItem ("R30", 3);
    headphoneDropdown.setSelectedId (1, juce::dontSendNotification);

    earpadsDropdown.addItem ("P40", 1);
    earpadsDropdown.addItem ("P60", 2);
    earpadsDropdown.setSelectedId (1, juce::dontSendNotification);

    // Attachments come last, after the items exist, so each can select the item for its
    // parameter's current choice.
    speakerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processor.apvts, "Speaker", headphoneDropdown);
    earpadAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processor.apvts, "Earpad", earpadsDropdown);
}

MacroEqAreaComponent::~MacroEqAreaComponent() = default;

void MacroEqAreaComponent::onTimbreChanged()
{
    auto* timbre = processor.apvts.getParameter ("Timbre");

    // Without a "Timbre" parameter the buttons keep whatever state they have.
    if (timbre == nullptr)
        return;

    // The normalised value is split at 0.5: 0.3 lights Transparent, while 0.5 or above lights
    // Natural, so one button is on at a time.
    const auto value = timbre->getValue();
    transparentButton.setToggleState (value < 0.5f, juce::dontSendNotification);
    naturalButton.setToggleState (value >= 0.5f, juce::dontSendNotification);
}

void MacroEqAreaComponent::onTransparentClicked()
{
    // 0 is the normalised bottom of the range, which onTimbreChanged reads back as Transparent.
    setTimbre (0.0f);
}

void MacroEqAreaComponent::onNaturalClicked()
{
    // 1 is the top of the range, read back as Natural.
    setTimbre (1.0f);
}

void MacroEqAreaComponent::setTimbre (float normalisedValue)
{
    // No change gesture: a click is one complete change by itself.
    if (auto* timbre = processor.apvts.getParameter ("Timbre"))
        timbre->setValueNotifyingHost (normalisedValue);
}

void MacroEqAreaComponent::enablementChanged()
{
    const auto enabled = isEnabled();
    backdrop.setVisible (enabled);
    backdropDisabled.setVisible (! enabled);
    // The area itself never takes clicks, so presses on its gaps pass on; the children take them
    // only while enabled, and isEnabled is also false when a parent is disabled.
    setInterceptsMouseClicks (false, enabled);
}

void MacroEqAreaComponent::resized()
{
    using Tessarine::SVGComponents::setBoundsFloat;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Design rectangles on the 436 x 106 grid, as fractions of it.
    constexpr float leftColumnX = 102.0f / 436.0f;
    // Columns run 102 to 266 and 272 to 436 units, rows 0 to 50 and 56 to 106, leaving a 6-unit
    // gap each way.
    constexpr float rightColumnX = 272.0f / 436.0f;
    constexpr float columnWidth = 164.0f / 436.0f;
    constexpr float buttonRowY = 56.0f / 106.0f;
    constexpr float rowHeight = 50.0f / 106.0f;

    setBoundsFloat (backdrop, { 0.0f, 0.0f, w, h });
    setBoundsFloat (backdropDisabled, { 0.0f, 0.0f, w, h });
    // At 218 x 53 pixels, half the design size, the Transparent button lands at (51, 28, 82, 25).
    setBoundsFloat (transparentButton, { leftColumnX * w, buttonRowY * h, columnWidth * w, rowHeight * h });
    setBoundsFloat (naturalButton, { rightColumnX * w, buttonRowY * h, columnWidth * w, rowHeight * h });
    // The drop-downs fill the top row, each above its timbre button's column.
    setBoundsFloat (headphoneDropdown, { leftColumnX * w, 0.0f, columnWidth * w, rowHeight * h });
    setBoundsFloat (earpadsDropdown, { rightColumnX * w, 0.0f, columnWidth * w, rowHeight * h });
}
} // namespace Orvane
