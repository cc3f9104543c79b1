/*
 * Hosts one plug-in instance for a command-line tool. describe finds a plug-in's description in a
 * VST3 or LV2 bundle. create builds the instance with a single mono or stereo bus in and out and,
 * unless told to wait, prepares it for non-realtime work. Name=value settings are matched to
 * parameters by a loosened name or identifier, then turned into normalised values by the
 * parameter's own text parsing. process runs a whole buffer through in block-size slices, and most
 * other methods dereference the instance, so create must have succeeded first. After prepares,
 * state loads and editor opens and closes, settle pumps the message loop so the plug-in's deferred
 * work runs on this thread.
 */
#include "PluginSession.h"

#include <cmath>
#include <iostream>

namespace TonveilHost
{
namespace
{
// Builds a comparison key that ignores spaces, tabs, underscores, hyphens and case, so "Low Cut",
// "low_cut" and "LOWCUT" all give "lowcut".
juce::String matchKey (const juce::String& name)
{
    return name.removeCharacters (" \t_-").toLowerCase();
}

// Returns an empty string for any parameter that is not a HostedAudioProcessorParameter.
juce::String parameterIdentifier (const juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return withId->getParameterID();
    return {};
}

/** The texts of a choice parameter's entries in order, or none for a
    parameter that is not a choice. Entry i sits at the normalised value
    i / (n - 1). */
juce::StringArray choiceTexts (const juce::AudioProcessorParameter& parameter)
{
    juce::StringArray texts;
    const auto steps = parameter.getNumSteps();

    // Booleans, continuous parameters and discrete ones with fewer than 2 or more than 16 steps
    // get an empty list.
    if (! parameter.isDiscrete() || parameter.isBoolean() || steps < 2 || steps > 16)
        return texts;

    // With 4 steps, for example, the texts are read at 0, 1/3, 2/3 and 1.
    for (int i = 0; i < steps; ++i)
        texts.add (parameter.getText ((float) i / (float) (steps - 1), 100));

    return texts;
}

/** The parameter's current value as text, as the host shows it. */
juce::String currentText (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getText (parameter.getValue(), 100);
}

// Matching ignores case and surrounding whitespace. Any other text leaves value untouched and
// returns false.
bool readOnOff (const juce::String& text, float& value)
{
    const auto lower = text.trim().toLowerCase();
    if (lower == "on" || lower == "true" || lower == "yes" || lower == "1")
        value = 1.0f;
    else if (lower == "off" || lower == "false" || lower == "no" || lower == "0")
        value = 0.0f;
    else
        return false;
    return true;
}

bool readFiniteNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    // Only digits, signs, dots and exponent letters pass, so text carrying a unit such as "3 dB"
    // is refused here. A non-finite parse result is refused below.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    value = trimmed.getDoubleValue();
    return std::isfinite (value);
}

/** The manifest names the plug-in's URI as the subject of "a lv2:Plugin". */
juce::String lv2UriFromManifest (const juce::File& bundle)
{
    // A missing manifest loads as an empty string and then fails the marker search.
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    const auto marker = manifest.indexOf ("lv2:Plugin");
    if (marker < 0)
        return {};

    const auto before = manifest.substring (0, marker);
    const auto open = before.lastIndexOfChar ('<');
    const auto close = before.lastIndexOfChar ('>');
    // Takes the last <...> before the first "lv2:Plugin": "<urn:x:eq> a lv2:Plugin" gives
    // "urn:x:eq". If the last '>' comes before the last '<', the bracket is still open and no URI
    // is returned.
    if (open < 0 || close < open)
        return {};
    return before.substring (open + 1, close);
}
} // namespace

PluginSession::PluginSession (juce::AudioPluginFormatManager& f) : formats (f) {}

PluginSession::~PluginSession()
{
    // The editor goes first, while the instance it shows still exists.
    closeEditor();

    // releaseResources is paired only with a prepareToPlay this session made. With
    // Preparing::later, prepared stays false.
    if (plugin != nullptr && prepared)
        plugin->releaseResources();
}

bool PluginSession::describe (juce::AudioPluginFormatManager& formats, const juce::File& bundle,
                              const juce::String& format, juce::PluginDescription& description, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "plug-in bundle not found: " + bundle.getFullPathName();
        return false;
    }

    juce::AudioPluginFormat* pluginFormat = nullptr;
    // If several formats share the name ignoring case, the last one wins.
    for (auto* candidate : formats.getFormats())
        if (candidate->getName().equalsIgnoreCase (format))
            pluginFormat = candidate;

    if (pluginFormat == nullptr)
    {
        error = "this host was built without " + format + " support";
        return false;
    }

    juce::OwnedArray<juce::PluginDescription> found;

    if (format == "LV2")
    {
        // The LV2 world loads whole folders of bundles and knows plug-ins by
        // URI: load the bundle's folder, then ask for the URI its manifest names.
        const auto uri = lv2UriFromManifest (bundle);
        if (uri.isEmpty())
        {
            error = "no plug-in URI in " + bundle.getChildFile ("manifest.ttl").getFullPathName();
            return false;
        }
        // Folders the format already searches by default are loaded; loading
        // them again only makes the LV2 library warn about reloaded plug-ins.
        const auto folder = bundle.getParentDirectory();
        if (! pluginFormat->getDefaultLocationsToSearch().isFileInPath (bundle, false))
            pluginFormat->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false);
        // For LV2, the file argument is the URI, not a path.
        pluginFormat->findAllTypesForFile (found, uri);
    }
    else
    {
        pluginFormat->findAllTypesForFile (found, bundle.getFullPathName());
    }

    if (found.isEmpty())
    {
        error = "no " + format + " plug-in could be loaded from " + bundle.getFullPathName();
        return false;
    }

    // When the bundle yields several descriptions, only the first is kept.
    description = *found.getFirst();
    return true;
}

bool PluginSession::create (const juce::PluginDescription& description, double rate, int block, int channelCount,
                            juce::String& error, Preparing preparing)
{
    sampleRate = rate;
    blockSize = block;
    channels = channelCount;

    plugin = formats.createPluginInstance (description, sampleRate, blockSize, error);
    if (plugin == nullptr)
    {
        // error holds the library's reason on entry here and is rewritten with the plug-in's name
        // in front. An empty reason becomes "unknown reason".
        error = "cannot create " + description.name + ": " + (error.isNotEmpty() ? error : juce::String ("unknown reason"));
        return false;
    }

    // A count of 1 asks for mono buses; any other count asks for stereo.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    // Plug-ins with more or fewer buses are refused rather than adapted. Short-circuiting means
    // setBusesLayout is only tried on single-bus plug-ins.
    if (plugin->getBusCount (true) != 1 || plugin->getBusCount (false) != 1 || ! plugin->setBusesLayout (layout))
    {
        error = description.name + " does not accept the " + set.getDescription() + " layout";
        return false;
    }

    // The layout is set, but prepared stays false, so the destructor will not release what the
    // caller prepares.
    if (preparing == Preparing::later)
        return true;

    // Non-realtime tells the plug-in it may take as long as it needs per block, as offline
    // processing on this thread does.
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, blockSize);
    prepared = true;
    settle();
    return true;
}

void PluginSession::settle()
{
    // A plug-in may finish work on its message thread after a prepare or a
    // state change (a graph rebuild, for one); in a host that message thread
    // is this one, so give its loop time to run before audio starts.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMilliseconds);
}

// All names are tried before any identifier, so a parameter whose identifier equals another's name
// is found only when no name matches.
juce::AudioProcessorParameter* PluginSession::findParameter (const juce::String& name) const
{
    const auto key = matchKey (name);

    for (auto* parameter : plugin->getParameters())
        if (matchKey (parameter->getName (200)) == key)
            return parameter;

    for (auto* parameter : plugin->getParameters())
        if (matchKey (parameterIdentifier (*parameter)) == key)
            return parameter;

    return nullptr;
}

bool PluginSession::applySetting (const juce::String& setting, juce::String& error)
{
    // Text without "=" gives the whole text as the name and an empty value.
    const auto name = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = setting.fromFirstOccurrenceOf ("=", false, false).trim();
    auto* parameter = findParameter (name);

    if (parameter == nullptr)
    {
        error = "no parameter named '" + name + "' (see --list)";
        return false;
    }

    float value = 0.0f;
    const auto texts = choiceTexts (*parameter);
    // The match is exact but ignores case.
    const auto choiceIndex = texts.indexOf (text, true);
    double number = 0.0;

    // Order matters: switches first, then an exact choice entry, then a plain number. An entry
    // whose text looks numeric, such as "2", is therefore taken as an entry, and the nearest-value
    // note below is skipped for it.
    if (parameter->isBoolean())
    {
        if (! readOnOff (text, value))
        {
            error = name + " is a switch: give on or off, not '" + text + "'";
            return false;
        }
    }
    else if (choiceIndex >= 0)
    {
        // As a host offering the entries as a menu does: by the value the
        // plug-in's description gives the entry (in LV2, its scale point's
        // value within the parameter's range), not by its position.
        value = parameter->getValueForText (text);
    }
    else if (readFiniteNumber (text, number))
    {
        // The number goes through the plug-in's own text parser, so it is read in the parameter's
        // displayed unit, for example "-6" for a gain in dB.
        value = parameter->getValueForText (text);
        if (! std::isfinite (value))
        {
            error = name + " cannot take '" + text + "'";
            return false;
        }
        // The parser's normalised result is clamped into 0..1, so an out-of-range request lands on
        // the nearer end.
        value = juce::jlimit (0.0f, 1.0f, value);
    }
    else if (! texts.isEmpty() && texts.size() <= 16)
    {
        // This branch is reached only when a short choice list exists but the text is neither an
        // entry nor a number.
        error = name + " takes one of " + texts.joinIntoString (", ") + ", not '" + text + "'";
        return false;
    }
    else
    {
        error = name + " takes a number in its own unit, not '" + text + "'";
        return false;
    }

    // The gesture brackets the change as a user's drag would, so listeners that watch gestures see
    // a complete edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();

    const auto shown = currentText (*parameter);
    std::cout << "set     " << parameter->getName (100) << " = " << shown << std::endl;

    // The displayed text, read as a number, is compared with the request. For example, asking 1000
    // gives a tolerance of 0.051 + 1.0 = 1.051, so a shown 1002 prints the note.
    if (choiceIndex < 0 && ! parameter->isBoolean()
        && std::abs (shown.getDoubleValue() - number) > 0.051 + 1e-3 * std::abs (number))
        std::cout << "note    " << name << " holds the nearest value it can take" << std::endl;

    return true;
}

void PluginSession::printHeldSettings (const juce::StringArray& settings) const
{
    // Settings that name no parameter are skipped without a message.
    for (const auto& setting : settings)
        if (auto* parameter = findParameter (setting.upToFirstOccurrenceOf ("=", false, false).trim()))
            std::cout << "holds   " << parameter->getName (100) << " = " << currentText (*parameter) << std::endl;
}

void PluginSession::printParameters() const
{
    const auto& parameters = plugin->getParameters();
    std::cout << "parameters of " << plugin->getName() << " (" << parameters.size() << "):" << std::endl;

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* parameter = parameters[i];
        std::cout << "  " << juce::String (i).paddedLeft (' ', 2) << "  " << parameter->getName (100).paddedRight (' ', 18)
                  << " id " << parameterIdentifier (*parameter).paddedRight (' ', 12)
                  << " = " << currentText (*parameter);

        const auto texts = choiceTexts (*parameter);
        // Switches show on/off, short choice lists show their entries, and everything else shows
        // the texts at normalised 0 and 1.
        if (parameter->isBoolean())
            std::cout << "  (on/off)";
        else if (! texts.isEmpty() && texts.size() <= 16)
            std::cout << "  (" << texts.joinIntoString (", ") << ")";
        else
            std::cout << "  (" << parameter->getText (0.0f, 100) << " .. " << parameter->getText (1.0f, 100) << ")";
        std::cout << std::endl;
    }
}

juce::AudioBuffer<float> PluginSession::process (const juce::AudioBuffer<float>& input)
{
    const auto length = input.getNumSamples();
    juce::AudioBuffer<float> output (channels, length);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    // processBlock is called on the calling thread, so the instance must have been prepared, by
    // create or by the caller.
    for (int start = 0; start < length; start += blockSize)
    {
        const auto count = juce::jmin (blockSize, length - start);
        // avoidReallocating lets the last, shorter slice reuse the storage. For example, 1200
        // samples at block 512 run as 512, 512 and 176.
        block.setSize (channels, count, false, false, true);

        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), start, count);

        // The MIDI buffer is cleared each block so events the plug-in wrote are not fed back to
        // it.
        midi.clear();
        plugin->processBlock (block, midi);

        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, start, block, ch, 0, count);
    }

    return output;
}

juce::MemoryBlock PluginSession::getState() const
{
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    return state;
}

void PluginSession::setState (const juce::MemoryBlock& state)
{
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    // Settling lets any rebuild the plug-in schedules after loading state finish before audio or
    // parameter reads follow.
    settle();
}

std::vector<float> PluginSession::parameterValues() const
{
    // The order follows getParameters, so index i pairs with index i in parameterNames and in
    // printParameters.
    std::vector<float> values;
    for (auto* parameter : plugin->getParameters())
        values.push_back (parameter->getValue());
    return values;
}

juce::StringArray PluginSession::parameterNames() const
{
    juce::StringArray names;
    for (auto* parameter : plugin->getParameters())
        names.add (parameter->getName (100));
    return names;
}

juce::String PluginSession::pluginName() const
{
    // Returns an empty string before create, or when creating the instance failed.
    return plugin != nullptr ? plugin->getName() : juce::String();
}

juce::Rectangle<int> PluginSession::showEditor()
{
    if (plugin == nullptr || ! plugin->hasEditor())
        return {};

    // Any editor shown earlier is closed first, so at most one stays open.
    closeEditor();
    editor.reset (plugin->createEditorIfNeeded());

    if (editor == nullptr)
        return {};

    // A window of its own, as a host gives the plug-in's view; while it is
    // open, the host's idle calls to the view run on this thread.
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    settle();
    // Local bounds start at 0,0, so only the width and height carry information.
    return editor->getLocalBounds();
}

void PluginSession::closeEditor()
{
    if (editor == nullptr)
        return;

    editor.reset();
    settle();
}

juce::Rectangle<int> PluginSession::openAndCloseEditor()
{
    if (plugin == nullptr || ! plugin->hasEditor())
        return {};

    std::unique_ptr<juce::AudioProcessorEditor> opened (plugin->createEditorIfNeeded());

    if (opened == nullptr)
        return {};

    // The first settle lets the open editor's deferred work run. The bounds are read while the
    // editor still exists, and the second settle lets its teardown messages finish.
    settle();
    const auto bounds = opened->getLocalBounds();
    opened.reset();
    settle();
    return bounds;
}
} // namespace TonveilHost
