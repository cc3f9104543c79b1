/*
 * Tests parseXmlSafely and isXmlWithinLimits. Inputs that make the framework's parser loop must
 * come back as null within a time bound. Ordinary documents must still yield their root element.
 * Documents past maxXmlDocumentBytes or maxXmlDocumentDepth must be refused. Small helpers build
 * documents of an exact depth or an exact byte size, and measure the element depth of a parsed
 * tree. A randomized test checks that every document the limit check accepts parses, through
 * juce::parseXML, to no more than the depth limit.
 */
#include <gtest/gtest.h>

#include "engine/SafeXmlParse.h"

#include <algorithm>
#include <future>
#include <iterator>
#include <string>

using Orvane::parseXmlSafely;

namespace
{
/** Parses on another thread so that a parser hang fails the test instead of
    stalling the suite. */
std::unique_ptr<juce::XmlElement> parseWithin (const juce::String& text, bool& finished)
{
    // The lambda captures text by value, so the worker thread owns its own copy.
    // std::launch::async forces a real thread: a deferred task would never start, and wait_for
    // would report deferred instead of ready.
    auto result = std::async (std::launch::async, [text] { return parseXmlSafely (text); });
    // finished is true only when the result is ready within five seconds.
    finished = result.wait_for (std::chrono::seconds (5)) == std::future_status::ready;

    // A future from std::async joins its thread when destroyed, so leaving this scope with the
    // parse still running would block here as well; aborting ends the whole run instead.
    if (! finished)
        std::abort(); // the detached parse would keep spinning

    // get hands back the parsed tree, or rethrows whatever the parse threw.
    return result.get();
}
} // namespace

TEST (SafeXmlParse, ProcessingInstructionsInsideElementsAreRefusedNotHung)
{
    // Each of these loops forever in the framework's parser.
    for (const char* text : { "<a><?" "?>1", "<a> <?p?> x</a>", "<a><b/><?p?>x</a>", "<\na><oJ<a><?\na><oJ<a><?>\na><oJ>\na><oJ1" })
    {
        bool finished = false;
        // The input text is streamed into the failure message, so a failing case names itself.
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

    // These cover a declaration followed by CRLF lines, a second processing instruction before the
    // root, comments outside and inside the root, and a tag name holding digits and a hyphen.
    // Processing instructions before the root are accepted here, while those inside an element are
    // refused in the test above.
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Orvane_EQProcessor Version=\"1.0.3\"/>\r\n", "Orvane_EQProcessor" },
        { "<?xml version=\"1.0\"?><?other?><a/>", "a" },
        { "<!-- note --><a><!-- inside -->x</a>", "a" },
        { "<NodeState_5-bandEQ>\n  <PARAM id=\"Bypass\" value=\"0.00\" />\n</NodeState_5-bandEQ>", "NodeState_5-bandEQ" },
    };

    for (const auto& c : cases)
    {
        auto xml = parseXmlSafely (c.text);
        // ASSERT_NE stops this test at the first null, so the hasTagName call below never
        // dereferences a null pointer.
        ASSERT_NE (xml, nullptr) << c.text;
        EXPECT_TRUE (xml->hasTagName (c.rootTag)) << c.text;
    }

    // Text that is not XML and the empty string both give null, not an element.
    EXPECT_EQ (parseXmlSafely ("not xml"), nullptr);
    EXPECT_EQ (parseXmlSafely (""), nullptr);
}

namespace
{
// Builds levels copies of "<e>", then inside, then as many "</e>". For example, nested (2, "x") is
// "<e><e>x</e></e>", element depth 2, and levels 0 gives just inside.
std::string nested (int levels, const std::string& inside = {})
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<e>";
    text += inside;
    for (int i = 0; i < levels; ++i)
        text += "</e>";
    return text;
}

/** A document of exactly the given size: a small root padded by a comment. */
std::string paddedTo (size_t size)
{
    const std::string head = "<a><!--", tail = "--></a>";
    // head and tail are 7 characters each, so callers pass a size of at least 14. For example,
    // paddedTo (20) holds 6 'x' characters between them.
    return head + std::string (size - head.size() - tail.size(), 'x') + tail;
}

/** Element depth of a parsed tree (text nodes do not count). */
int depthOf (const juce::XmlElement& element)
{
    // A leaf element returns 1 and text children are skipped, so "<a><b/>x</a>" has depth 2.
    int deepest = 0;
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepest = std::max (deepest, depthOf (*child));
    return deepest + 1;
}
} // namespace

TEST (SafeXmlParse, DocumentsBeyondTheLimitsAreRefusedAndThoseWithinAreRead)
{
    using Orvane::isXmlWithinLimits;
    using Orvane::maxXmlDocumentBytes;
    using Orvane::maxXmlDocumentDepth;

    struct Case
    {
        const char* name;
        std::string text;
        bool accepted;
    };

    // Each limit is probed at its exact boundary and one step past it. "deep but empty elements"
    // puts self-closing children at the last allowed level. Markup inside comments, CDATA and
    // attribute values must not count toward depth, and content after the root element is accepted
    // whatever it holds.
    const Case cases[] = {
        { "deepest allowed", nested (maxXmlDocumentDepth), true },
        { "one level deeper", nested (maxXmlDocumentDepth + 1), false },
        { "30000 levels", nested (30000), false },
        { "deep but empty elements", nested (maxXmlDocumentDepth - 1, "<x/><x/><x a='1'/>"), true },
        { "largest allowed", paddedTo ((size_t) maxXmlDocumentBytes), true },
        { "one byte larger", paddedTo ((size_t) maxXmlDocumentBytes + 1), false },
        { "2 MB", paddedTo (2u << 20), false },
        { "nesting inside comments, character data and values does not count",
          "<a><!--" + nested (100) + "--><![CDATA[" + nested (100) + "]]><b c=\"" + nested (100) + "\" d='<<<'/></a>", true },
        { "after the root is never read", "<a/>" + nested (100) + "<!-- x --><?pi?></b>", true },
        { "declaration, comments and instructions first", "<?xml version=\"1.0\"?>\n<!-- c --><?p x?>\n<a>\n  <b/>\n</a>\n", true },
        { "entities", "<a b=\"&amp;&lt;&#60;&#x3C;&quot;&apos;&gt;\">&amp;x&#10;</a>", true },
        { "DOCTYPE with an entity that expands itself", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", false },
        { "entity the parser reads past the quote", "<a b=\"&x\"><c/>;\"></a>", false },
        { "character reference beyond Unicode", "<a>&#99999999;</a>", false },
        { "entity made of a tag", "<a>&<b><b>;</a>", false },
        { "processing instruction inside the root", "<a><?p?>x</a>", false },
        { "name the parser reads differently", "<a\xc3\xa9=\"<b><b>\"></a>", false },
        { "cut short in the end tag", "<a><b/></a", false },
        { "cut short in a value", "<a b=\"1", false },
        { "no root", "  <!-- only a comment -->", false },
        { "invalid UTF-8", "<a b=\"\xc3\"><b/></a>", false },
    };

    for (const auto& c : cases)
    {
        // The cases are std::string byte sequences and may be invalid UTF-8, so the string is
        // built from an explicit byte count.
        const auto text = juce::String::fromUTF8 (c.text.data(), (int) c.text.size());
        EXPECT_EQ (isXmlWithinLimits (text), c.accepted) << c.name;

        // Every case, accepted or refused, must parse in under one second on the high-resolution
        // millisecond counter.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto xml = parseXmlSafely (text);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << c.name;

        // A refused document must parse to null. An accepted one may still fail to parse, so depth
        // is checked only when a tree comes back.
        if (! c.accepted)
            EXPECT_EQ (xml, nullptr) << c.name;
        else if (xml != nullptr)
            EXPECT_LE (depthOf (*xml), maxXmlDocumentDepth) << c.name;
    }
}

TEST (SafeXmlParse, WhateverIsAcceptedParsesNoDeeperThanTheLimit)
{
    // Documents made of pieces that the parser and a careless scan could
    // read differently; for every one accepted, the framework's own parse
    // (an independent reading) must stay within the depth limit.
    const char* const pieces[] = { "<e>", "<e>", "<e>", "<e>", "<e>", "<e>", "<e>", "<e>", "</e>", "<e/>", "<!--", "-->", "<![CDATA[", "]]>", "\"", "'",
                                   " f=\"", " f='", "&amp;", "&#60;", "&x;", "&", ";", "<?p?>", ">", "/>", "<", " ", "t", "</" };
    // The fixed seed makes the 20000 documents the same on every run, so a failure reproduces.
    juce::Random random (2024);
    int accepted = 0;

    for (int i = 0; i < 20000; ++i)
    {
        std::string text = "<r>";
        // nextInt (180) returns 0 to 179, so each document gets 20 to 199 pieces. "<e>" makes up
        // eight of the table's entries, which weights the draws toward opening tags.
        const int count = 20 + random.nextInt (180);

        for (int k = 0; k < count; ++k)
            text += pieces[random.nextInt ((int) std::size (pieces))];

        // Enough end tags to close whatever is open.
        for (int k = 0; k < 250; ++k)
            text += "</e>";

        const juce::String document (text);

        // Documents the check refuses are skipped; only accepted ones are parsed.
        if (! Orvane::isXmlWithinLimits (document))
            continue;

        ++accepted;

        // The depth is measured on juce::parseXML's tree, not on parseXmlSafely's, so the check
        // does not depend on the code under test.
        if (auto xml = juce::parseXML (document))
            ASSERT_LE (depthOf (*xml), Orvane::maxXmlDocumentDepth) << text;
    }

    // At least 100 of the random documents must be accepted.
    EXPECT_GT (accepted, 100); // the table above is not only refusals
}
