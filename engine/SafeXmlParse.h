#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Orvane
{
/** Largest document, in UTF-8 bytes, that is read from outside. The system's
    own documents stay under 4 kB. */
constexpr int maxXmlDocumentBytes = 1 << 20;

/** Deepest element nesting that is read from outside (the root counts as
    level 1). The system's own documents are three levels deep. */
constexpr int maxXmlDocumentDepth = 32;

/** True when the text may be handed to the framework's parser: no larger than
    maxXmlDocumentBytes, its root element nested no deeper than
    maxXmlDocumentDepth, and free of what the framework's parser cannot be
    trusted with (a DOCTYPE with its entity definitions, a processing
    instruction inside the root element, an entity reference it would read
    past its end). One linear pass that allocates nothing; a text it refuses
    may still be well-formed XML, but none that this system writes. */
bool isXmlWithinLimits (const juce::String& text);

/** juce::parseXML for text from outside (host state, the default-settings
    file, node documents): the same result for any text that
    isXmlWithinLimits accepts, and null for any other. The framework's parser
    recurses once per level of nesting (a deep document overflows the stack),
    and loops forever on a processing instruction that is followed by text
    inside an element ("<a><??>1"). */
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text);
} // namespace Orvane
