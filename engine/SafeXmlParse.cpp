#include "SafeXmlParse.h"

namespace Orvane
{
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text)
{
    // The root element starts at the first '<' that opens neither a
    // processing instruction nor a comment or declaration.
    int rootStart = -1;

    for (int i = text.indexOfChar ('<'); i >= 0; i = text.indexOfChar (i + 1, '<'))
    {
        const auto next = text[i + 1];

        if (next != '?' && next != '!')
        {
            rootStart = i;
            break;
        }
    }

    if (rootStart >= 0 && text.indexOf (rootStart, "<?") >= 0)
        return {};

    return juce::parseXML (text);
}
} // namespace Orvane
