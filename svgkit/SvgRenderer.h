#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/*  The SVG renderer as the kit uses it: a thin C-style layer over librsvg
    and cairo with opaque handles, plus the conversion of a render into a
    framework image.

    Every function here may be called from any one thread at a time per
    handle; the kit calls them on the message thread only. */
namespace Nemi
{
/** Opaque render options; one fresh handle per parse. */
struct SvgRenderOptions;

/** Opaque parsed document. */
struct SvgDocument;

/** How a render is scaled. The kit uses only fitWidth and fitHeight. */
enum SvgFitMode : std::int32_t
{
    originalSize = 0, // the document's own size
    fitWidth     = 1, // value = target width in pixels
    fitHeight    = 2, // value = target height in pixels
    zoom         = 3  // value = scale factor
};

/** Scale of one render, passed by value. */
struct SvgFitTo
{
    std::int32_t mode = originalSize; // an SvgFitMode
    float value = 0.0f;
};

/** Creates the renderer's default options. Release with destroyRenderOptions. */
SvgRenderOptions* createRenderOptions();

/** Parses numBytes bytes of SVG text (no terminating zero needed). Returns 0
    and a non-null document in documentOut on success; any other value means
    failure, and documentOut is then null. Null or empty data fails. */
std::int32_t parseSvgDocument (const void* data, std::size_t numBytes,
                               const SvgRenderOptions* options, SvgDocument** documentOut);

/** The document's intrinsic size in pixels: its root width and height, or
    its view box where the root gives none. Both are 0 when the document
    states no usable size. */
void getSvgImageSize (const SvgDocument* document, double* width, double* height);

/** Draws the whole document, scaled uniformly so that its width (fitWidth)
    or height (fitHeight) equals fit.value, from the top-left corner of the
    buffer, composited over what the buffer already holds and clipped to it.

    The buffer holds width x height premultiplied 32-bit ARGB words in the
    machine's byte order (cairo's ARGB32, which is the framework's ARGB pixel
    layout: B, G, R, A in memory on little-endian machines), rows of exactly
    4 x width bytes.

    A null document or buffer, a side below 1 or a fit value below 1 (or not
    finite) draws nothing; callers are expected never to pass one. */
void renderSvgDocument (const SvgDocument* document, SvgFitTo fit,
                        std::uint32_t width, std::uint32_t height, void* pixels);

/** Releases options made by createRenderOptions. Ignores null. */
void destroyRenderOptions (SvgRenderOptions* options);

/** Releases a document made by parseSvgDocument. Ignores null. */
void destroySvgDocument (SvgDocument* document);

/** Renders the document into a new software ARGB image of the area's size,
    cleared to the background colour first. Returns a null image when the
    area or the fit is below one pixel or the document is null. */
juce::Image renderSvgToImage (const SvgDocument* document, SvgFitTo fit,
                              juce::Colour background, juce::Rectangle<int> area);
} // namespace Nemi
