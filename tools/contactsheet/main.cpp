// Contact sheet of the editor artwork.
//
// Renders every SVG image compiled into the plug-in at its declared size and
// at twice that size into PNG files, and puts them all on one sheet with their
// names, so the artwork can be looked at without opening the editor.
//
//   tonveil_contactsheet <output folder>

#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <librsvg/rsvg.h>

#include <iostream>
#include <memory>

namespace
{
struct Artwork
{
    juce::String name; // resource name, e.g. "logo_svg"
    juce::Image natural, doubled;
};

struct RsvgDeleter
{
    void operator() (RsvgHandle* h) const { g_object_unref (h); }
};

using RsvgPtr = std::unique_ptr<RsvgHandle, RsvgDeleter>;

/** The image's own size: its width and height, or its view box when it has none. */
bool getDeclaredSize (RsvgHandle* handle, double& width, double& height)
{
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength w {}, h {};
    RsvgRectangle viewBox {};
    rsvg_handle_get_intrinsic_dimensions (handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);

    if (hasWidth && hasHeight && w.unit == RSVG_UNIT_PX && h.unit == RSVG_UNIT_PX)
    {
        width = w.length;
        height = h.length;
        return true;
    }

    if (hasViewBox)
    {
        width = viewBox.width;
        height = viewBox.height;
        return true;
    }

    return false;
}

/** Renders the whole document scaled into a transparent image of the given size. */
juce::Image render (RsvgHandle* handle, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    // Cairo's premultiplied ARGB32 has the framework's byte order on this machine.
    jassert (pixels.lineStride == cairo_format_stride_for_width (CAIRO_FORMAT_ARGB32, width));

    auto* surface = cairo_image_surface_create_for_data (pixels.data, CAIRO_FORMAT_ARGB32, width, height, pixels.lineStride);
    auto* cr = cairo_create (surface);
    RsvgRectangle viewport { 0.0, 0.0, (double) width, (double) height };
    GError* error = nullptr;

    if (! rsvg_handle_render_document (handle, cr, &viewport, &error))
    {
        std::cerr << "render failed: " << (error != nullptr ? error->message : "unknown") << "\n";
        image = {};
    }

    if (error != nullptr)
        g_error_free (error);

    cairo_destroy (cr);
    cairo_surface_flush (surface);
    cairo_surface_destroy (surface);
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

juce::Font makeLabelFont()
{
    if (auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::fontBold_otf, (size_t) BinaryData::fontBold_otfSize))
        return juce::Font (typeface).withHeight (14.0f);

    return juce::Font (14.0f, juce::Font::bold);
}

juce::Image makeSheet (const std::vector<Artwork>& artworks)
{
    constexpr int margin = 24, gap = 24, labelHeight = 22, sheetWidth = 2200;

    // Lay the doubled images out in rows, left to right.
    struct Cell { const Artwork* artwork; juce::Rectangle<int> area; };
    std::vector<Cell> cells;
    int x = margin, y = margin, rowHeight = 0;

    for (auto& artwork : artworks)
    {
        const auto w = juce::jmax (artwork.doubled.getWidth(), 160);
        const auto h = artwork.doubled.getHeight() + labelHeight;

        if (x + w > sheetWidth - margin && x > margin)
        {
            x = margin;
            y += rowHeight + gap;
            rowHeight = 0;
        }

        cells.push_back ({ &artwork, { x, y, w, h } });
        x += w + gap;
        rowHeight = juce::jmax (rowHeight, h);
    }

    juce::Image sheet (juce::Image::RGB, sheetWidth, y + rowHeight + margin, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xfffafafa)); // the editor's background
    g.setFont (makeLabelFont());

    for (auto& cell : cells)
    {
        auto area = cell.area;
        g.setColour (juce::Colour (0xff555555));
        g.drawText (cell.artwork->name, area.removeFromTop (labelHeight), juce::Justification::centredLeft);
        g.drawImageAt (cell.artwork->doubled, area.getX(), area.getY());
        g.setColour (juce::Colour (0x40ff0000)); // the image's bounds
        g.drawRect (area.withSize (cell.artwork->doubled.getWidth(), cell.artwork->doubled.getHeight()));
    }

    return sheet;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: tonveil_contactsheet <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    std::vector<Artwork> artworks;
    bool ok = true;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);

        if (! name.endsWith ("_svg"))
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        GError* error = nullptr;
        RsvgPtr handle (rsvg_handle_new_from_data (reinterpret_cast<const guint8*> (data), (gsize) size, &error));

        double width = 0, height = 0;

        if (handle == nullptr || ! getDeclaredSize (handle.get(), width, height))
        {
            std::cerr << name << ": does not parse" << (error != nullptr ? ": " + juce::String (error->message) : juce::String()) << "\n";
            if (error != nullptr)
                g_error_free (error);
            ok = false;
            continue;
        }

        Artwork artwork { name,
                          render (handle.get(), juce::roundToInt (width), juce::roundToInt (height)),
                          render (handle.get(), juce::roundToInt (width * 2), juce::roundToInt (height * 2)) };

        const auto base = name.upToLastOccurrenceOf ("_svg", false, false);
        ok = writePng (artwork.natural, folder.getChildFile (base + ".png")) && ok;
        ok = writePng (artwork.doubled, folder.getChildFile (base + "@2x.png")) && ok;
        std::cout << name << "  " << width << " x " << height << "\n";
        artworks.push_back (std::move (artwork));
    }

    ok = writePng (makeSheet (artworks), folder.getChildFile ("sheet.png")) && ok;
    std::cout << artworks.size() << " images written to " << folder.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
