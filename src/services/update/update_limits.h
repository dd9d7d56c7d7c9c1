#pragma once

// What the updater accepts from the vendor: the limits of a version reply's JSON, checked
// before a document is built, and of a package.

#include "services/sync/client/reply_limits.h"

#include <QtGlobal>

namespace tav::update {

// A version reply is a handful of short members; a longer body is not even read.
inline constexpr sync::JsonLimits kVersionReplyLimits {16, 100, 1'000, 10'000, size_t {64} * 1024};
inline constexpr qint64 kMaxVersionReplyBytes = qint64 {64} * 1024;

// The largest package the updater fetches, and the most its contents may unpack to.
inline constexpr qint64 kMaxPackageBytes = 200LL * 1024 * 1024;
inline constexpr qint64 kMaxUnpackedBytes = 1024LL * 1024 * 1024;

} // namespace tav::update
