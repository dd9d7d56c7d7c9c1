#pragma once

#include "model/records/enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace tav::settings {

inline constexpr int kMaxStoredRecents = 20;
inline constexpr int kMaxShownRecents = 5;

// A board or brainstorm opened lately.
struct RecentItem
{
    QString id {};
    model::HitKind kind = model::HitKind::board;

    friend bool operator==(const RecentItem &, const RecentItem &) = default;
};

// The list kept under "search.recent": a JSON array of objects, newest first, each with "kind"
// ("board" or "brainstorm") and "id" in this order. Read all or nothing: text that is not JSON,
// not an array, or holds an element that is no object or has no text "id" gives none. A kind
// other than "board" reads as a brainstorm.
std::optional<QList<RecentItem>> parseRecents(const QString &text);
QString recentsText(const QList<RecentItem> &items);

// The list after opening the item: the item first, then the others without it, at most 20.
// None when nothing changes: the kind is neither board nor brainstorm, or the item is already
// first.
std::optional<QList<RecentItem>> withRecent(
    const QList<RecentItem> &items, model::HitKind kind, const QString &id);

} // namespace tav::settings
