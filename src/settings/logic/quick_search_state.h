#pragma once

#include "base/notifier.h"
#include "settings/logic/recents_notifier.h"
#include "settings/logic/search_index_notifier.h"

#include <QObject>

namespace tav::model {
class Stores;
}

namespace tav::settings {

// What the quick switcher searches and remembers, for the life of the application: the index
// of every board, brainstorm, folder and space of the open profile, the recent items, and the
// recent items as found in the index (what an empty query shows). When another profile's
// storage is opened the recent items are read again from it.
class QuickSearchState : public QObject
{
    Q_OBJECT
public:
    explicit QuickSearchState(model::Stores &stores, QObject *parent = nullptr);
    // For tests and benchmarks: the given index and recents.
    QuickSearchState(
        SearchIndexNotifier *index, RecentsNotifier *recents, QObject *parent = nullptr);

    SearchIndexNotifier &index() { return *m_index; }
    RecentsNotifier &recents() { return *m_recents; }
    // At most five items, recomputed when the index or the recent items change.
    const Notifier<QList<SearchItem>> &recentResults() const { return m_recentResults; }

    // The list the switcher shows and navigates for its text: the ranked results of a query,
    // or the recent results when the trimmed text is empty.
    QList<SearchItem> currentSearchResults(const QString &text) const;

private:
    void connectSources();
    void updateRecentResults();

    SearchIndexNotifier *m_index;
    RecentsNotifier *m_recents;
    Notifier<QList<SearchItem>> m_recentResults;
};

} // namespace tav::settings
