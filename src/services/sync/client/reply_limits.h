#pragma once

// What the application accepts in a JSON text from the sync server. Every reply is walked once
// by a SAX reader that counts against these limits before a document is built, so that no
// reply can nest deeper than the parser's recursion allows, make an object whose key look-ups
// grow with the square of its size, or build a document far larger than its text.

#include "base/json.h"

#include <cstddef>
#include <string_view>

namespace tav::sync {

struct JsonLimits
{
    int maxDepth = 64; // nested arrays and objects
    size_t maxKeysPerObject = 1'000; // a record has about 25
    size_t maxArrayElements = 2'000'000; // the records of one collection in one reply
    size_t maxValues = 50'000'000; // every value of the text, keys included
    size_t maxStringBytes = 64u << 20; // one string or key, in UTF-8
};

inline constexpr JsonLimits kReplyLimits {};

// Walks the text without building anything; throws FormatError for text that is no JSON or
// that exceeds a limit (naming the limit).
void checkJsonLimits(std::string_view text, const JsonLimits &limits = kReplyLimits);
// The document of the text, checked against the limits in the same walk that reads it (the
// document stops growing at the first limit passed); throws as checkJsonLimits does.
Json parseJsonWithinLimits(std::string_view text, const JsonLimits &limits = kReplyLimits);

} // namespace tav::sync
