/*
 * Turns change signals from the stores into a freshly built, immutable index. A change arms a
 * zero-interval timer, and its timeout reads all sources again and publishes the result.
 */
#include "settings/logic/search_index_notifier.h"

#include "model/repositories/stores.h"

namespace tav::settings {

// The base is initialised before m_read, so read() runs here before it is moved from.
SearchIndexNotifier::SearchIndexNotifier(Read read, QObject *parent)
    : Notifier(std::make_shared<const SearchIndex>(SearchIndex::build(read())), parent)
    , m_read(std::move(read))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SearchIndexNotifier::rebuildNow);
}

SearchIndexNotifier *SearchIndexNotifier::forStores(model::Stores &stores, QObject *parent)
{
    // The lambda keeps a reference, so the stores must outlive the notifier.
    auto *notifier
        = new SearchIndexNotifier([&stores] { return readSearchSources(stores); }, parent);
    notifier->watch(stores.brainstorms());
    notifier->watch(stores.boards());
    notifier->watch(stores.folders());
    notifier->watch(stores.spaces());
    return notifier;
}

void SearchIndexNotifier::watch(const NotifierBase &source)
{
    connect(&source, &NotifierBase::changed, this, &SearchIndexNotifier::scheduleRebuild);
}

void SearchIndexNotifier::scheduleRebuild()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void SearchIndexNotifier::rebuildNow()
{
    // Cancels a pending request, which this build already covers.
    m_timer.stop();
    set(std::make_shared<const SearchIndex>(SearchIndex::build(m_read())));
}

} // namespace tav::settings
