/*
 * Keeps the recent items matched against the search index and answers the switcher's queries. A
 * change of either notifier leads to updateRecentResults, which stores the matches for an empty
 * query; a typed query is ranked afresh on each call.
 */
#include "settings/logic/quick_search_state.h"

#include "model/repositories/stores.h"

namespace tav::settings {

QuickSearchState::QuickSearchState(model::Stores &stores, QObject *parent)
    : QuickSearchState(SearchIndexNotifier::forStores(stores),
        new RecentsNotifier(RecentsNotifier::storageOf(stores)), parent)
{
    // Opening a profile raises the storage revision and then publishes the current space id;
    // the newly opened profile's recent items are read then.
    auto revision = std::make_shared<int>(stores.storageRevision());
    // The last seen revision sits behind a shared pointer because the lambda's own captures are
    // const. Switching spaces within one profile leaves the revision as it was and reads nothing
    // again.
    connect(&stores.currentSpaceId(), &NotifierBase::changed, this, [this, &stores, revision] {
        if (stores.storageRevision() == *revision)
            return;
        *revision = stores.storageRevision();
        m_recents->loadRecents();
    });
}

QuickSearchState::QuickSearchState(
    SearchIndexNotifier *index, RecentsNotifier *recents, QObject *parent)
    : QObject(parent)
    , m_index(index)
    , m_recents(recents)
{
    // Both notifiers now belong to this object and are deleted with it.
    m_index->setParent(this);
    m_recents->setParent(this);
    connectSources();
    // The connections report later changes only, so the first results are computed here.
    updateRecentResults();
}

void QuickSearchState::connectSources()
{
    connect(m_index, &NotifierBase::changed, this, &QuickSearchState::updateRecentResults);
    connect(m_recents, &NotifierBase::changed, this, &QuickSearchState::updateRecentResults);
}

void QuickSearchState::updateRecentResults()
{
    QList<SearchItem> results = m_index->index().recentResults(m_recents->value());
    // Listeners are not woken when an index change leaves the shown items the same.
    if (results != m_recentResults.value())
        m_recentResults.set(std::move(results));
}

QList<SearchItem> QuickSearchState::currentSearchResults(const QString &text) const
{
    if (text.trimmed().isEmpty())
        return m_recentResults.value();
    return m_index->index().rank(text);
}

} // namespace tav::settings
