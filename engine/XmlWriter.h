#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace Orvane
{
/** The tree as the system's XML text: the framework's default text format
    (header, two-space indent, CR LF line ends) with every numeric attribute
    written with two decimals. Empty when the tree yields no element. */
juce::String valueTreeToXmlString (const juce::ValueTree& tree);

/** Rewrites, in place, every attribute of the element and its descendants
    whose whole value is a finite number as that number rounded to two
    decimals (halves away from zero). A null element is ignored. */
void roundNumericAttributes (juce::XmlElement* element);

/** Makes the block hold exactly the UTF-8 bytes of the text, without a
    terminating zero. */
void copyStringToMemoryBlock (const juce::String& text, juce::MemoryBlock& block);

/** True when the whole text is a number by the document pattern
    -?\d*\.?\d+([eE][-+]?\d+)? */
bool isNumericAttributeText (const juce::String& text);

/** The number rounded to two decimals as fixed text ("742.00", "-0.00"). */
juce::String formatTwoDecimals (double value);
} // namespace Orvane
