#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace Orvane
{
/** Turns changes of one parameter, made on any thread, into a callback on the
    message thread.

    Changes are coalesced: however many arrive before the message thread gets
    round to it, the callback runs once, and it reads the parameter's current
    value itself (it is never handed a value). Deleting the listener with an
    update still pending runs no callback.

    Create, trigger and delete it on the message thread; the parameter may
    change on any thread.
*/
class ParameterListener final : public juce::AudioProcessorParameter::Listener,
                                public juce::AsyncUpdater
{
public:
    /** Listens to the given parameter (null: listens to nothing, and the
        callback runs only when the owner calls triggerAsyncUpdate). The
        parameter must outlive the listener. Message thread. */
    ParameterListener (juce::AudioProcessorParameter* parameterToFollow, std::function<void()> callbackToRun);

    /** Stops listening; a pending update is cancelled. Message thread. */
    ~ParameterListener() override;

    /** Posts the callback to the message thread. Any thread. */
    void parameterValueChanged (int parameterIndex, float newValue) override;

    /** Gestures do not change the value, so they are ignored. Any thread. */
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    /** Runs the callback. Message thread. */
    void handleAsyncUpdate() override;

private:
    juce::AudioProcessorParameter* parameter = nullptr;
    std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterListener)
};
} // namespace Orvane
