#include "SVGComponent.h"

#include <cmath>

namespace Nemi
{
std::unique_ptr<SVGComponent> SVGComponent::create (const void* svgData, int numBytes)
{
    SvgParseHolder holder;

    if (! holder.parse (svgData, numBytes))
        return {};

    return std::unique_ptr<SVGComponent> (new SVGComponent (std::move (holder)));
}

bool SVGComponent::parseInto (juce::Component& owner, std::unique_ptr<SVGComponent>& child,
                              const void* svgData, int numBytes, bool makeVisible)
{
    auto parsed = create (svgData, numBytes);

    if (parsed == nullptr)
        return false;

    child = std::move (parsed);

    if (makeVisible)
        owner.addAndMakeVisible (*child);
    else
        owner.addChildComponent (*child);

    return true;
}

std::optional<SVGComponent::RenderPlan> SVGComponent::planRender (float targetWidth, float targetHeight,
                                                                  double documentWidth, double documentHeight)
{
    // The renderer needs a fit value and sides of at least one pixel; a
    // component smaller than that simply shows nothing.
    if (! (targetWidth >= 1.0f && targetHeight >= 1.0f)
        || ! std::isfinite (targetWidth) || ! std::isfinite (targetHeight))
        return std::nullopt;

    const auto documentAspect = (float) (documentWidth / documentHeight);

    if (! (documentAspect > 0.0f) || ! std::isfinite (documentAspect))
        return std::nullopt;

    const auto targetAspect = targetWidth / targetHeight;

    RenderPlan plan;
    float imageWidth, imageHeight;

    if (documentAspect >= targetAspect)
    {
        plan.fit = { fitWidth, targetWidth };
        imageWidth = targetWidth;
        imageHeight = targetWidth / documentAspect;
    }
    else
    {
        plan.fit = { fitHeight, targetHeight };
        imageHeight = targetHeight;
        imageWidth = targetHeight * documentAspect;
    }

    plan.area = { 0, 0, juce::roundToInt (imageWidth), juce::roundToInt (imageHeight) };

    if (plan.area.getWidth() < 1 || plan.area.getHeight() < 1)
        return std::nullopt;

    return plan;
}

SVGComponent::SVGComponent (SvgParseHolder&& parsedHandles)
    : handles (std::move (parsedHandles))
{
}

// Members go in reverse order: the raster, then the options and the document.
SVGComponent::~SVGComponent() = default;

juce::Rectangle<float> SVGComponent::getDeviceTarget() const
{
    // The display under the centre of the bounds, taken as a desktop point;
    // with no display at all (headless) the scale is 1.
    double displayScale = 1.0;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (getBounds().getCentre()))
        displayScale = display->scale;

    const auto componentScale = juce::Component::getApproximateScaleFactorForComponent (this);

    return { 0.0f, 0.0f,
             (float) ((double) (float) getWidth() * displayScale) * componentScale,
             (float) ((double) (float) getHeight() * displayScale) * componentScale };
}

bool SVGComponent::isHiddenWithinItsWindow() const
{
    // The topmost component is left out: whether the window itself is shown
    // is the host's business, and editors are sized before they are shown.
    for (const juce::Component* c = this; c->getParentComponent() != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return true;

    return false;
}

void SVGComponent::resized()
{
    const auto target = getDeviceTarget();

    if (isHiddenWithinItsWindow())
    {
        // A hidden image (a button's other states, a disabled look) renders
        // when it is next painted, for the size it has now, so that a resize
        // pays only for what can be seen. The raster of an older size goes at
        // once: it could only ever be drawn squeezed.
        if (target != lastTarget)
        {
            cachedImage = {};
            lastTarget = {};
            pendingTarget = target;
        }

        return;
    }

    pendingTarget.reset();
    renderFor (target);
}

void SVGComponent::renderFor (juce::Rectangle<float> target)
{
    if (target == lastTarget)
        return;

    lastTarget = target;

    double documentWidth = 0.0, documentHeight = 0.0;
    getSvgImageSize (handles.document, &documentWidth, &documentHeight);

    const auto plan = planRender (target.getWidth(), target.getHeight(), documentWidth, documentHeight);

    if (! plan.has_value())
    {
        // Too small to render: an image of the old size would be drawn
        // squeezed, so show nothing until a usable size comes.
        cachedImage = {};
        return;
    }

    cachedImage = renderSvgToImage (handles.document, plan->fit, juce::Colour (0x00000000), plan->area);
    ++renderCount;
}

void SVGComponent::paint (juce::Graphics& g)
{
    if (pendingTarget.has_value())
    {
        const auto target = *pendingTarget;
        pendingTarget.reset();
        renderFor (target);
    }

    if (cachedImage.isNull())
        return;

    g.drawImage (cachedImage, getLocalBounds().toFloat(), placement);
}
} // namespace Nemi
