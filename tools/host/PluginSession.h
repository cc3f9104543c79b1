#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace TonveilHost
{
/** One hosted instance of a plug-in bundle: finds the plug-in in its bundle,
    creates it with a mono or stereo layout, sets parameters by name and text,
    runs audio through it block by block, and moves its state.
    Every method runs on the main (message) thread, as the framework's hosting
    code expects; processing is done there too, since nothing else runs.
    The one exception is instance(), which a render on a thread of its own
    uses as a host's audio thread does. */
class PluginSession
{
public:
    explicit PluginSession (juce::AudioPluginFormatManager& formats);
    ~PluginSession();

    /** Finds the one plug-in that the bundle holds. format is "VST3" or "LV2". */
    static bool describe (juce::AudioPluginFormatManager& formats, const juce::File& bundle, const juce::String& format,
                          juce::PluginDescription& description, juce::String& error);

    /** Whether create prepares the instance for offline processing, or
        leaves that to whoever processes with it, on whichever thread. */
    enum class Preparing { now, later };

    /** Creates the instance and gives it the layout (1 or 2 channels in and
        out), sample rate and block size. */
    bool create (const juce::PluginDescription& description, double sampleRate, int blockSize, int channels,
                 juce::String& error, Preparing preparing = Preparing::now);

    /** Applies one "Name=value" setting and prints what the parameter now holds. */
    bool applySetting (const juce::String& setting, juce::String& error);

    /** Prints what each parameter named in the "Name=value" settings holds
        now, as text. After processing this is what the plug-in reported
        back, not only what the host asked for. */
    void printHeldSettings (const juce::StringArray& settings) const;

    /** Prints every parameter: index, name, identifier, current text and,
        for choices, the texts it takes. */
    void printParameters() const;

    /** Runs the whole input through the instance in blocks of the block size
        and returns the output, which has the input's length and channels. */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input);

    /** The instance's state, as a host stores it in a project. */
    juce::MemoryBlock getState() const;

    /** Restores a state made by getState. */
    void setState (const juce::MemoryBlock& state);

    /** Every parameter's normalised value, in parameter order. */
    std::vector<float> parameterValues() const;

    /** The parameter names, in parameter order. */
    juce::StringArray parameterNames() const;

    /** Opens the instance's editor as a host does when the user shows the
        plug-in, lets it settle, and closes it again. Returns the editor's
        size, or an empty size when the instance has no editor. */
    juce::Rectangle<int> openAndCloseEditor();

    /** Opens the instance's editor in a window of its own on the desktop and
        keeps it open, as a host does while the user looks at the plug-in,
        until closeEditor or the end of the session. Returns the editor's
        size, or an empty size when the instance has no editor. */
    juce::Rectangle<int> showEditor();

    /** Closes the editor that showEditor opened, if it is open. */
    void closeEditor();

    /** The hosted instance, for a render that drives it from another
        thread; the session keeps owning it. Only after a successful create. */
    juce::AudioPluginInstance& instance() { return *plugin; }

    /** The instance's name as it reports it. */
    juce::String pluginName() const;

private:
    static constexpr int settleMilliseconds = 200;

    /** Runs the message loop for a moment, as a host's idle time would. */
    void settle();

    juce::AudioProcessorParameter* findParameter (const juce::String& name) const;

    juce::AudioPluginFormatManager& formats;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor; // goes before the instance
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    bool prepared = false;
};
} // namespace TonveilHost
