#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Orvane
{
/** juce::parseXML for text from outside (host state, the default-settings
    file): the same result, except that a processing instruction ("<?") after
    the root element's start makes the text unreadable. The framework's parser
    loops forever on one that is followed by text inside an element
    ("<a><??>1"); none of this system's documents has one there. */
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);
} // namespace Orvane
