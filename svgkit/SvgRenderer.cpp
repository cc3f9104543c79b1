#include "SvgRenderer.h"

#include <librsvg/rsvg.h>
#include <cairo.h>

#include <cmath>
#include <limits>

namespace Nemi
{
struct SvgRenderOptions
{
    // librsvg's own default; only physical units (mm, pt, in) depend on it.
    double dpi = 96.0;
};

struct SvgDocument
{
    RsvgHandle* handle = nullptr;

    // Intrinsic size in pixels; 0 x 0 when the root states neither a usable
    // size nor a view box (such a document has no aspect ratio to fit by).
    double width = 0.0, height = 0.0;
};

namespace
{
    bool isUsableSize (double w, double h) noexcept
    {
        return std::isfinite (w) && std::isfinite (h) && w > 0.0 && h > 0.0;
    }

    void clearError (GError*& error) noexcept
    {
        if (error != nullptr)
            g_error_free (error);

        error = nullptr;
    }

    // librsvg reports no pixel size for a root with only a view box (or with
    // percentage sizes), so the view box gives the size there.
    void readIntrinsicSize (SvgDocument& document)
    {
        gdouble w = 0.0, h = 0.0;

        if (rsvg_handle_get_intrinsic_size_in_pixels (document.handle, &w, &h) && isUsableSize (w, h))
        {
            document.width = w;
            document.height = h;
            return;
        }

        gboolean hasViewBox = FALSE;
        RsvgRectangle viewBox {};
        rsvg_handle_get_intrinsic_dimensions (document.handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox, &viewBox);

        if (hasViewBox && isUsableSize (viewBox.width, viewBox.height))
        {
            document.width = viewBox.width;
            document.height = viewBox.height;
        }
    }

    double scaleFor (const SvgDocument& document, SvgFitTo fit) noexcept
    {
        switch (fit.mode)
        {
            case fitWidth:     return fit.value >= 1.0f ? (double) fit.value / document.width : 0.0;
            case fitHeight:    return fit.value >= 1.0f ? (double) fit.value / document.height : 0.0;
            case zoom:         return fit.value > 0.0f ? (double) fit.value : 0.0;
            case originalSize: return 1.0;
            default:           return 0.0;
        }
    }
}

SvgRenderOptions* createRenderOptions()
{
    return new SvgRenderOptions();
}

std::int32_t parseSvgDocument (const void* data, std::size_t numBytes,
                               const SvgRenderOptions* options, SvgDocument** documentOut)
{
    if (documentOut == nullptr)
        return 1;

    *documentOut = nullptr;

    if (data == nullptr || numBytes == 0)
        return 2;

    GError* error = nullptr;
    auto* handle = rsvg_handle_new_from_data (static_cast<const guint8*> (data), (gsize) numBytes, &error);
    clearError (error);

    if (handle == nullptr)
        return 3;

    auto* document = new SvgDocument();
    document->handle = handle;
    rsvg_handle_set_dpi (handle, options != nullptr ? options->dpi : SvgRenderOptions().dpi);
    readIntrinsicSize (*document);

    *documentOut = document;
    return 0;
}

void getSvgImageSize (const SvgDocument* document, double* width, double* height)
{
    if (width != nullptr)
        *width = document != nullptr ? document->width : 0.0;

    if (height != nullptr)
        *height = document != nullptr ? document->height : 0.0;
}

void renderSvgDocument (const SvgDocument* document, SvgFitTo fit,
                        std::uint32_t width, std::uint32_t height, void* pixels)
{
    if (document == nullptr || document->handle == nullptr || pixels == nullptr)
        return;

    constexpr auto maxSide = (std::uint32_t) std::numeric_limits<int>::max() / 4;

    if (width < 1 || height < 1 || width > maxSide || height > maxSide || ! std::isfinite (fit.value))
        return;

    if (! isUsableSize (document->width, document->height))
        return;

    const auto scale = scaleFor (*document, fit);

    if (! (scale > 0.0) || ! std::isfinite (scale))
        return;

    // The caller's rows are exactly 4 x width bytes; cairo must agree, or it
    // would read and write past each row.
    const auto stride = (int) width * 4;

    if (cairo_format_stride_for_width (CAIRO_FORMAT_ARGB32, (int) width) != stride)
        return;

    auto* surface = cairo_image_surface_create_for_data (static_cast<unsigned char*> (pixels), CAIRO_FORMAT_ARGB32,
                                                         (int) width, (int) height, stride);

    if (cairo_surface_status (surface) == CAIRO_STATUS_SUCCESS)
    {
        auto* cr = cairo_create (surface);
        cairo_scale (cr, scale, scale);

        // The root's size or view box maps the document exactly onto a
        // viewport of its intrinsic size; the scale does the fitting.
        const RsvgRectangle viewport { 0.0, 0.0, document->width, document->height };

        GError* error = nullptr;
        rsvg_handle_render_document (document->handle, cr, &viewport, &error);
        clearError (error);

        cairo_destroy (cr);
        cairo_surface_flush (surface);
    }

    cairo_surface_destroy (surface);
}

void destroyRenderOptions (SvgRenderOptions* options)
{
    delete options;
}

void destroySvgDocument (SvgDocument* document)
{
    if (document == nullptr)
        return;

    if (document->handle != nullptr)
        g_object_unref (document->handle);

    delete document;
}

juce::Image renderSvgToImage (const SvgDocument* document, SvgFitTo fit,
                              juce::Colour background, juce::Rectangle<int> area)
{
    const auto width = area.getWidth();
    const auto height = area.getHeight();

    if (document == nullptr || width < 1 || height < 1)
        return {};

    if ((fit.mode == fitWidth || fit.mode == fitHeight) && ! (fit.value >= 1.0f))
        return {};

    // A software image, so that the bitmap data is the pixel memory itself.
    juce::Image image (juce::Image::ARGB, width, height, background.getAlpha() == 0, juce::SoftwareImageType());

    // The renderer writes the framework's own pixel layout, so the background
    // is cleared unchanged and no byte order fix-up follows.
    image.clear (image.getBounds(), background);

    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);

    if (bitmap.pixelStride == 4 && bitmap.lineStride == 4 * width)
        renderSvgDocument (document, fit, (std::uint32_t) width, (std::uint32_t) height, bitmap.data);
    else
        jassertfalse; // software ARGB images have tightly packed rows

    return image;
}
} // namespace Nemi
