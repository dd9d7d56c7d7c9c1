/*
 * Holds the list of recent items, publishes its changes and keeps it in storage through two
 * exchangeable functions. Loading replaces the whole list, while remembering an item publishes the
 * new list first and writes it afterwards. Standard exceptions from storage are logged and do not
 * reach the caller.
 */
#include "settings/logic/recents_notifier.h"

#include "base/log.h"
#include "model/repositories/stores.h"
#include "store/value.h"

namespace tav::settings {

RecentsNotifier::RecentsNotifier(Storage storage, QObject *parent)
    : Notifier({}, parent)
    , m_storage(std::move(storage))
{
    loadRecents();
}

RecentsNotifier::Storage RecentsNotifier::storageOf(model::Stores &stores)
{
    const QString key = QString::fromLatin1(kSearchRecentKey);
    // Both functions keep a reference to stores, which has to live as long as they may be called.
    // They test for an open box on every call, since it can open or close in between.
    return Storage {[&stores, key]() -> std::optional<QString> {
                        if (!stores.isUiStateOpen())
                            return std::nullopt;
                        const store::Value value = stores.uiStateGet(key);
                        if (value.kind() != store::Value::Kind::Text)
                            return std::nullopt;
                        return QString::fromStdString(value.asText());
                    },
        [&stores, key](const QString &text) {
            if (stores.isUiStateOpen())
                stores.uiStatePut(key, store::Value(text.toStdString()));
        }};
}

void RecentsNotifier::loadRecents()
{
    // Stays empty when nothing is stored or reading fails, so the items of a previously open
    // profile do not remain in the list.
    QList<RecentItem> items;
    try {
        if (const std::optional<QString> text = m_storage.read())
            items = parseRecents(*text).value_or(QList<RecentItem> {});
    } catch (const std::exception &error) {
        logError(QStringLiteral("Zuletzt geöffnete Einträge nicht lesbar"), error);
    }
    if (items != value())
        set(std::move(items));
}

void RecentsNotifier::rememberRecent(model::HitKind kind, const QString &id)
{
    std::optional<QList<RecentItem>> next = withRecent(value(), kind, id);
    if (!next)
        return;
    set(*next);
    // A failed write leaves the new list in force in memory.
    try {
        m_storage.write(recentsText(*next));
    } catch (const std::exception &error) {
        logError(QStringLiteral("Zuletzt geöffnete Einträge nicht gespeichert"), error);
    }
}

} // namespace tav::settings
