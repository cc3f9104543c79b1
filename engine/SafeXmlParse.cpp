#include "SafeXmlParse.h"

#include <cstring>

namespace Orvane
{
namespace
{
    /** Walks the text the way the framework's parser does, as far as the end
        of the root element (the parser reads nothing after it), and stops at
        the first thing it cannot follow exactly. Whatever it accepts, the
        parser reads with the same element boundaries, so the depth counted
        here is the depth the parser will recurse to. The text is valid UTF-8,
        so no byte below 0x80 is ever part of a multi-byte character. */
    class DocumentScanner
    {
    public:
        explicit DocumentScanner (const char* text) : p (text) {}

        bool rootIsWithinLimits()
        {
            // Before the root: white space, comments and processing
            // instructions (the XML declaration among them). A DOCTYPE would
            // bring entity definitions, which the parser expands without
            // bound; none of this system's documents has one.
            if (! skipSpaceAndComments (true))
                return false;

            if (! startsElement())
                return false;

            int depth = 0;

            for (;;)
            {
                // p is at the '<' of an element's start tag.
                if (++depth > maxXmlDocumentDepth)
                    return false;

                ++p;

                while (isNameChar (*p))
                    ++p;

                bool isEmptyElement = false;

                if (! skipAttributes (isEmptyElement))
                    return false;

                if (isEmptyElement && --depth == 0)
                    return true;

                if (! skipContentToNextChild (depth))
                    return false;

                if (depth == 0)
                    return true;
            }
        }

    private:
        static bool isSpace (char c) noexcept
        {
            return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
        }

        // The ASCII characters the parser takes for names; other characters
        // in a name make the text unreadable here.
        static bool isNameChar (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        }

        static bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

        static int hexValue (char c) noexcept
        {
            if (isDigit (c))
                return c - '0';

            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;

            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;

            return -1;
        }

        bool startsWith (const char* prefix) const noexcept
        {
            // Stops at the first difference, so never reads past the text's end.
            for (int i = 0; prefix[i] != 0; ++i)
                if (p[i] != prefix[i])
                    return false;

            return true;
        }

        bool startsElement() const noexcept { return p[0] == '<' && isNameChar (p[1]); }

        bool skipPast (const char* terminator) noexcept
        {
            const char* found = std::strstr (p, terminator);

            if (found == nullptr)
                return false;

            p = found + std::strlen (terminator);
            return true;
        }

        // White space, comments and (before the root only) processing
        // instructions, as the parser skips them between tokens. Inside the
        // root the parser can loop forever on a processing instruction.
        bool skipSpaceAndComments (bool instructionsAllowed) noexcept
        {
            for (;;)
            {
                while (isSpace (*p))
                    ++p;

                if (startsWith ("<!--"))
                {
                    p += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    if (! instructionsAllowed)
                        return false;

                    p += 2;

                    if (! skipPast ("?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        // From '&' to just past the ';' that ends the reference. The parser
        // searches for that ';' without regard to quotes or tags, and counts
        // digits in its own way, so only the plain forms are followed.
        bool skipEntity() noexcept
        {
            ++p;

            if (*p == '#')
            {
                ++p;
                long long code = 0;
                int digits = 0;

                if (*p == 'x' || *p == 'X')
                {
                    ++p;

                    for (; hexValue (*p) >= 0 && digits <= 8; ++p, ++digits)
                        code = code * 16 + hexValue (*p);

                    if (digits == 0 || digits > 8)
                        return false;
                }
                else
                {
                    for (; isDigit (*p) && digits <= 12; ++p, ++digits)
                        code = code * 10 + (*p - '0');

                    if (digits == 0 || digits > 12)
                        return false;
                }

                if (code > 0x10ffff)
                    return false;
            }
            else
            {
                const char* start = p;

                while (isNameChar (*p))
                    ++p;

                if (p == start)
                    return false;
            }

            if (*p != ';')
                return false;

            ++p;
            return true;
        }

        bool skipQuoted() noexcept
        {
            const char quote = *p++;

            for (;;)
            {
                const char c = *p;

                if (c == 0)
                    return false;

                if (c == quote)
                {
                    ++p;
                    return true;
                }

                if (c == '&')
                {
                    if (! skipEntity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
        }

        // From after the tag name to just past "/>" (isEmptyElement) or ">".
        bool skipAttributes (bool& isEmptyElement) noexcept
        {
            for (;;)
            {
                if (! skipSpaceAndComments (false))
                    return false;

                if (p[0] == '/' && p[1] == '>')
                {
                    p += 2;
                    isEmptyElement = true;
                    return true;
                }

                if (*p == '>')
                {
                    ++p;
                    return true;
                }

                if (! isNameChar (*p))
                    return false;

                while (isNameChar (*p))
                    ++p;

                if (! skipSpaceAndComments (false) || *p != '=')
                    return false;

                ++p;

                if (! skipSpaceAndComments (false) || (*p != '"' && *p != '\''))
                    return false;

                if (! skipQuoted())
                    return false;
            }
        }

        // Through text, comments, character data and end tags (each of which
        // lowers the depth) up to the '<' of the next start tag, or until the
        // root has ended (depth 0).
        bool skipContentToNextChild (int& depth) noexcept
        {
            for (;;)
            {
                const char c = *p;

                if (c == 0)
                    return false;

                if (c == '&')
                {
                    if (! skipEntity())
                        return false;

                    continue;
                }

                if (c != '<')
                {
                    ++p;
                    continue;
                }

                if (startsWith ("<!--"))
                {
                    p += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    p += 9;

                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (p[1] == '/')
                {
                    if (! skipPast (">"))
                        return false;

                    if (--depth == 0)
                        return true;
                }
                else
                {
                    return startsElement();
                }
            }
        }

        const char* p;
    };
} // namespace

bool isXmlWithinLimits (const juce::String& text)
{
    const auto numBytes = text.getNumBytesAsUTF8();

    if (numBytes == 0 || numBytes > (size_t) maxXmlDocumentBytes)
        return false;

    const char* raw = text.toRawUTF8();

    // The parser steps over malformed sequences by their lead byte, which
    // could hide a quote or a '<' from the scan.
    if (! juce::CharPointer_UTF8::isValidString (raw, (int) numBytes))
        return false;

    return DocumentScanner (raw).rootIsWithinLimits();
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text)
{
    if (! isXmlWithinLimits (text))
        return {};

    return juce::parseXML (text);
}
} // namespace Orvane
