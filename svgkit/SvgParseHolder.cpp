/*
 * Owns one render-options handle and one document handle and frees both through the renderer's
 * destroy functions. Moves take the source's pointers and set them to null. parse always releases
 * what was held before it makes new options.
 */
#include "SvgParseHolder.h"

#include <utility>

namespace Nemi
{
SvgParseHolder::SvgParseHolder (SvgParseHolder&& other) noexcept
    : options (std::exchange (other.options, nullptr)),
      document (std::exchange (other.document, nullptr))
{
}

SvgParseHolder& SvgParseHolder::operator= (SvgParseHolder&& other) noexcept
{
    // A self-move would otherwise release the handles and then take back the pointers it had just
    // set to null.
    if (this != &other)
    {
        release();
        options = std::exchange (other.options, nullptr);
        document = std::exchange (other.document, nullptr);
    }

    return *this;
}

SvgParseHolder::~SvgParseHolder()
{
    release();
}

bool SvgParseHolder::parse (const void* data, int numBytes)
{
    release();
    options = createRenderOptions();

    // The options already exist here, so an empty or failed parse still holds them until the next
    // parse or destruction.
    if (numBytes <= 0)
        return false;

    const auto result = parseSvgDocument (data, (std::size_t) numBytes, options, &document);

    if (result != 0 && document != nullptr)
    {
        // A failure never hands out a document; keep it that way for any
        // renderer that might.
        destroySvgDocument (document);
        document = nullptr;
    }

    return document != nullptr;
}

void SvgParseHolder::release() noexcept
{
    if (options != nullptr)
        destroyRenderOptions (std::exchange (options, nullptr));

    if (document != nullptr)
        destroySvgDocument (std::exchange (document, nullptr));
}
} // namespace Nemi
