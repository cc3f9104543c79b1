/*
 * Turns the host's command-line arguments into a HostOptions value, and supplies the help text and
 * the default bundle location. parse starts from defaults and walks the arguments once. Two local
 * helpers take the following argument as a plain value or as a bounded number. After the loop it
 * checks which options may be combined, then fills in the format from the bundle's extension when
 * none was given. Any mistake stops parsing at once with a one-line reason in error, and options
 * may then be only partly filled.
 */
#include "HostOptions.h"

#include <cmath>

namespace TonveilHost
{
namespace
{
// Only text made of digits, dots, signs and exponent letters reaches getDoubleValue, so words such
// as "inf" or "nan" are refused before parsing; a parsed result that is still not finite is
// refused as well.
bool readNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;

    result = trimmed.getDoubleValue();
    return std::isfinite (result);
}

// The format is chosen from the extension alone, without looking inside the bundle; an empty
// string tells parse that the format cannot be told.
juce::String formatForBundle (const juce::File& bundle)
{
    if (bundle.hasFileExtension ("vst3"))
        return "VST3";
    if (bundle.hasFileExtension ("lv2"))
        return "LV2";
    return {};
}
} // namespace

juce::File HostOptions::defaultPlugin()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Halvo Tonveil.vst3");
}

juce::String HostOptions::usage()
{
    return "Usage: tonveil_host [options] [Name=value ...]\n"
           "\n"
           "Loads a plug-in bundle, processes a WAV file (or a generated test signal)\n"
           "and writes the result, printing input and output levels per channel.\n"
           "\n"
           "  --plugin PATH       .vst3 or .lv2 bundle (default ~/.vst3/Halvo Tonveil.vst3)\n"
           "  --format vst3|lv2   plug-in format (default: from the bundle's extension)\n"
           "  --input FILE        WAV file to process (default: a generated signal)\n"
           "  --output FILE       WAV file to write (default: out/tonveil-output.wav)\n"
           "  --signal KIND       generated signal: sweep (20 Hz to 20 kHz), noise (pink),\n"
           "                      sine (default sweep)\n"
           "  --frequency HZ      frequency of the sine signal (default 1000)\n"
           "  --seconds S         length of the generated signal (default 3)\n"
           "  --mono, --stereo    channel layout (default: the input's, or stereo)\n"
           "  --rate HZ           sample rate of the generated signal (default 48000)\n"
           "  --block N           block size (default 512)\n"
           "  --list              print the plug-in's parameters and their values\n"
           "  --roundtrip         copy the state into a new instance and process with it\n"
           "  --editor            open the plug-in's editor, print its size and close it\n"
           "  --offline-while-ui-busy S\n"
           "                      keep one instance's editor open and render a second\n"
           "                      one offline on another thread (100 blocks of white\n"
           "                      noise from a fixed seed) while the main thread\n"
           "                      computes for S seconds without dispatching; then the\n"
           "                      same with fresh instances beside a main thread that\n"
           "                      keeps dispatching. Prints the first block's wait, the\n"
           "                      silent blocks and where the renders differ; fails\n"
           "                      (exit code 5) on a silent block or any difference.\n"
           "                      Writes the busy render to the output file, the other\n"
           "                      beside it (-free.wav). Settings default to\n"
           "                      Speaker=R20 Sub=3. Needs an X display (xvfb-run -a)\n"
           "  --help              this text\n"
           "\n"
           "Settings name a parameter by name or identifier (blanks and case ignored):\n"
           "choices by their text (Speaker=R20), numbers in the parameter's own unit\n"
           "(Sub=3 gain=-6), switches on/off (PresetEQBypass=on).\n";
}

bool HostOptions::parse (const juce::StringArray& args, HostOptions& options, juce::String& error)
{
    // Every field is reset first so a reused HostOptions keeps nothing from an earlier parse; the
    // output default is resolved against the working directory at the moment of parsing.
    options = HostOptions();
    options.plugin = defaultPlugin();
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile ("out/tonveil-output.wav");

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Takes the following argument as this option's value by advancing the loop index, so
        // "--input x.wav" uses two slots; with nothing left it names the option in error. The
        // value is taken as it is, even if it starts with a dash.
        const auto takeValue = [&] (juce::String& value)
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };

        // Bounds are inclusive: --seconds 0.01 passes and 0.009 fails. On failure value may
        // already hold the rejected number, which does no harm because parse then returns false.
        const auto takeNumber = [&] (double& value, double minimum, double maximum)
        {
            juce::String text;
            if (! takeValue (text))
                return false;
            if (! readNumber (text, value) || value < minimum || value > maximum)
            {
                error = arg + ": '" + text + "' is not a number from " + juce::String (minimum) + " to " + juce::String (maximum);
                return false;
            }
            return true;
        };

        juce::String value;
        double number = 0.0;

        // This only sets a flag and parsing goes on, so a later bad argument still fails and main
        // returns 2 before any help is printed.
        if (arg == "--help" || arg == "-h")
            options.showHelp = true;
        else if (arg == "--plugin")
        {
            if (! takeValue (value))
                return false;
            // The LV2 host needs absolute paths; a relative one is taken from here.
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--format")
        {
            if (! takeValue (value))
                return false;
            // Upper-casing lets "vst3" and "Vst3" both match, and leaves the stored value as
            // exactly "VST3" or "LV2".
            options.format = value.toUpperCase();
            if (options.format != "VST3" && options.format != "LV2")
            {
                error = "--format must be vst3 or lv2";
                return false;
            }
        }
        else if (arg == "--input")
        {
            if (! takeValue (value))
                return false;
            options.input = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--output")
        {
            if (! takeValue (value))
                return false;
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--signal")
        {
            if (! takeValue (value))
                return false;
            // Matched case-sensitively: "Sine" is refused.
            if (value == "sweep")
                options.signal = Signal::sweep;
            else if (value == "noise")
                options.signal = Signal::noise;
            else if (value == "sine")
                options.signal = Signal::sine;
            else
            {
                error = "--signal must be sweep, noise or sine";
                return false;
            }
        }
        else if (arg == "--frequency")
        {
            if (! takeNumber (options.sineFrequency, 1.0, 100000.0))
                return false;
        }
        else if (arg == "--seconds")
        {
            if (! takeNumber (options.seconds, 0.01, 600.0))
                return false;
        }
        else if (arg == "--mono")
            options.channels = 1;
        else if (arg == "--stereo")
            options.channels = 2;
        else if (arg == "--rate")
        {
            if (! takeNumber (options.sampleRate, 8000.0, 384000.0))
                return false;
        }
        else if (arg == "--block")
        {
            // Read through the double scratch variable and truncated by the cast: --block 256.9
            // gives 256.
            if (! takeNumber (number, 1.0, 65536.0))
                return false;
            options.blockSize = (int) number;
        }
        else if (arg == "--list")
            options.listParameters = true;
        else if (arg == "--roundtrip")
            options.roundTripState = true;
        else if (arg == "--editor")
            options.openEditor = true;
        else if (arg == "--offline-while-ui-busy")
        {
            // Zero is accepted and still selects the busy render, because rendersWhileUiBusy tests
            // for zero or more; only the negative default means it was not asked for.
            if (! takeNumber (options.busyUiSeconds, 0.0, 600.0))
                return false;
        }
        else if (arg.startsWith ("-"))
        {
            error = "unknown option " + arg + " (see --help)";
            return false;
        }
        else if (arg.containsChar ('=') && ! arg.startsWithChar ('='))
            options.settings.add (arg);
        else
        {
            error = "'" + arg + "' is neither an option nor a Name=value setting";
            return false;
        }
    }

    // This check runs after the whole loop, so it does not matter in which order the conflicting
    // options were given.
    if (options.rendersWhileUiBusy()
        && (options.input != juce::File() || options.listParameters || options.roundTripState || options.openEditor))
    {
        error = "--offline-while-ui-busy renders its own noise and opens its own editor: "
                "--input, --list, --roundtrip and --editor do not go with it";
        return false;
    }

    // An explicit --format wins over the extension, so a bundle with any other extension can still
    // be loaded.
    if (options.format.isEmpty())
    {
        options.format = formatForBundle (options.plugin);
        if (options.format.isEmpty())
        {
            error = "cannot tell the format of " + options.plugin.getFullPathName() + ": give --format vst3 or lv2";
            return false;
        }
    }

    return true;
}
} // namespace TonveilHost
