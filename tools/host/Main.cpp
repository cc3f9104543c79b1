// tonveil_host: runs an installed plug-in bundle over a WAV file, headless.
//
// Exit codes: 0 success, 2 bad command line, 3 the plug-in could not be
// loaded or configured, 4 an audio file could not be read or written,
// 5 the processed audio or the restored state failed a check.

#include "BusyUiRender.h"
#include "HostOptions.h"
#include "PluginSession.h"
#include "SignalTools.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <iostream>

#include <X11/Xlib.h>

using namespace TonveilHost;

namespace
{
// Prints the message to standard error with the host's prefix and hands back the code, so callers
// can write return fail (code, message).
int fail (int code, const juce::String& message)
{
    std::cerr << "tonveil_host: error: " << message << std::endl;
    return code;
}

juce::String describeLayout (int channels)
{
    // Any count other than 1 is reported as stereo; run has already limited the input to one or
    // two channels on every path.
    return channels == 1 ? "mono" : "stereo";
}

/** Loads the formats this host knows into formats and finds the plug-in
    the options name in them. */
bool describePlugin (const HostOptions& options, juce::AudioPluginFormatManager& formats,
                     juce::PluginDescription& description, juce::String& error)
{
    // The manager takes ownership of both formats; each run path calls this once with its own
    // fresh manager.
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::LV2PluginFormat());
    return PluginSession::describe (formats, options.plugin, options.format, description, error);
}

int run (const HostOptions& options)
{
    // Keeps the framework's message manager and GUI support alive for the whole run, so it has to
    // outlive every session and editor created below.
    juce::ScopedJuceInitialiser_GUI framework;

    // The busy render makes its own instances and its own signal, so it returns before any input
    // is read or generated.
    if (options.rendersWhileUiBusy())
    {
        juce::AudioPluginFormatManager formats;
        juce::PluginDescription description;
        juce::String error;
        if (! describePlugin (options, formats, description, error))
            return fail (3, error);

        return renderOfflineWhileUiBusy (options, formats, description);
    }

    // The input decides rate and channels unless the command line does.
    juce::AudioBuffer<float> input;
    double sampleRate = options.sampleRate > 0.0 ? options.sampleRate : 48000.0;
    juce::String inputDescription;

    if (options.input != juce::File())
    {
        double fileRate = 0.0;
        juce::String error;
        if (! SignalTools::readAudioFile (options.input, input, fileRate, error))
            return fail (4, error);

        // A mismatch of more than half a hertz is refused: --rate 44100 against a 48000 Hz file
        // fails with exit code 2, while 44100.3 against 44100 passes and the file's own rate is
        // used.
        if (options.sampleRate > 0.0 && std::abs (options.sampleRate - fileRate) > 0.5)
            return fail (2, "--rate " + juce::String (options.sampleRate) + " differs from the file's " + juce::String (fileRate)
                                + " Hz; this host does not resample");
        sampleRate = fileRate;

        // A file with more than two channels needs an explicit layout; withChannelCount then
        // brings the input to one or two channels.
        if (options.channels == 0 && input.getNumChannels() > 2)
            return fail (2, options.input.getFileName() + " has " + juce::String (input.getNumChannels())
                                + " channels: choose --mono or --stereo");

        input = SignalTools::withChannelCount (input, options.channels != 0 ? options.channels : input.getNumChannels());
        inputDescription = options.input.getFullPathName();
    }
    else
    {
        const auto channels = options.channels != 0 ? options.channels : 2;
        input = SignalTools::makeTestSignal (options.signal, sampleRate, channels, options.seconds, options.sineFrequency);
        inputDescription = options.signal == HostOptions::Signal::sweep ? "generated sine sweep 20 Hz - 20 kHz"
                         : options.signal == HostOptions::Signal::noise ? "generated pink noise"
                                                                        : "generated sine " + juce::String (options.sineFrequency) + " Hz";
        inputDescription << ", " << juce::String (options.seconds, 2) << " s";
    }

    const auto channels = input.getNumChannels();

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    juce::String error;
    if (! describePlugin (options, formats, description, error))
        return fail (3, error);

    PluginSession session (formats);
    if (! session.create (description, sampleRate, options.blockSize, channels, error))
        return fail (3, error);

    std::cout << "plug-in " << session.pluginName() << " (" << options.format << ", " << options.plugin.getFullPathName() << ")\n"
              << "layout  " << describeLayout (channels) << ", " << sampleRate << " Hz, blocks of " << options.blockSize << "\n"
              << "input   " << inputDescription << std::endl;

    // Applied in command-line order before the editor, the listing or any processing; the first
    // setting that fails stops the run with exit code 2.
    for (const auto& setting : options.settings)
        if (! session.applySetting (setting, error))
            return fail (2, error);

    if (options.openEditor)
    {
        const auto bounds = session.openAndCloseEditor();
        std::cout << "editor  " << (bounds.isEmpty() ? juce::String ("none") : juce::String (bounds.getWidth()) + " x " + juce::String (bounds.getHeight()))
                  << std::endl;
        if (bounds.isEmpty())
            return fail (5, "the plug-in opened no editor");
    }

    // --list returns before processing, so no output file is written and settings are not reported
    // as held.
    if (options.listParameters)
    {
        session.printParameters();
        return 0;
    }

    auto output = session.process (input);
    if (! SignalTools::allFinite (output))
        return fail (5, "the plug-in produced non-finite samples");

    session.printHeldSettings (options.settings);

    if (options.roundTripState)
    {
        // The state is taken from the first instance after it has processed the input, and goes
        // into a second instance prepared with the same rate, block size and channels.
        const auto state = session.getState();
        PluginSession restored (formats);
        if (! restored.create (description, sampleRate, options.blockSize, channels, error))
            return fail (3, error);
        restored.setState (state);

        auto restoredOutput = restored.process (input);
        if (! SignalTools::allFinite (restoredOutput))
            return fail (5, "the restored instance produced non-finite samples");

        // Compared after processing: an LV2 plug-in reports its restored
        // parameter values to the host only from inside its audio callback.
        const auto before = session.parameterValues();
        const auto after = restored.parameterValues();
        const auto names = session.parameterNames();
        juce::StringArray differing;
        // Only the shorter of the two lists is walked; a size mismatch is still caught by the
        // check that follows, even when every shared value matches.
        for (size_t i = 0; i < before.size() && i < after.size(); ++i)
            if (std::abs (before[i] - after[i]) > 1.0e-4f)
                differing.add (names[(int) i]);

        if (before.size() != after.size() || ! differing.isEmpty())
            return fail (5, "the restored instance differs in " + differing.joinIntoString (", "));

        // Parameter changes reach the first instance with its first block and
        // may ramp in; after 100 ms both must run the same curve.
        const auto settle = juce::jmin (input.getNumSamples(), (int) (0.1 * sampleRate));
        // settle is 0.1 s worth of samples, 4800 at 48000 Hz, clamped to the input length when the
        // input is shorter.
        const auto difference = SignalTools::largestDifference (output, restoredOutput, settle);
        std::cout << "state   " << state.getSize() << " bytes into a new instance: " << before.size()
                  << " parameters match, largest output difference " << difference << std::endl;
        // Written as not (difference <= limit) so that a NaN difference also fails.
        if (! (difference <= 1.0e-4f))
            return fail (5, "the restored instance sounds different");

        // The restored output replaces the first one, so the printed levels and the written file
        // come from the restored instance.
        output = restoredOutput;
    }

    SignalTools::printLevels ("input", input);
    SignalTools::printLevels ("output", output);

    if (! SignalTools::writeWav (options.output, output, sampleRate, error))
        return fail (4, error);
    std::cout << "wrote   " << options.output.getFullPathName() << std::endl;
    return 0;
}
} // namespace

namespace
{
// Returning 0 drops every X protocol error instead of letting Xlib's default handler end the
// process.
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char* argv[])
{
    // Installed before anything else so it already covers the first X call the framework makes.
    XSetErrorHandler (ignoreXErrors);

    // Without a display the framework would try the default X server; a
    // display name that cannot exist keeps it headless.
    if (std::getenv ("DISPLAY") == nullptr)
        setenv ("DISPLAY", ":none", 0);

    // argv[0] is skipped because parse expects the arguments without the program name; each
    // argument is decoded as UTF-8.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    HostOptions options;
    juce::String error;
    if (! HostOptions::parse (args, options, error))
        return fail (2, error);

    if (options.showHelp)
    {
        std::cout << HostOptions::usage();
        return 0;
    }

    return run (options);
}
