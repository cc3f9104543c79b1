/*
 * Lays out the plugin window as one wrapper that scales its children from fixed fractions of a
 * 1060 x 600 grid, inside an editor that keeps a fixed aspect ratio and size limits. The wrapper
 * binds the preset and custom bypass switches to their parameters and listens to those two
 * parameters and the master "Bypass". The two bypasses enable or disable their control areas, and
 * the master one switches the artwork of both switches. On every resize the editor fits itself to
 * the screen, lays the wrapper over its whole area and writes its size back to the processor,
 * which supplies the opening size next time.
 */
#include "FinalPluginEditor.h"

#include "EditorScreenFit.h"

#include "svgkit/SetBoundsFloat.h"

#include "BinaryData.h"

namespace Orvane
{
namespace
{
    using Tessarine::SVGComponents::setBoundsFloat;

    // Opaque off-white that Wrapper::paint fills behind every child.
    constexpr juce::uint32 backgroundColour = 0xfffafafa;

    /** A child's place on the 1060 x 600 design grid, as fractions of the
        editor's width and height (design value / 1060 or / 600). */
    struct GridPlace
    {
        float x, y, w, h;

        // Scaling the fractions keeps the layout at any editor size. For example, eqGraphPlace at
        // 1060 x 600 gives about (24.7, 144, 1010, 266).
        juce::Rectangle<float> scaledTo (float width, float height) const noexcept
        {
            return { x * width, y * height, w * width, h * height };
        }
    };

    constexpr GridPlace logoPlace { 0.023584906f, 0.0326333344f, 0.0734433979f, 0.129749998f };
    constexpr GridPlace titlePlace { 0.116981134f, 0.0333333351f, 0.479245275f, 0.12833333f };
    constexpr GridPlace eqGraphPlace { 0.0233301874f, 0.239999995f, 0.952830195f, 0.443333328f };
    constexpr GridPlace presetHeaderPlace { 0.0283018872f, 0.693333328f, 0.348113209f, 0.0466666669f };
    constexpr GridPlace customHeaderPlace { 0.472575456f, 0.693333328f, 0.383018881f, 0.0466666669f };
    constexpr GridPlace presetEqSwitchPlace { 0.387245297f, 0.694350004f, 0.0556981154f, 0.0533333346f };
    constexpr GridPlace customEqSwitchPlace { 0.914084911f, 0.689166665f, 0.0556981154f, 0.0533333346f };
    constexpr GridPlace macroEqAreaPlace { 0.0299245268f, 0.769349992f, 0.411320746f, 0.176666662f };
    constexpr GridPlace customEqAreaPlace { 0.472641498f, 0.767350018f, 0.501886785f, 0.178333327f };
    constexpr GridPlace masterControlsPlace { 0.832726419f, 0.0376333334f, 0.143726423f, 0.158333331f };

    // Asked once, in the editor's constructor, and kept in isLiveHost.
    bool isAbletonLiveHost()
    {
        return juce::PluginHostType().isAbletonLive();
    }
} // namespace

//==============================================================================
FinalPluginEditor::Wrapper::Wrapper (EQProcessor& p)
    : processor (p),
      logoButton ("Logo", BinaryData::logo_svg, BinaryData::logo_svgSize, BinaryData::logo_svg, BinaryData::logo_svgSize),
      titleImage (BinaryData::title_svg, BinaryData::title_svgSize),
      eqGraph (p),
      presetHeaderImage (BinaryData::presetHeader_svg, BinaryData::presetHeader_svgSize),
      customHeaderImage (BinaryData::customHeader_svg, BinaryData::customHeader_svgSize),
      macroEqArea (p),
      customEqArea (p),
      masterControlsArea (p)
{
    // Each child is added in front of the ones before it, so this order is also the stacking
    // order.
    for (auto* child : std::initializer_list<juce::Component*> { &logoButton, &titleImage, &eqGraph,
                                                                 &presetHeaderImage, &customHeaderImage,
                                                                 &presetEqSwitch, &customEqSwitch,
                                                                 &macroEqArea, &customEqArea, &masterControlsArea })
        addAndMakeVisible (child);

    // The attachment copies the bypass value into the switch unchanged and writes every move back,
    // so the switch value is the bypass value.
    presetEqSwitchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, "PresetEQBypass", presetEqSwitch);
    customEqSwitchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, "CustomEQBypass", customEqSwitch);

    presetEqBypassListener = std::make_unique<ParameterListener> (processor.apvts.getParameter ("PresetEQBypass"),
                                                                  [this] { onPresetEqBypassChanged(); });
    customEqBypassListener = std::make_unique<ParameterListener> (processor.apvts.getParameter ("CustomEQBypass"),
                                                                  [this] { onCustomEqBypassChanged(); });
    masterBypassListener = std::make_unique<ParameterListener> (processor.apvts.getParameter ("Bypass"),
                                                                [this] { onMasterBypassChanged(); });

    // Bring the areas and switches to the current state once the message
    // loop runs; from then on every change of these parameters does.
    presetEqBypassListener->triggerAsyncUpdate();
    customEqBypassListener->triggerAsyncUpdate();
    masterBypassListener->triggerAsyncUpdate();
}

FinalPluginEditor::Wrapper::~Wrapper()
{
    // No callback may reach a child being destroyed, and no attachment may
    // outlive the switch it binds.
    masterBypassListener.reset();
    // Listeners go first, then attachments, all before the members they touch are destroyed.
    customEqBypassListener.reset();
    presetEqBypassListener.reset();
    customEqSwitchAttachment.reset();
    presetEqSwitchAttachment.reset();
}

void FinalPluginEditor::Wrapper::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void FinalPluginEditor::Wrapper::resized()
{
    // A zero-sized wrapper would scale every place to nothing, so the last layout is kept.
    if (getWidth() < 1 || getHeight() < 1)
        return;

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    setBoundsFloat (logoButton, logoPlace.scaledTo (width, height));
    setBoundsFloat (titleImage, titlePlace.scaledTo (width, height));
    setBoundsFloat (eqGraph, eqGraphPlace.scaledTo (width, height));
    setBoundsFloat (presetHeaderImage, presetHeaderPlace.scaledTo (width, height));
    setBoundsFloat (customHeaderImage, customHeaderPlace.scaledTo (width, height));
    setBoundsFloat (presetEqSwitch, presetEqSwitchPlace.scaledTo (width, height));
    setBoundsFloat (customEqSwitch, customEqSwitchPlace.scaledTo (width, height));
    setBoundsFloat (macroEqArea, macroEqAreaPlace.scaledTo (width, height));
    setBoundsFloat (customEqArea, customEqAreaPlace.scaledTo (width, height));
    setBoundsFloat (masterControlsArea, masterControlsPlace.scaledTo (width, height));
}

std::optional<float> FinalPluginEditor::Wrapper::readParameter (const juce::String& id) const
{
    // The value is the parameter's normalised value, 0 to 1. An unknown id gives no value.
    if (auto* parameter = processor.apvts.getParameter (id))
        return parameter->getValue();

    return std::nullopt;
}

void FinalPluginEditor::Wrapper::onPresetEqBypassChanged()
{
    const auto value = readParameter ("PresetEQBypass");
    // The area is enabled only when the parameter exists and is below 0.5 (not bypassed). A
    // missing parameter leaves it disabled.
    macroEqArea.setEnabled (value.has_value() && *value < 0.5f);
}

void FinalPluginEditor::Wrapper::onCustomEqBypassChanged()
{
    const auto value = readParameter ("CustomEQBypass");
    customEqArea.setEnabled (value.has_value() && *value < 0.5f);
}

void FinalPluginEditor::Wrapper::onMasterBypassChanged()
{
    const auto value = readParameter ("Bypass");
    // A missing "Bypass" parameter counts as not bypassed.
    const auto bypassed = value.has_value() && *value >= 0.5f;

    for (auto* eqSwitch : { &presetEqSwitch, &customEqSwitch })
    {
        // Only a switch whose state actually changes has its artwork updated.
        if (eqSwitch->masterBypassed != bypassed)
        {
            eqSwitch->masterBypassed = bypassed;
            eqSwitch->updateImages();
        }
    }
}

//==============================================================================
FinalPluginEditor::FinalPluginEditor (EQProcessor& p)
    : juce::AudioProcessorEditor (p),
      wrapper (p),
      isLiveHost (isAbletonLiveHost())
{
    // The limits and the aspect ratio come first, so that the first size the
    // editor takes is already one it can keep. Until the wrapper is in place
    // resized() leaves everything alone (setting the limits resizes).
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    // With a fixed ratio, every resize the constrainer allows keeps the design's proportions.
    getConstrainer()->setFixedAspectRatio (aspectRatio);

    addAndMakeVisible (wrapper);
    setResizable (true, true);

    // A stored size can be anything a state document held. Brought to the
    // ratio and the limits here, it then meets the screen in resized(), which
    // lays the wrapper out once, at the size that is kept.
    const auto size = EditorScreenFit::openingSize ({ p.editorWidth.load(), p.editorHeight.load() }, aspectRatio,
                                                    { minimumWidth, minimumHeight }, { maximumWidth, maximumHeight });
    // The opening size comes from the width and height the processor last stored.
    setSize (size.x, size.y);

    // setSize does nothing when the limits already gave the editor this size.
    resized();
}

FinalPluginEditor::~FinalPluginEditor() = default;

void FinalPluginEditor::resized()
{
    // This also holds while the constructor sets limits, before the wrapper has been added.
    if (wrapper.getParentComponent() != this)
        return;

    // The editor is fitted first, so the wrapper is laid out only at the size the editor keeps.
    fitToScreen();

    setBoundsFloat (wrapper, { 0.0f, 0.0f, (float) getWidth(), (float) getHeight() });

    // The editor holds the processor as its base class. Only an EQProcessor stores the size, which
    // the next editor opens with.
    if (auto* eqProcessor = dynamic_cast<EQProcessor*> (&processor))
    {
        eqProcessor->editorWidth = getWidth();
        eqProcessor->editorHeight = getHeight();
    }
}

void FinalPluginEditor::fitToScreen()
{
    auto* boundsConstrainer = getConstrainer();
    // Without a constrainer, the ratio handed to the fit is 0.
    const auto aspect = boundsConstrainer != nullptr ? boundsConstrainer->getFixedAspectRatio() : 0.0;

    EditorScreenFit::Screen screen;
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    // If no display is found for the editor's bounds, currentUserArea keeps its default value.
    if (const auto* display = displays.getDisplayForRect (getScreenBounds()))
        screen.currentUserArea = display->userArea;

    if (const auto* mainDisplay = displays.getPrimaryDisplay())
        screen.mainUserArea = mainDisplay->userArea;

    // The scale the editor is drawn at, passed to the fit along with the user areas.
    screen.scale = juce::Component::getApproximateScaleFactorForComponent (this);

    std::optional<int> liveParentHeight;

    // Only in Live is the parent's height passed to the fit; in other hosts it stays empty.
    if (isLiveHost)
        if (auto* parent = getParentComponent())
            liveParentHeight = parent->getHeight();

    const auto fitted = EditorScreenFit::fit ({ getWidth(), getHeight() }, aspect, screen, liveParentHeight);

    // Setting the bounds re-enters resized() and with it this fit, which then
    // finds nothing to change.
    if (fitted.x != getWidth() || fitted.y != getHeight())
        setBounds (getX(), getY(), fitted.x, fitted.y);
}
} // namespace Orvane
