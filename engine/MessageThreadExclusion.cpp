#include "MessageThreadExclusion.h"

namespace Orvane
{
MessageThreadExclusion::MessageThreadExclusion (bool engageNow)
{
    if (engageNow)
        engage();
}

void MessageThreadExclusion::engage()
{
    if (lock.has_value())
        return;

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && ! messageManager->isThisTheMessageThread())
        lock.emplace();
}

void MessageThreadExclusion::release()
{
    lock.reset();
}
} // namespace Orvane
