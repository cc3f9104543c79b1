#include "XmlWriter.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace Orvane
{
namespace
{
// The longest finite double in fixed notation with two decimals: a sign, the
// integer digits of the largest double, the point and two decimals.
constexpr int maxFixedTwoDecimalsChars = 1 + (std::numeric_limits<double>::max_exponent10 + 1) + 1 + 2;
} // namespace

bool isNumericAttributeText (const juce::String& text)
{
    // Hand-written matcher for ^-?\d*\.?\d+(?:[eE][-+]?\d+)?$ (no std::regex:
    // it allocates per call and is slow on long attribute values).
    auto p = text.getCharPointer();

    auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };

    if (*p == '-')
        ++p;

    int leadingDigits = 0;
    while (isDigit (*p)) { ++p; ++leadingDigits; }

    if (*p == '.')
    {
        ++p;
        int fractionDigits = 0;
        while (isDigit (*p)) { ++p; ++fractionDigits; }

        if (fractionDigits == 0)
            return false;
    }
    else if (leadingDigits == 0)
    {
        return false;
    }

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;

        int exponentDigits = 0;
        while (isDigit (*p)) { ++p; ++exponentDigits; }

        if (exponentDigits == 0)
            return false;
    }

    return p.isEmpty();
}

juce::String formatTwoDecimals (double value)
{
    // From about 1.8e306 on, the product with 100 overflows to infinity.
    // Such a number is whole (every double beyond 2^53 is), so rounding it to
    // hundredths leaves it as it is.
    const double hundredths = value * 100.0;
    const double rounded = std::isfinite (hundredths) ? std::round (hundredths) * 0.01 : value;

    // to_chars writes the digits printf ("%.2f") gives in the C locale,
    // whatever locale the host has set, and says where they end.
    char text[maxFixedTwoDecimalsChars];
    const auto result = std::to_chars (std::begin (text), std::end (text), rounded, std::chars_format::fixed, 2);

    if (result.ec != std::errc())
    {
        jassertfalse; // the buffer holds every double, so this never happens
        return {};
    }

    return juce::String (text, (size_t) (result.ptr - text));
}

void roundNumericAttributes (juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    for (int i = 0; i < element->getNumAttributes(); ++i)
    {
        const auto value = element->getAttributeValue (i);

        if (! isNumericAttributeText (value))
            continue;

        const double number = value.getDoubleValue();

        // A number too large for a double reads as infinity; leave such text alone
        // rather than writing "inf" into a document.
        if (! std::isfinite (number))
            continue;

        element->setAttribute (element->getAttributeName (i), formatTwoDecimals (number));
    }

    for (auto* child : element->getChildIterator())
        roundNumericAttributes (child);
}

juce::String valueTreeToXmlString (const juce::ValueTree& tree)
{
    auto xml = tree.createXml();

    if (xml == nullptr)
        return {};

    roundNumericAttributes (xml.get());
    return xml->toString();
}

void copyStringToMemoryBlock (const juce::String& text, juce::MemoryBlock& block)
{
    block.reset();
    const auto numBytes = text.getNumBytesAsUTF8();

    if (numBytes > 0)
        block.append (text.toRawUTF8(), numBytes);
}
} // namespace Orvane
