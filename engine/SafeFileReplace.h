#pragma once

#include <juce_core/juce_core.h>

namespace Orvane
{
/** Replaces the file's content with the text's UTF-8 bytes, as a whole or not
    at all: the bytes go to a hidden temporary file beside the target, which
    is flushed to disk and checked byte for byte before it is moved over the
    target. On any failure (full disk, size limit, unwritable folder) the old
    file stays as it was and false is returned.

    The framework's own replaceWithText ignores a failed write and would then
    move a short or empty file over a good one. Any thread. */
bool replaceFileWithTextSafely (const juce::File& target, const juce::String& text);
} // namespace Orvane
