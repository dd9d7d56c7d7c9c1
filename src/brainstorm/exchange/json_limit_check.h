#pragma once

#include "brainstorm/exchange/exchange_limits.h"

#include <string_view>

namespace tav::brainstorm::exchange {

// Walks JSON text once without building anything; throws FormatError for text that is no JSON
// or that passes a limit (naming the limit). Linear in the text, whatever its nesting.
void checkJsonLimits(std::string_view text, const JsonLimits &limits = kBrainstormJsonLimits);

// At most kQuotedValueChars characters of a text from a file, for an error message (cut at a
// character boundary, "…" added when cut).
std::string quoteText(std::string_view text);

} // namespace tav::brainstorm::exchange
