#pragma once

// What an import accepts of a file it is handed. A file is untrusted: these limits are checked
// before anything is built from it, and a zip file that passes one of them is refused whole.

#include <cstddef>
#include <cstdint>

namespace tav::brainstorm::exchange {

// The zip file itself.
inline constexpr int64_t kMaxArchiveBytes = 512LL << 20;
inline constexpr int64_t kMaxArchiveEntries = 10'000;
inline constexpr int kMaxFolderDepth = 32;
// Inflated bytes, counted as they come (a declared size may lie).
inline constexpr int64_t kMaxEntryBytes = 256LL << 20;
inline constexpr int64_t kMaxInflatedBytes = 512LL << 20;
// Past this many inflated bytes an entry may grow to at most kMaxRatio times its compressed size.
inline constexpr int64_t kRatioFloorBytes = 1LL << 20;
inline constexpr int64_t kMaxRatio = 200;

// A plain brainstorm file.
inline constexpr int64_t kMaxJsonFileBytes = 256LL << 20;

// The JSON of a brainstorm file, checked by a SAX walk before a document is built.
struct JsonLimits
{
    int maxDepth = 64;
    size_t maxKeysPerObject = 1'000;
    size_t maxArrayElements = 1'000'000;
    size_t maxValues = 20'000'000;
    size_t maxStringBytes = 16u << 20; // a 10 MiB image in base64 fits
};
inline constexpr JsonLimits kBrainstormJsonLimits {};

// Error texts quote at most this many characters of a value from the file.
inline constexpr int kQuotedValueChars = 80;

} // namespace tav::brainstorm::exchange
