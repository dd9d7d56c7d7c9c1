/*
 * Walks the text once from the front, skipping ASCII by the word and judging longer sequences by
 * lead byte, second-byte range and remaining continuation bytes. checkUtf8 turns the offset found
 * into a FormatError; printNotice stands apart and writes to stdout.
 */
#include "store/utf8.h"

#include "store/zell_error.h"

#include <cstdio>

namespace tav::store::detail {

size_t findInvalidUtf8(std::string_view text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // ASCII runs are by far the most common; step over them eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            __builtin_memcpy(&word, s + i, 8);
            // Bytes from 0x80 up have their top bit set, so one mask tests eight at once, whatever
            // the byte order.
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned lo = 0x80, hi = 0xBF; // allowed range of the second byte
        // 0xC0 and 0xC1 could only begin overlong forms of ASCII; they end in the last branch,
        // with stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0; // overlong
            else if (c == 0xED)
                hi = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90; // overlong
            else if (c == 0xF4)
                hi = 0x8F; // above U+10FFFF
        } else {
            return i;
        }
        // Must precede the reads below: E2 82 at the end of the text needs three bytes, so the
        // offset of E2 is returned.
        if (i + len > n)
            return i;
        if (s[i + 1] < lo || s[i + 1] > hi)
            return i;
        for (size_t k = 2; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return i;
        }
        i += len;
    }
    return std::string_view::npos;
}

void checkUtf8(std::string_view text)
{
    size_t at = findInvalidUtf8(text);
    if (at != std::string_view::npos)
        throw FormatError("Malformed UTF-8 at byte " + std::to_string(at) + ".");
}

void printNotice(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace tav::store::detail
