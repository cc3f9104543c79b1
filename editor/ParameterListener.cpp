#include "editor/ParameterListener.h"

namespace Orvane
{
ParameterListener::ParameterListener (juce::AudioProcessorParameter* parameterToFollow, std::function<void()> callbackToRun)
    : parameter (parameterToFollow), callback (std::move (callbackToRun))
{
    if (parameter != nullptr)
        parameter->addListener (this);
}

ParameterListener::~ParameterListener()
{
    if (parameter != nullptr)
        parameter->removeListener (this);

    // Once removeListener has returned no thread can trigger again (the
    // parameter calls its listeners under its listener lock), and the
    // AsyncUpdater base, destroyed last, drops an update that is still pending.
}

void ParameterListener::parameterValueChanged (int, float)
{
    triggerAsyncUpdate();
}

void ParameterListener::parameterGestureChanged (int, bool) {}

void ParameterListener::handleAsyncUpdate()
{
    if (callback)
        callback();
}
} // namespace Orvane
