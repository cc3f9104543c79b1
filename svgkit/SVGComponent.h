#pragma once

#include "SvgParseHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace Nemi
{
/** Draws one parsed SVG document. The document is rendered into a raster of
    the component's size in device pixels whenever that size changes, and the
    cached raster is painted centred and aspect-fitted. While the component is
    hidden (itself or under a hidden parent) a change of size only drops the
    old raster; the new one is rendered when the component is next painted.

    Created only through create() or parseInto() (the parse-into-component
    pattern), which hand it the parsed handles. Message thread only. */
class SVGComponent : public juce::Component
{
public:
    /** What one render does: the renderer's fit and the raster size. */
    struct RenderPlan
    {
        SvgFitTo fit;
        juce::Rectangle<int> area;
    };

    /** Parses numBytes bytes of SVG text into a new component. Returns null
        when the text does not parse; nothing is reported. */
    static std::unique_ptr<SVGComponent> create (const void* svgData, int numBytes);

    /** The parse-into-component pattern: on success the new component
        replaces (and deletes) the one in child and becomes a child of owner,
        visible or hidden as asked; on failure child and owner are left as
        they were. Returns whether the text parsed. */
    static bool parseInto (juce::Component& owner, std::unique_ptr<SVGComponent>& child,
                           const void* svgData, int numBytes, bool makeVisible);

    /** Chooses the fit and raster size for a device-pixel target of
        targetWidth x targetHeight and a document of the given intrinsic size:
        fit width when the document is at least as wide as the target (ties
        included), else fit height. Returns nothing when the target, the fit
        value or a raster side would be below one pixel, or the document has
        no usable size; nothing is rendered then. */
    static std::optional<RenderPlan> planRender (float targetWidth, float targetHeight,
                                                 double documentWidth, double documentHeight);

    ~SVGComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The raster painted at the moment; null before the first render, while
        the component is below one device pixel, and while it is hidden and
        has changed size since it was last painted. */
    const juce::Image& getCachedImage() const noexcept { return cachedImage; }

    /** The device-pixel size (0, 0, W, H) of the last size handled. */
    juce::Rectangle<float> getLastTarget() const noexcept { return lastTarget; }

    /** How many times the document has been rendered; for diagnostics and
        tests of the render-on-resize rule. */
    int getRenderCount() const noexcept { return renderCount; }

private:
    explicit SVGComponent (SvgParseHolder&& parsedHandles);

    /** The component's size in device pixels: display scale, then the
        scale of the transforms above it. */
    juce::Rectangle<float> getDeviceTarget() const;

    /** True when this component or one of its parents below the topmost is
        hidden, so nothing of it can be painted as things stand. */
    bool isHiddenWithinItsWindow() const;

    /** Renders the document for a device-pixel size unless the cached
        raster already is of that size. */
    void renderFor (juce::Rectangle<float> target);

    SvgParseHolder handles;
    juce::Image cachedImage;
    juce::Rectangle<float> lastTarget;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };
    std::optional<juce::Rectangle<float>> pendingTarget; // the size a hidden resize left to render
    int renderCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SVGComponent)
};
} // namespace Nemi
