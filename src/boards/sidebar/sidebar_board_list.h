#pragma once

// The body of the sidebar's boards area: the current space's boards under their board folders,
// filtered by the sidebar's search text, with the menus of boards and folders, the "New…" menu
// and drags of boards onto folders. It keeps no data of its own and rebuilds whenever one of its
// sources changes; its menus and dialogs act on the stored records by id.

#include "base/notifier.h"
#include "boards/logic/board_list_rules.h"
#include "ui/presence/item_presence_badge.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QVBoxLayout;

namespace tav::model {
class CollapsedFoldersNotifier;
class Stores;
} // namespace tav::model

namespace tav::boards {

class SidebarBoardList : public QWidget
{
    Q_OBJECT
public:
    using OpenBoard = std::function<void(const QString &boardId)>;
    SidebarBoardList(model::Stores &stores, const Notifier<std::optional<QString>> &selectedBoardId,
        OpenBoard openBoard, QWidget *parent = nullptr);

    // Co-workers who have a board open, by board id: the badge at the end of its row.
    using CoViewers = QHash<QString, QList<ui::ItemPresenceBadge::Viewer>>;
    void setCoViewers(const CoViewers &viewers);
    const CoViewers &coViewers() const { return m_coViewers; }

    void setFilter(const QString &filter);
    const QString &filter() const { return m_filter; }
    const QList<BoardListRow> &rows() const { return m_rows; }
    QWidget *rowWidget(qsizetype index) const;

    // The "New…" menu, 4 px below the anchor's lower-left corner.
    QMenu *showNewBoardMenu(QWidget *anchor);
    void onNewMenuChoice(const QString &value);
    void dropBoardOnFolder(const QString &folderId, const QString &boardId);
    QMenu *showFolderMenu(const QString &folderId, const QPoint &globalPos);
    void onFolderMenuChoice(const QString &folderId, const QString &value);
    QMenu *showBoardMenu(const QString &boardId, const QPoint &globalPos);
    void onBoardMenuChoice(const QString &boardId, const QString &value);
    void renameBoard(const QString &boardId);
    void duplicateBoard(const QString &boardId);
    void confirmDeleteBoard(const QString &boardId);
    void deleteFolderKeepingBoards(const QString &folderId);

    void rebuild();

private:
    // Runs a write of the list; a failure is logged and told, false then.
    bool write(const std::function<void()> &change);

    model::Stores &m_stores;
    const Notifier<std::optional<QString>> &m_selected;
    OpenBoard m_openBoard;
    model::CollapsedFoldersNotifier &m_collapsed;
    QVBoxLayout *m_layout;
    QString m_filter;
    CoViewers m_coViewers;
    QList<BoardListRow> m_rows;
    QList<QWidget *> m_rowWidgets;
};

} // namespace tav::boards
