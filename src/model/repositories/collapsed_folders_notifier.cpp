/*
 * Keeps the list of collapsed folder ids in memory and mirrors each change to the UI state store.
 * Toggling and expanding build a new list with the free helpers and hand it to
 * saveCollapsedFolders(), which publishes before it writes. The store is read at construction and
 * again when a space id change arrives with a new storage revision.
 */
#include "model/repositories/collapsed_folders_notifier.h"

#include "model/repositories/stores.h"
#include "store/value.h"

namespace tav::model {

namespace {

// Two stored forms are accepted: a text list, or a general list whose non-text entries are
// skipped. A closed store or another kind gives an empty list.
QStringList readStored(Stores &stores)
{
    QStringList out;
    if (!stores.isUiStateOpen())
        return out;
    const store::Value stored = stores.uiStateGet(kCollapsedFoldersKey);
    if (stored.kind() == store::Value::Kind::TextList) {
        for (const std::string &id : stored.asTextList())
            out.append(QString::fromStdString(id));
    } else if (stored.kind() == store::Value::Kind::List) {
        for (const store::Value &id : stored.asList())
            if (id.kind() == store::Value::Kind::Text)
                out.append(QString::fromStdString(id.asText()));
    }
    // Keeps the first of equal ids, so a, b, a becomes a, b and the insertion order holds.
    out.removeDuplicates();
    return out;
}

} // namespace

CollapsedFoldersNotifier &CollapsedFoldersNotifier::of(Stores &stores)
{
    if (auto *existing
        = stores.findChild<CollapsedFoldersNotifier *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto *made = new CollapsedFoldersNotifier(stores);
    made->setParent(&stores);
    return *made;
}

CollapsedFoldersNotifier::CollapsedFoldersNotifier(Stores &stores)
    : Notifier(readStored(stores))
    , m_stores(stores)
    , m_readRevision(stores.storageRevision())
{
    // Opening a profile raises the storage revision and then publishes the current space id
    // again; that is the moment to read the newly opened profile's set.
    connect(&stores.currentSpaceId(), &NotifierBase::changed, this,
        &CollapsedFoldersNotifier::reloadAfterProfileChange);
}

void CollapsedFoldersNotifier::reloadAfterProfileChange()
{
    // The signal also comes for a plain space switch; with this revision already read, the list in
    // memory stays and the store is not read.
    if (m_stores.storageRevision() == m_readRevision)
        return;
    m_readRevision = m_stores.storageRevision();
    QStringList stored = readStored(m_stores);
    if (stored != value())
        set(std::move(stored));
}

void CollapsedFoldersNotifier::toggleFolderCollapsed(const QString &folderId)
{
    saveCollapsedFolders(toggledCollapsed(value(), folderId));
}

void CollapsedFoldersNotifier::expandBrainstormFolder(const QString &folderId)
{
    if (value().contains(folderId))
        saveCollapsedFolders(withoutCollapsed(value(), folderId));
}

QStringList toggledCollapsed(const QStringList &collapsed, const QString &folderId)
{
    QStringList out = collapsed;
    if (out.contains(folderId))
        out.removeAll(folderId);
    else
        out.append(folderId);
    return out;
}

QStringList withoutCollapsed(const QStringList &collapsed, const QString &folderId)
{
    QStringList out = collapsed;
    out.removeAll(folderId);
    return out;
}

void CollapsedFoldersNotifier::saveCollapsedFolders(const QStringList &folderIds)
{
    set(folderIds);
    // With the store closed the change lives only in memory, since set() has already run.
    if (!m_stores.isUiStateOpen())
        return;
    std::vector<std::string> ids;
    ids.reserve(size_t(folderIds.size()));
    for (const QString &id : folderIds)
        ids.push_back(id.toStdString());
    m_stores.uiStatePut(kCollapsedFoldersKey, store::Value::textList(std::move(ids)));
}

} // namespace tav::model
