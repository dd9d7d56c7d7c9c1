#pragma once

#include "base/notifier.h"

#include <QStringList>

namespace tav::model {

class Stores;

// The ids of the collapsed folders of every area, in insertion order, kept in "ui_state" under
// "collapsedBrainstormFolders". One per application: of() makes it at its first use (after a
// profile's storage is open) as a child of the stores, reading the stored list; every later
// opening of a profile's storage reads that profile's list.
class CollapsedFoldersNotifier : public Notifier<QStringList>
{
    Q_OBJECT
public:
    static CollapsedFoldersNotifier &of(Stores &stores);
    explicit CollapsedFoldersNotifier(Stores &stores);

    void toggleFolderCollapsed(const QString &folderId);
    // Saves the set without the folder when it holds it; otherwise nothing happens.
    void expandBrainstormFolder(const QString &folderId);
    // Publishes the set at once, then writes it.
    void saveCollapsedFolders(const QStringList &folderIds);

private:
    void reloadAfterProfileChange();

    Stores &m_stores;
    int m_readRevision;
};

inline constexpr QLatin1StringView kCollapsedFoldersKey {"collapsedBrainstormFolders"};

// The collapsed set with the folder toggled, and without it.
QStringList toggledCollapsed(const QStringList &collapsed, const QString &folderId);
QStringList withoutCollapsed(const QStringList &collapsed, const QString &folderId);

} // namespace tav::model
