#include <gtest/gtest.h>

#include "engine/SafeXmlParse.h"

#include <future>

using Orvane::parseXmlSafely;

namespace
{
/** Parses on another thread so that a parser hang fails the test instead of
    stalling the suite. */
std::unique_ptr<juce::XmlElement> parseWithin (const juce::String& text, bool& finished)
{
    auto result = std::async (std::launch::async, [text] { return parseXmlSafely (text); });
    finished = result.wait_for (std::chrono::seconds (5)) == std::future_status::ready;

    if (! finished)
        std::abort(); // the detached parse would keep spinning

    return result.get();
}
} // namespace

TEST (SafeXmlParse, ProcessingInstructionsInsideElementsAreRefusedNotHung)
{
    // Each of these loops forever in the framework's parser.
    for (const char* text : { "<a><?" "?>1", "<a> <?p?> x</a>", "<a><b/><?p?>x</a>", "<\na><oJ<a><?\na><oJ<a><?>\na><oJ>\na><oJ1" })
    {
        bool finished = false;
        EXPECT_EQ (parseWithin (text, finished), nullptr) << text;
        EXPECT_TRUE (finished);
    }
}

TEST (SafeXmlParse, OrdinaryDocumentsParseAsBefore)
{
    struct Case
    {
        const char* text;
        const char* rootTag;
    };

    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Orvane_EQProcessor Version=\"1.0.3\"/>\r\n", "Orvane_EQProcessor" },
        { "<?xml version=\"1.0\"?><?other?><a/>", "a" },
        { "<!-- note --><a><!-- inside -->x</a>", "a" },
        { "<NodeState_5-bandEQ>\n  <PARAM id=\"Bypass\" value=\"0.00\" />\n</NodeState_5-bandEQ>", "NodeState_5-bandEQ" },
    };

    for (const auto& c : cases)
    {
        auto xml = parseXmlSafely (c.text);
        ASSERT_NE (xml, nullptr) << c.text;
        EXPECT_TRUE (xml->hasTagName (c.rootTag)) << c.text;
    }

    EXPECT_EQ (parseXmlSafely ("not xml"), nullptr);
    EXPECT_EQ (parseXmlSafely (""), nullptr);
}
