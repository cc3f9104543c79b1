#pragma once

#include <juce_core/juce_core.h>

namespace TonveilHost
{
/** What one run of the host does, read from its command line.
    Plain data; made and read on the main thread. */
struct HostOptions
{
    enum class Signal { sweep, noise, sine };

    juce::File plugin;          // the bundle, made absolute
    juce::String format;        // "VST3" or "LV2"
    juce::File input;           // empty: generate a test signal
    juce::File output;
    Signal signal = Signal::sweep;
    double sineFrequency = 1000.0;
    double seconds = 3.0;
    int channels = 0;           // 0: the input file's count, or stereo for a generated signal
    double sampleRate = 0.0;    // 0: the input file's rate, or 48000 for a generated signal
    int blockSize = 512;
    bool listParameters = false;
    bool roundTripState = false;
    bool openEditor = false;
    bool showHelp = false;
    double busyUiSeconds = -1.0; // --offline-while-ui-busy; negative: not asked for
    juce::StringArray settings; // "Name=value" in the order given

    /** Reads the arguments (without the program name). On a mistake returns
        false and puts a one-line reason into error. */
    static bool parse (const juce::StringArray& args, HostOptions& options, juce::String& error);

    /** Whether the run is the offline render beside a busy user interface. */
    bool rendersWhileUiBusy() const { return busyUiSeconds >= 0.0; }

    /** The usage text printed by --help. */
    static juce::String usage();

    /** The VST3 bundle that the run command installs. */
    static juce::File defaultPlugin();
};
} // namespace TonveilHost
