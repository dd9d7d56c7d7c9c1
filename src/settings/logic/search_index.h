#pragma once

#include "model/records/board.h"
#include "model/records/brainstorm.h"
#include "model/records/folder.h"
#include "model/records/space.h"
#include "settings/logic/recents.h"
#include "settings/logic/search_item.h"

#include <QList>
#include <QString>

#include <vector>

namespace tav::model {
class Stores;
}

namespace tav::settings {

// What the index is built from: the spaces in list order (personal first, then by creation),
// every brainstorm of the profile by order, every board in key order and every folder of both
// areas (in any order; the index sorts them by lower-cased name).
struct SearchSources
{
    QList<model::Space> spaces;
    QList<model::Brainstorm> brainstorms;
    QList<model::Board> boards;
    QList<model::Folder> folders;
};

// The records of every space of the open profile; empty while no profile's storage is open.
SearchSources readSearchSources(model::Stores &stores);

// The quick switcher's items: brainstorms, then boards, then folders (each of a space in the
// space list; others are left out), then the spaces. Immutable once built.
//
// Besides the items it keeps every lower-cased title in one text, so that a query is one pass
// of a string matcher over that text, with no lower-casing and no allocation per item.
class SearchIndex
{
public:
    SearchIndex() = default;
    static SearchIndex build(const SearchSources &sources);

    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
    SearchItem item(qsizetype index) const;
    QList<SearchItem> items() const;

    // rankSearchResults over the index: at most eight items.
    QList<SearchItem> rank(const QString &query) const;

    // The index items of the recent items in their order (the first item of the same kind and
    // id each), skipping those the index lacks, at most five.
    QList<SearchItem> recentResults(const QList<RecentItem> &recents) const;

private:
    struct SpaceName
    {
        QString id;
        QString name;
    };
    struct Entry
    {
        QString id;
        QString title;
        qint32 space = 0; // into m_spaces
        qint32 memberCount = 0;
        quint32 foldedStart = 0; // the lower-cased title in m_folded
        quint32 foldedEnd = 0;
        model::HitKind kind = model::HitKind::board;
    };

    void add(model::HitKind kind, const QString &id, const QString &title, qint32 space,
        qint32 memberCount, const QString &folded);

    std::vector<SpaceName> m_spaces;
    std::vector<Entry> m_entries;
    // The lower-cased titles in index order, each followed by one separator.
    QString m_folded;
};

} // namespace tav::settings
