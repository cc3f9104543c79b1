#include <gtest/gtest.h>

#include "engine/XmlWriter.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>

using namespace Orvane;

namespace
{
struct RoundingCase
{
    const char* in;
    const char* out;
};

juce::String roundedAttribute (const char* value)
{
    juce::XmlElement element ("E");
    element.setAttribute ("v", value);
    roundNumericAttributes (&element);
    return element.getStringAttribute ("v");
}
} // namespace

TEST (XmlWriter, NumericValuesAreWrittenWithTwoDecimals)
{
    const RoundingCase cases[] = {
        { "742", "742.00" },
        { "0.7070000171661377", "0.71" },
        { "1e3", "1000.00" },
        { ".5", "0.50" },
        { "-0.001", "-0.00" },
        { "12.345", "12.35" },
        { "0.125", "0.13" },
        { "-0.005", "-0.01" },
        { "1.005", "1.00" },
        { "1e-07", "0.00" },
        { "-6", "-6.00" },
        { "2.5E+2", "250.00" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (roundedAttribute (c.in), juce::String (c.out)) << "input " << c.in;
}

TEST (XmlWriter, NonNumericValuesPassUnchanged)
{
    for (const char* text : { "1.0.3", "Bass", "+1", "1.", " 1", "0x10", "", "nan", "inf", "-inf", "1e", "e5", "-", ".", "1e+", "12a" })
        EXPECT_EQ (roundedAttribute (text), juce::String (text)) << "input '" << text << "'";
}

TEST (XmlWriter, NumberTooLargeForADoubleStaysAsWritten)
{
    EXPECT_EQ (roundedAttribute ("1e400"), juce::String ("1e400"));
    EXPECT_EQ (roundedAttribute ("1e300").length(), 304); // 301 digits, point, two decimals
}

TEST (XmlWriter, NumbersNearTheEndOfTheDoubleRangeAreWrittenAsNumbers)
{
    // Their product with 100 overflows; each is a whole number, so written
    // with two decimals it must read back as exactly itself.
    for (const char* text : { "1e307", "-1e307", "2e306", "1.7976931348623157e308", "-1.7976931348623157e308", "9e307" })
    {
        const auto written = roundedAttribute (text);
        EXPECT_FALSE (written.containsIgnoreCase ("inf")) << text;
        EXPECT_FALSE (written.containsIgnoreCase ("nan")) << text;
        EXPECT_TRUE (written.endsWith (".00")) << text << " -> " << written;
        EXPECT_TRUE (written.trimCharactersAtStart ("-").containsOnly ("0123456789.")) << text;
        EXPECT_EQ (std::strtod (written.toRawUTF8(), nullptr), std::strtod (text, nullptr)) << text;
    }

    // Within the range: the largest float, the largest value whose product
    // is still finite, and ordinary large numbers.
    for (const char* text : { "340282346638528859811704183484516925440", "1.7e306", "-3.4028234663852886e38", "123456789012.345" })
    {
        const auto written = roundedAttribute (text);
        EXPECT_FALSE (written.containsIgnoreCase ("inf")) << text;
        EXPECT_TRUE (written.trimCharactersAtStart ("-").containsOnly ("0123456789.")) << text;
        const double expected = std::strtod (text, nullptr);
        EXPECT_NEAR (std::strtod (written.toRawUTF8(), nullptr), expected, std::max (std::abs (expected) * 1e-15, 0.01)) << text;
    }
}

TEST (XmlWriter, RoundingReachesDescendantsAndKeepsAttributeOrder)
{
    juce::XmlElement root ("Root");
    root.setAttribute ("Version", "1.0.3");
    root.setAttribute ("EditorWidth", "742");
    auto* child = root.createNewChildElement ("PARAM");
    child->setAttribute ("id", "q_01");
    child->setAttribute ("value", "0.7070000171661377");

    roundNumericAttributes (&root);

    EXPECT_EQ (root.getAttributeName (0), juce::String ("Version"));
    EXPECT_EQ (root.getAttributeValue (0), juce::String ("1.0.3"));
    EXPECT_EQ (root.getAttributeValue (1), juce::String ("742.00"));
    EXPECT_EQ (child->getAttributeName (1), juce::String ("value"));
    EXPECT_EQ (child->getAttributeValue (1), juce::String ("0.71"));

    roundNumericAttributes (nullptr); // ignored
}

TEST (XmlWriter, TreeBecomesExactDocument)
{
    juce::ValueTree tree ("OutputGain");
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "Bypass" }, { "value", 0.0 } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "gain" }, { "value", -3.25f } }), nullptr);

    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "\r\n"
                                  "<OutputGain>\r\n"
                                  "  <PARAM id=\"Bypass\" value=\"0.00\"/>\r\n"
                                  "  <PARAM id=\"gain\" value=\"-3.25\"/>\r\n"
                                  "</OutputGain>\r\n";

    EXPECT_EQ (valueTreeToXmlString (tree), expected);
    EXPECT_EQ (valueTreeToXmlString (juce::ValueTree()), juce::String());
}

TEST (XmlWriter, CopyStringToMemoryBlockHasNoTerminator)
{
    juce::MemoryBlock block ("previous", 8);
    copyStringToMemoryBlock (juce::String::fromUTF8 ("\xc3\xa9\r\n"), block);
    ASSERT_EQ (block.getSize(), 4u);
    EXPECT_EQ ((unsigned char) block[0], 0xc3);
    EXPECT_EQ ((unsigned char) block[3], 0x0a);

    copyStringToMemoryBlock ({}, block);
    EXPECT_EQ (block.getSize(), 0u);
}
