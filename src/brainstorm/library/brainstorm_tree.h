#pragma once

#include "brainstorm/library/library_rules.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QMimeData;
class QVBoxLayout;

namespace tav::model {
class CollapsedFoldersNotifier;
class Stores;
} // namespace tav::model

namespace tav::brainstorm {

// The private type of the rows' drags: text dragged in from elsewhere never moves anything.
inline constexpr QLatin1StringView kLibraryDragMimeType {"application/x-tavrino-library-item"};
QMimeData *libraryDragData(const QString &payload);
// The payload of a drag of ours, none for any other drag.
std::optional<QString> libraryDragPayload(const QMimeData *data);

// The library of brainstorms in the sidebar: the folders and brainstorms of the current space as
// a tree, filtered by the sidebar's search text, with collapsing, drags and the menus of its
// rows. It keeps no data of its own and rebuilds whenever one of its sources changes.
class LibraryExchange;

class BrainstormTree : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(const QString &brainstormId)> onSelect;
        std::function<void(const std::optional<QString> &folderId)> onNewBrainstormInFolder;
    };
    BrainstormTree(model::Stores &stores, Callbacks callbacks, QWidget *parent = nullptr);

    void setFilter(const QString &filter);
    const QString &filter() const { return m_filter; }
    const QList<TreeRow> &rows() const { return m_rows; }
    model::Stores &stores() const { return m_stores; }
    model::CollapsedFoldersNotifier &collapsed() const { return m_collapsed; }
    bool canEdit() const;

    // The co-workers present per brainstorm, shown by the badges of the rows. Live
    // collaboration sets it; until then it stays empty.
    void setPresence(PresenceByItem presence);
    QList<CoViewer> coViewersOf(const QString &brainstormId) const
    {
        return m_presence.value(brainstormId);
    }

    // Export and import in the menus; without one the menus do not offer them.
    void setFileExchange(LibraryExchange *exchange) { m_exchange = exchange; }
    LibraryExchange *fileExchange() const { return m_exchange; }

    // The "New…" menu of the sidebar, 4 px under the button.
    QMenu *showBrainstormNewMenu(QWidget *button);
    void newBrainstormInFolder(const std::optional<QString> &folderId);
    void selectBrainstorm(const QString &brainstormId);

    // Starts a drag of the payload with the card; tests replace it.
    using DragStarter = std::function<void(
        QWidget *source, const QString &payload, const QPixmap &card, const QPoint &hotSpot)>;
    void setDragStarter(DragStarter starter) { m_dragStarter = std::move(starter); }
    void startDrag(
        QWidget *source, const QString &payload, const QPixmap &card, const QPoint &hotSpot);
    // The payload of the drag in progress (none when no drag of ours runs).
    const std::optional<QString> &draggedPayload() const { return m_dragged; }

    void rebuild();

private:
    model::Stores &m_stores;
    model::CollapsedFoldersNotifier &m_collapsed;
    Callbacks m_callbacks;
    QString m_filter;
    PresenceByItem m_presence;
    QList<TreeRow> m_rows;
    QVBoxLayout *m_layout;
    DragStarter m_dragStarter;
    std::optional<QString> m_dragged;
    LibraryExchange *m_exchange = nullptr;
    bool m_rebuildPending = false;
};

} // namespace tav::brainstorm
