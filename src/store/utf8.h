#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tav::store::detail {

// Offset of the first byte that breaks strict UTF-8 (overlong forms, surrogates, code points
// above U+10FFFF, cut sequences), or npos when the text is well-formed.
size_t findInvalidUtf8(std::string_view text);

// Throws FormatError when the text is not well-formed UTF-8.
void checkUtf8(std::string_view text);

// One line on standard output, flushed at once: the engine's notices.
void printNotice(std::string_view line);

} // namespace tav::store::detail
