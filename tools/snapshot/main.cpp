// Editor snapshot.
//
// Opens the plug-in's editor on a prepared processor, lets its asynchronous
// updates run, and writes what it draws into a PNG file, so the whole editor
// can be looked at (and compared between builds) without a host or a display.
// Parameters may be set first, in their own units, by identifier:
//
//   tonveil_snapshot editor.png 1060 Speaker=2 Sub=4.5 CustomEQBypass=1

#include "editor/FinalPluginEditor.h"
#include "engine/EQProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
bool setParameter (Orvane::EQProcessor& processor, const juce::String& assignment)
{
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    auto* parameter = processor.apvts.getParameter (id);

    if (parameter == nullptr || text.isEmpty() || ! text.containsOnly ("0123456789.-+"))
        return false;

    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

    if (ranged == nullptr)
        return false;

    ranged->setValueNotifyingHost (ranged->convertTo0to1 ((float) text.getDoubleValue()));
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tonveil_snapshot <output.png> [width] [Parameter=value ...]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    int width = 0;
    int firstAssignment = 2;

    if (argc > 2 && juce::String (argv[2]).containsOnly ("0123456789"))
    {
        width = juce::jlimit (530, 5300, juce::String (argv[2]).getIntValue());
        firstAssignment = 3;
    }

    Orvane::EQProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    for (int i = firstAssignment; i < argc; ++i)
    {
        if (! setParameter (processor, argv[i]))
        {
            std::cerr << "unknown parameter or value: " << argv[i] << "\n";
            return 2;
        }
    }

    juce::Image image;
    {
        Orvane::FinalPluginEditor editor (processor);

        if (width > 0)
            editor.setSize (width, width * 600 / 1060);

        // The curves, handle places and bypass looks arrive asynchronously.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    }

    output.deleteFile();
    juce::FileOutputStream out (output);
    juce::PNGImageFormat png;

    if (! out.openedOk() || ! png.writeImageToStream (image, out))
    {
        std::cerr << "cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << output.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight() << "\n";
    return 0;
}
