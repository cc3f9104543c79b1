// Contact sheet of the editor artwork.
//
// Renders every SVG image compiled into the plug-in at its declared size and
// at twice that size into PNG files, and puts them all on one sheet with their
// names, so the artwork can be looked at without opening the editor.
//
//   tonveil_contactsheet <output folder>

#include "BinaryData.h"
#include "svgkit/SvgParseHolder.h"
#include "svgkit/SvgRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

namespace
{
// One embedded image, rendered at its declared size and at twice that size.
struct Artwork
{
    juce::String name; // resource name, e.g. "logo_svg"
    juce::Image natural, doubled;
};

/** Renders the document at the given scale of its declared size, through the
    same renderer that the editor's components use. */
juce::Image render (const Nemi::SvgDocument* document, double width, double height, double scale)
{
    // Fits the width to the scaled width, so the height follows the drawing's ratio. The area
    // rounds both sides, so 165 x 51 at scale 2 gives 330 x 102.
    const Nemi::SvgFitTo fit { Nemi::fitWidth, (float) (width * scale) };
    const juce::Rectangle<int> area (juce::roundToInt (width * scale), juce::roundToInt (height * scale));
    // A transparent background keeps the artwork's own alpha in the PNG.
    return Nemi::renderSvgToImage (document, fit, juce::Colours::transparentBlack, area);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // A framework FileOutputStream writes after any existing content, so the old file is removed
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // Fails if the file could not be opened or the PNG encoder fails.
    return out.openedOk() && png.writeImageToStream (image, out);
}

juce::Font makeLabelFont()
{
    // Uses the bundled bold font for labels, and falls back to a system bold font at the same
    // height when no typeface can be made from it.
    if (auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::fontBold_otf, (size_t) BinaryData::fontBold_otfSize))
        return juce::Font (typeface).withHeight (14.0f);

    return juce::Font (14.0f, juce::Font::bold);
}

juce::Image makeSheet (const std::vector<Artwork>& artworks)
{
    // Pixel sizes of the sheet layout.
    constexpr int margin = 24, gap = 24, labelHeight = 22, sheetWidth = 2200;

    // Lay the doubled images out in rows, left to right.
    struct Cell { const Artwork* artwork; juce::Rectangle<int> area; };
    std::vector<Cell> cells;
    int x = margin, y = margin, rowHeight = 0;

    for (auto& artwork : artworks)
    {
        // Each cell is at least 160 wide, leaving room for its label, and a label strip sits above
        // the image.
        const auto w = juce::jmax (artwork.doubled.getWidth(), 160);
        const auto h = artwork.doubled.getHeight() + labelHeight;

        // Wraps to a new row when the cell would cross the right margin, but never for the first
        // cell of a row. A too-wide image then overflows its own row instead of leaving an empty
        // one.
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

    // The height follows from the last row's bottom plus the margin. The sheet has no alpha, so
    // transparent artwork shows the fill colour below it.
    juce::Image sheet (juce::Image::RGB, sheetWidth, y + rowHeight + margin, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xfffafafa)); // the editor's background
    g.setFont (makeLabelFont());

    for (auto& cell : cells)
    {
        auto area = cell.area;
        g.setColour (juce::Colour (0xff555555));
        // Removing the label strip from the top leaves the area where the image is drawn.
        g.drawText (cell.artwork->name, area.removeFromTop (labelHeight), juce::Justification::centredLeft);
        g.drawImageAt (cell.artwork->doubled, area.getX(), area.getY());
        g.setColour (juce::Colour (0x40ff0000)); // the image's bounds
        // The outline uses the image's own size, not the cell's minimum width of 160.
        g.drawRect (area.withSize (cell.artwork->doubled.getWidth(), cell.artwork->doubled.getHeight()));
    }

    return sheet;
}

/** The sheet shows the images grouped by where the editor uses them; any
    other embedded image follows at the end. */
juce::StringArray sheetOrder()
{
    // The fixed order comes first. Any other name ending in "_svg" is added after it in resource
    // list order, and addIfNotAlreadyThere keeps each name once.
    juce::StringArray order { "logo_svg", "title_svg", "presetHeader_svg", "customHeader_svg", "eqGraphGrid_svg",
                              "switchOn_svg", "switchOnMasterBypassed_svg", "switchOff_svg",
                              "knobSub_svg", "knobBass_svg", "knobMid_svg", "knobUpperMid_svg", "knobTreble_svg",
                              "masterKnob_svg", "masterKnobDisabled_svg",
                              "macroBackdrop_svg", "macroBackdropDisabled_svg", "headphoneDropdown_svg", "earpadsDropdown_svg",
                              "transparentOff_svg", "transparentOn_svg", "transparentDisabledOff_svg", "transparentDisabledOn_svg",
                              "naturalOff_svg", "naturalOn_svg", "naturalDisabledOff_svg", "naturalDisabledOn_svg",
                              "masterBackdrop_svg", "saveOffUp_svg", "saveOffDown_svg", "saveOnUp_svg", "saveOnDown_svg" };

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (juce::String name (BinaryData::namedResourceList[i]); name.endsWith ("_svg"))
            order.addIfNotAlreadyThere (name);

    return order;
}
} // namespace

int main (int argc, char** argv)
{
    // Exits with 2 for wrong usage and 1 for any other failure.
    if (argc != 2)
    {
        std::cerr << "usage: tonveil_contactsheet <output folder>\n";
        return 2;
    }

    // Sets up the framework state that images, fonts and drawing use, and keeps it for the whole
    // of main.
    juce::ScopedJuceInitialiser_GUI juce;
    // A relative argument is resolved against the current directory, and an absolute one is used
    // as given.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    // Succeeds also when the folder already exists.
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    std::vector<Artwork> artworks;
    // Each failure is reported and that image is skipped, while the rest are still rendered; ok
    // turns the exit code to 1 at the end.
    bool ok = true;

    for (auto& name : sheetOrder())
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);

        if (data == nullptr)
        {
            std::cerr << name << ": not embedded\n";
            ok = false;
            continue;
        }

        Nemi::SvgParseHolder holder;
        // The parse call needs the options first, and the holder keeps the options and document
        // together.
        holder.options = Nemi::createRenderOptions();
        double width = 0, height = 0;

        // Either a nonzero result or a null document counts as a failed parse.
        if (Nemi::parseSvgDocument (data, (std::size_t) size, holder.options, &holder.document) != 0 || holder.document == nullptr)
        {
            std::cerr << name << ": does not parse\n";
            ok = false;
            continue;
        }

        Nemi::getSvgImageSize (holder.document, &width, &height);

        // A size below one pixel is rejected here, as the renderer would refuse to draw it.
        if (width < 1 || height < 1)
        {
            std::cerr << name << ": states no size\n";
            ok = false;
            continue;
        }

        Artwork artwork { name, render (holder.document, width, height, 1.0), render (holder.document, width, height, 2.0) };

        if (! artwork.natural.isValid() || ! artwork.doubled.isValid())
        {
            std::cerr << name << ": does not render\n";
            ok = false;
            continue;
        }

        const auto base = name.upToLastOccurrenceOf ("_svg", false, false);
        // The write is called before ok is checked, so every file is still attempted after an
        // earlier failure.
        ok = writePng (artwork.natural, folder.getChildFile (base + ".png")) && ok;
        ok = writePng (artwork.doubled, folder.getChildFile (base + "@2x.png")) && ok;
        std::cout << name << "  " << width << " x " << height << "\n";
        artworks.push_back (std::move (artwork));
    }

    // The sheet is written even when some images failed, and shows those that rendered.
    ok = writePng (makeSheet (artworks), folder.getChildFile ("sheet.png")) && ok;
    std::cout << artworks.size() << " images written to " << folder.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
