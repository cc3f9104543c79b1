#pragma once

#include "SvgRenderer.h"

namespace Nemi
{
/** Owns the render options and the parsed document of one SVG text and
    releases them (options first) when it goes. Moving leaves the source
    empty, so the handles are released exactly once. Message thread. */
struct SvgParseHolder
{
    SvgParseHolder() = default;
    SvgParseHolder (SvgParseHolder&& other) noexcept;
    SvgParseHolder& operator= (SvgParseHolder&& other) noexcept;
    ~SvgParseHolder();

    SvgParseHolder (const SvgParseHolder&) = delete;
    SvgParseHolder& operator= (const SvgParseHolder&) = delete;

    /** Makes fresh options and parses numBytes bytes of SVG text with them.
        Returns true when a document came back; otherwise document stays null
        and the options are kept until the holder goes. */
    bool parse (const void* data, int numBytes);

    SvgRenderOptions* options = nullptr;
    SvgDocument* document = nullptr;

private:
    void release() noexcept;
};
} // namespace Nemi
