#pragma once

#include "base/json.h"
#include "brainstorm/exchange/exchange_limits.h"

#include <functional>
#include <string>
#include <string_view>

namespace tav::brainstorm::exchange {

// Walks JSON text once without building anything; throws FormatError for text that is no JSON
// or that passes a limit (naming the limit). Linear in the text, whatever its nesting.
void checkJsonLimits(std::string_view text, const JsonLimits &limits = kBrainstormJsonLimits);

// The same limits over a document already built (what its compact or pretty text would meet
// when read back): throws FormatError with the same texts.
void checkDocumentLimits(const Json &document, const JsonLimits &limits = kBrainstormJsonLimits);

// A look at each text value that sits directly in an object which is a member of the top-level
// object, as soon as the text is read: (that member's key, the text). May throw to refuse the
// whole text before anything after it is read.
using MemberTextCheck = std::function<void(const std::string &member, const std::string &text)>;

// Parses JSON text in one pass, checking the limits as it goes: every value is counted before
// it is added, so nothing past a limit is ever built, and the walk is linear in the text
// whatever its nesting. Throws FormatError as checkJsonLimits does (and whatever `check`
// throws).
Json parseJsonWithLimits(std::string_view text, const JsonLimits &limits = kBrainstormJsonLimits,
    const MemberTextCheck &check = {});

// At most kQuotedValueChars characters of a text from a file, for an error message (cut at a
// character boundary, "…" added when cut).
std::string quoteText(std::string_view text);

} // namespace tav::brainstorm::exchange
