#pragma once

#include "base/notifier.h"
#include "settings/logic/recents.h"

#include <functional>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::settings {

// The recently opened boards and brainstorms, newest first, at most twenty, kept under
// "search.recent" in the open profile's "ui_state". Without an open box they live in memory
// only.
class RecentsNotifier : public Notifier<QList<RecentItem>>
{
    Q_OBJECT
public:
    struct Storage
    {
        // The stored text, or none (no box open, nothing stored).
        std::function<std::optional<QString>()> read;
        // Stores the text when the box is open.
        std::function<void(const QString &)> write;
    };

    // Starts empty and loads at once.
    explicit RecentsNotifier(Storage storage, QObject *parent = nullptr);
    static Storage storageOf(model::Stores &stores);

    // The stored list when it reads whole; otherwise the list stays empty.
    void loadRecents();
    // Puts the item first and stores the list; nothing at all when it is first already.
    void rememberRecent(model::HitKind kind, const QString &id);

private:
    Storage m_storage;
};

inline constexpr char kSearchRecentKey[] = "search.recent";

} // namespace tav::settings
