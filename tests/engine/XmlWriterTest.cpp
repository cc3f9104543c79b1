/*
 * Tests the engine's XML writing helpers. roundNumericAttributes rewrites numeric attribute values
 * of an element and its descendants as fixed text with two decimals, and formatTwoDecimals
 * produces that text for a double. valueTreeToXmlString turns a ValueTree into a whole document,
 * and copyStringToMemoryBlock replaces a block's bytes with a string's UTF-8. roundedAttribute
 * runs one value through a single-attribute element, so the rounding rules can be checked as
 * tables of input and expected output. Expected outputs are literal strings, so each digit, each
 * sign and the output length are compared exactly.
 */
#include <gtest/gtest.h>

#include "engine/XmlWriter.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace Orvane;

namespace
{
struct RoundingCase
{
    const char* in;
    const char* out;
};

// Sets the value as attribute "v" on a fresh element, rounds it, and reads the same attribute
// back.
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
    // Exponent forms and a leading point are read as numbers. "-0.001" keeps its sign, giving
    // "-0.00". "1.005" gives "1.00" because the nearest double times 100 is just under 100.5.
    // "0.125" and "-0.005" show halves going away from zero.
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

TEST (XmlWriter, FormattedNumbersAreTheirExactFixedText)
{
    // Each expectation is printf ("%.2f") in the C locale of the value
    // rounded to hundredths with halves away from zero, worked out apart
    // from this code. The largest values are written out to their last digit,
    // so a digit lost or a character read past the number's end shows.
    struct Case
    {
        double value;
        const char* text;
    };

    // Values near and past the double range are expected in full decimal form with ".00", never in
    // exponent form.
    const Case cases[] = {
        { 0.0, "0.00" },
        { -0.0, "-0.00" },
        { -1e-7, "-0.00" },
        { 0.125, "0.13" },   // 12.5 hundredths exactly: away from zero
        { -0.125, "-0.13" },
        { 0.005, "0.01" },   // its product with 100 is 0.5 exactly
        { -0.005, "-0.01" },
        { 2.675, "2.68" },   // likewise 267.5
        { 1.005, "1.00" },   // 100.49999999999999 hundredths
        { 0.285, "0.28" },   // 28.499999999999996 hundredths
        { 99.995, "100.00" },
        { 742.0, "742.00" },
        { 123456789012.345, "123456789012.35" },
        { 4503599627370495.5, "4503599627370495.50" },
        { 1e22, "10000000000000000000000.00" },
        { (double) std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.00" },
        { std::numeric_limits<double>::min(), "0.00" },
        { std::numeric_limits<double>::denorm_min(), "0.00" },
        { -std::numeric_limits<double>::denorm_min(), "-0.00" },
        { 1e300, "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864"
                 "0437044438328838781769425232353604305756447921847867069828483872009265758037378302337947880900593689"
                 "5323497079994508111903896764088007465274278014249457925878882005684283811566947219638686545940054016"
                 "0.00" },
        { -1e300, "-1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864"
                  "0437044438328838781769425232353604305756447921847867069828483872009265758037378302337947880900593689"
                  "5323497079994508111903896764088007465274278014249457925878882005684283811566947219638686545940054016"
                  "0.00" },
        // The largest value whose product with 100 is finite, then values
        // whose product overflows and that are written as they are.
        { 1.7e306, "1700000000000000013674807396211974680447437481922204972557153458265035098127127250038746862961999546"
                   "8216463306536706800420409177131521433916501241853844986306836888008377829113568431425152913124429082"
                   "3231389755207662386778426025803635052419057185081586518932180022466302215838199514374153467681908645"
                   "3768192.00" },
        { 1.8e306, "1800000000000000124543930783565609863288429008625637952603783465118357466172137075622564244733517853"
                   "8933956824183554124714870844274825218984625205562302960173694093710064440561428526445245920799508212"
                   "9622002684830098538636038902284717319041800642966287501305661443774101910006305493390513736894247080"
                   "4537344.00" },
        { std::numeric_limits<double>::max(),
          "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781"
          "7154045895351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586"
          "8508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184"
          "124858368.00" },
        { -std::numeric_limits<double>::max(),
          "-1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781"
          "7154045895351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586"
          "8508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184"
          "124858368.00" },
    };

    for (const auto& c : cases)
    {
        const auto written = formatTwoDecimals (c.value);
        EXPECT_EQ (written, juce::String (c.text)) << "value " << c.value;
        // The length is compared on its own, so an output carrying extra characters after the
        // expected text still fails.
        EXPECT_EQ (written.length(), (int) std::strlen (c.text)) << "value " << c.value;
    }
}

TEST (XmlWriter, NonNumericValuesPassUnchanged)
{
    // A leading plus sign or space, a trailing point, hex, the empty string, nan and inf
    // spellings, incomplete exponents and trailing letters are all left exactly as written.
    for (const char* text : { "1.0.3", "Bass", "+1", "1.", " 1", "0x10", "", "nan", "inf", "-inf", "1e", "e5", "-", ".", "1e+", "12a" })
        EXPECT_EQ (roundedAttribute (text), juce::String (text)) << "input '" << text << "'";
}

TEST (XmlWriter, NumberTooLargeForADoubleStaysAsWritten)
{
    // 1e400 does not fit in a double, so the attribute keeps its original text.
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
        // These inputs are whole numbers, so the written text must read back as exactly the same
        // double.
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
        // The tolerance is the larger of a relative 1e-15 and 0.01. For 123456789012.345, the
        // relative part is about 1.2e-4, so 0.01 applies and covers the rounding to ".35". For
        // 3.4e38, the bound is about 3.4e23.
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

    // Index 0 is still "Version" holding "1.0.3", so non-numeric values stay unchanged and
    // rewritten values keep their position.
    EXPECT_EQ (root.getAttributeName (0), juce::String ("Version"));
    EXPECT_EQ (root.getAttributeValue (0), juce::String ("1.0.3"));
    EXPECT_EQ (root.getAttributeValue (1), juce::String ("742.00"));
    // The child's "value" is rounded too, so the rewrite reaches descendants, not just the element
    // passed in.
    EXPECT_EQ (child->getAttributeName (1), juce::String ("value"));
    EXPECT_EQ (child->getAttributeValue (1), juce::String ("0.71"));

    roundNumericAttributes (nullptr); // ignored
}

TEST (XmlWriter, TreeBecomesExactDocument)
{
    juce::ValueTree tree ("OutputGain");
    // One value is a double and the other a float. Both must come out with two decimals: 0.0 as
    // "0.00" and -3.25f as "-3.25".
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "Bypass" }, { "value", 0.0 } }), nullptr);
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "gain" }, { "value", -3.25f } }), nullptr);

    // The expected document has a UTF-8 declaration, CRLF line endings, a blank line after the
    // declaration, a two-space indent and no space before "/>".
    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "\r\n"
                                  "<OutputGain>\r\n"
                                  "  <PARAM id=\"Bypass\" value=\"0.00\"/>\r\n"
                                  "  <PARAM id=\"gain\" value=\"-3.25\"/>\r\n"
                                  "</OutputGain>\r\n";

    EXPECT_EQ (valueTreeToXmlString (tree), expected);
    // An invalid, default-constructed ValueTree gives an empty string, not a document.
    EXPECT_EQ (valueTreeToXmlString (juce::ValueTree()), juce::String());
}

TEST (XmlWriter, CopyStringToMemoryBlockHasNoTerminator)
{
    // The block starts with 8 bytes, so the checks below show that the old content is replaced and
    // the size shrinks.
    juce::MemoryBlock block ("previous", 8);
    // "é" is two UTF-8 bytes, plus CR and LF, so the block must hold exactly 4 bytes with no zero
    // terminator; its last byte is LF.
    copyStringToMemoryBlock (juce::String::fromUTF8 ("\xc3\xa9\r\n"), block);
    ASSERT_EQ (block.getSize(), 4u);
    EXPECT_EQ ((unsigned char) block[0], 0xc3);
    EXPECT_EQ ((unsigned char) block[3], 0x0a);

    // An empty string leaves the block empty.
    copyStringToMemoryBlock ({}, block);
    EXPECT_EQ (block.getSize(), 0u);
}
