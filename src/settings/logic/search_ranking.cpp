/*
 * Filters, orders and cuts a list of items for a query, and finds the part of a title to
 * highlight. Filtering and ordering work on lower-cased text, while the highlight is searched in
 * the stored title.
 */
#include "settings/logic/search_ranking.h"

#include <algorithm>

namespace tav::settings {

QString normalisedQuery(const QString &query)
{
    return query.trimmed().toLower();
}

// For "map", the title "Map" gives 0, "Road Map" 1 and "Bitmap" 2. Pieces hold no white space, so
// "road map" in "My Road Map" gives 2.
int matchClass(const QString &title, const QString &lowerQuery)
{
    const QString lower = title.toLower();
    if (lower.startsWith(lowerQuery))
        return 0;
    // The pieces between runs of white space.
    qsizetype i = 0;
    const qsizetype n = lower.size();
    while (i < n) {
        while (i < n && lower.at(i).isSpace())
            ++i;
        qsizetype end = i;
        while (end < n && !lower.at(end).isSpace())
            ++end;
        if (QStringView(lower).mid(i, end - i).startsWith(lowerQuery))
            return 1;
        i = end;
    }
    return 2;
}

int compareSearchItems(const SearchItem &a, const SearchItem &b, const QString &lowerQuery)
{
    const int byClass = matchClass(a.title, lowerQuery) - matchClass(b.title, lowerQuery);
    if (byClass != 0)
        return byClass;
    const int byKind = kindRank(a.kind) - kindRank(b.kind);
    if (byKind != 0)
        return byKind;
    return static_cast<int>(a.title.size() - b.title.size());
}

QList<SearchItem> rankSearchResults(const QList<SearchItem> &items, const QString &query)
{
    const QString q = normalisedQuery(query);
    if (q.isEmpty())
        return {};
    QList<SearchItem> matches;
    for (const SearchItem &item : items)
        if (item.title.toLower().contains(q))
            matches.append(item);
    // The sort must be stable to keep index order among equal items, and must precede the cut so
    // that the best matches survive.
    std::stable_sort(matches.begin(), matches.end(),
        [&q](const SearchItem &a, const SearchItem &b) { return compareSearchItems(a, b, q) < 0; });
    if (matches.size() > kMaxSearchResults)
        matches.resize(kMaxSearchResults);
    return matches;
}

std::optional<TitleHighlight> titleHighlight(const QString &title, const QString &query)
{
    const QString q = query.trimmed();
    if (q.isEmpty())
        return std::nullopt;
    const qsizetype at = title.indexOf(q, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    // Title "Road Map" with query " map " gives start 5 and length 3.
    return TitleHighlight {at, q.size()};
}

} // namespace tav::settings
