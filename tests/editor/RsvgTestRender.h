#pragma once

// librsvg used directly, as a renderer independent of the kit's, for
// checking the artwork in tests.

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>
#include <librsvg/rsvg.h>

#include <memory>

namespace RsvgTestRender
{
struct RsvgDeleter
{
    void operator() (RsvgHandle* h) const { g_object_unref (h); }
};

using RsvgPtr = std::unique_ptr<RsvgHandle, RsvgDeleter>;

inline RsvgPtr parse (const char* data, int size)
{
    GError* error = nullptr;
    RsvgPtr handle (rsvg_handle_new_from_data (reinterpret_cast<const guint8*> (data), (gsize) size, &error));

    if (error != nullptr)
    {
        ADD_FAILURE() << error->message;
        g_error_free (error);
        return {};
    }

    return handle;
}

/** Renders the document into a transparent width x height image, the document
    scaled uniformly and centred as the editor's components draw it. */
inline juce::Image render (RsvgHandle* handle, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        if (pixels.lineStride != cairo_format_stride_for_width (CAIRO_FORMAT_ARGB32, width))
        {
            ADD_FAILURE() << "row layout differs from cairo's";
            return {};
        }

        auto* surface = cairo_image_surface_create_for_data (pixels.data, CAIRO_FORMAT_ARGB32, width, height, pixels.lineStride);
        auto* cr = cairo_create (surface);
        RsvgRectangle viewport { 0.0, 0.0, (double) width, (double) height };
        GError* error = nullptr;
        const bool ok = rsvg_handle_render_document (handle, cr, &viewport, &error);

        if (error != nullptr)
        {
            ADD_FAILURE() << error->message;
            g_error_free (error);
        }

        EXPECT_TRUE (ok);
        EXPECT_EQ (cairo_status (cr), CAIRO_STATUS_SUCCESS);
        cairo_destroy (cr);
        cairo_surface_flush (surface);
        cairo_surface_destroy (surface);
    }

    return image;
}

} // namespace RsvgTestRender
