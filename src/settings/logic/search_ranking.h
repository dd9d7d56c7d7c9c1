#pragma once

// How a query ranks the switcher's items. The query is trimmed and lower-cased (q); an item
// matches when its lower-cased title contains q. Matches are ordered by the match class, then
// the kind's rank, then the stored title's length in UTF-16 code units; items equal in all
// three keep their index order. At most eight are shown.

#include "settings/logic/search_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace tav::settings {

inline constexpr int kMaxSearchResults = 8;

// The query as it is compared: trimmed, lower-cased.
QString normalisedQuery(const QString &query);

// 0 when the lower-cased title starts with q; 1 when one of its pieces, split at each run of
// white space, does; 2 otherwise.
int matchClass(const QString &title, const QString &lowerQuery);

// Negative, zero or positive by the three keys above.
int compareSearchItems(const SearchItem &a, const SearchItem &b, const QString &lowerQuery);

// The ranking spelled out over a list (the switcher itself uses SearchIndex::rank, which gives
// the same list).
QList<SearchItem> rankSearchResults(const QList<SearchItem> &items, const QString &query);

// The part of the title to show bold: the first occurrence of the trimmed query, found
// case-insensitively in the stored title itself (so offsets always fall on the title as shown);
// none when the query is empty or not found that way.
struct TitleHighlight
{
    qsizetype start = 0;
    qsizetype length = 0;

    friend bool operator==(const TitleHighlight &, const TitleHighlight &) = default;
};
std::optional<TitleHighlight> titleHighlight(const QString &title, const QString &query);

} // namespace tav::settings
