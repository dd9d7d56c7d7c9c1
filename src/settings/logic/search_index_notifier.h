#pragma once

#include "base/notifier.h"
#include "settings/logic/search_index.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace tav::settings {

// The current search index. The lists it watches (boards, brainstorms, folders, spaces) ask
// for a rebuild; the requests of one turn of the event loop make one rebuild, run on the next
// turn. Typing never rebuilds it.
class SearchIndexNotifier : public Notifier<std::shared_ptr<const SearchIndex>>
{
    Q_OBJECT
public:
    using Read = std::function<SearchSources()>;

    // Builds the first index at once.
    explicit SearchIndexNotifier(Read read, QObject *parent = nullptr);
    // Reads the profile's records through the stores and follows their four lists.
    static SearchIndexNotifier *forStores(model::Stores &stores, QObject *parent = nullptr);

    // Every change of the source asks for a rebuild.
    void watch(const NotifierBase &source);
    void scheduleRebuild();
    bool isRebuildPending() const { return m_timer.isActive(); }
    void rebuildNow();

    const SearchIndex &index() const { return *value(); }

private:
    Read m_read;
    QTimer m_timer;
};

} // namespace tav::settings
