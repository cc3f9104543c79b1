/*
 * Checks that GainProcessor::replaceNodeState applies a stored document to the node's parameter
 * state only when the whole document is read. The test builds a fresh node per case and applies
 * text with a byte count. A document JUCE's parser accepts must set gain to -7.5 dB, whatever
 * trailing text from the list follows its root. Cut-short, deeply nested or very large input must
 * return false and leave gain at 0.
 */
#include <gtest/gtest.h>

#include "engine/GainProcessor.h"

#include <string>

using Orvane::GainProcessor;

namespace
{
const std::string wholeDocument = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<OutputGain>\r\n"
                                  "  <PARAM id=\"Bypass\" value=\"0.00\"/>\r\n  <PARAM id=\"gain\" value=\"-7.50\"/>\r\n</OutputGain>\r\n";

// getValue is normalised to 0..1, and convertFrom0to1 maps it back onto the parameter's own range
// in dB.
float gainOf (GainProcessor& node)
{
    auto* gain = node.apvts.getParameter ("gain");
    return gain->convertFrom0to1 (gain->getValue());
}

bool apply (GainProcessor& node, const std::string& text)
{
    return GainProcessor::replaceNodeState (node.apvts, text.data(), (int) text.size());
}
} // namespace

TEST (NodeProcessorState, AnyDocumentThatParsesIsAppliedWhateverFollowsItsRoot)
{
    const char* const followers[] = { "", "<!-- saved by hand -->\r\n", "<?pi after?>", "trailing text", "<Other/>", "</OutputGain>", "<unclosed" };

    for (const char* follower : followers)
    {
        GainProcessor node (-12.0f, 12.0f);
        const auto text = wholeDocument + follower;
        ASSERT_NE (juce::parseXML (juce::String (text)), nullptr) << follower; // it parses

        EXPECT_TRUE (apply (node, text)) << follower;
        EXPECT_FLOAT_EQ (gainOf (node), -7.5f) << follower;
    }
}

TEST (NodeProcessorState, DocumentsCutShortOrBeyondTheLimitsChangeNothing)
{
    // 30000 unclosed <e> elements nest far below the root, after a gain value has already
    // appeared, so a loader that applied part of the document would change gain.
    std::string deep = "<OutputGain><PARAM id=\"gain\" value=\"-7.50\"/>";
    for (int i = 0; i < 30000; ++i)
        deep += "<e>";

    // 2u << 20 dots make a comment of about two million characters, so the document is well formed
    // but very large.
    const std::string large = "<OutputGain><PARAM id=\"gain\" value=\"-7.50\"/><!--" + std::string (2u << 20, '.') + "--></OutputGain>";

    const std::string texts[] = {
        wholeDocument.substr (0, wholeDocument.size() - 4), // inside the end tag
        wholeDocument.substr (0, wholeDocument.find ("</OutputGain>")),
        wholeDocument.substr (0, wholeDocument.find ("-7.50")),
        deep,
        large,
    };

    for (const auto& text : texts)
    {
        GainProcessor node (-12.0f, 12.0f);
        EXPECT_FALSE (apply (node, text)) << text.substr (0, 200);
        EXPECT_FLOAT_EQ (gainOf (node), 0.0f) << text.substr (0, 200);
    }
}
