#pragma once

// The page of the route /tasks: the selected board of the current space as a strip of columns,
// or an empty placeholder when no board of the space is selected. It owns what the board views
// share: the keys of the tasks scope (undo, redo, copy, paste, duplicate), the undo history of
// task changes, the pointer state (hovered column and card, copied card) and the co-workers'
// presence on the board. Every command acts on the board on screen only: ids are checked against
// it and the current space before anything is written.

#include "base/notifier.h"
#include "boards/details/task_detail_dialog.h"
#include "boards/logic/board_clipboard.h"
#include "boards/logic/board_commands.h"
#include "boards/logic/board_presence.h"
#include "boards/logic/task_undo_history.h"
#include "model/records/board.h"
#include "model/records/task.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace tav::model {
class Stores;
}

namespace tav::boards {

class BoardColumnsView;

// The user's own work on the board, handed to the live layer for co-workers (each may be empty;
// nothing is reported then). The live layer sends them only in a team space.
struct BoardLiveHooks
{
    // The cards the user drags or edits, and what is done with them.
    std::function<void(const QStringList &ids, const std::optional<model::PeerActivity> &activity)>
        activeItems;
    // The pointer in board coordinates (none once it left the strip) and the visible part.
    std::function<void(const std::optional<QPointF> &point, const QRectF &viewport)> cursor;
    // Where a card dragged over a column would land; a draft of the id alone ends it.
    std::function<void(const ItemDraft &draft)> draft;
};

class BoardScreen : public QWidget
{
    Q_OBJECT
public:
    using Select = std::function<void(std::optional<QString>)>;
    BoardScreen(model::Stores &stores, const Notifier<std::optional<QString>> &selectedBoardId,
        Select select, QWidget *parent = nullptr);
    ~BoardScreen() override;

    model::Stores &stores() { return m_stores; }
    TaskUndoHistory &history() { return m_history; }
    // Every write of the page and its task dialog goes through these.
    BoardCommands &commands() { return m_commands; }
    const BoardPointerState &pointer() const { return m_pointer; }
    const BoardPresence &presence() const { return m_presence; }
    // The board on screen, none while the placeholder shows.
    const std::optional<model::Board> &board() const { return m_board; }
    BoardColumnsView *columnsView() const { return m_columns; }

    // What the live layer reports of co-workers on this space's boards (empty until fed).
    void setPresence(const BoardPresence &presence);
    // What the task dialog takes from outside the boards: the signed-in account and the live
    // layer's presence reports.
    void setTaskDetailHooks(TaskDetailHooks hooks) { m_taskDetailHooks = std::move(hooks); }
    const TaskDetailHooks &taskDetailHooks() const { return m_taskDetailHooks; }
    void setLiveHooks(BoardLiveHooks hooks) { m_liveHooks = std::move(hooks); }
    void reportActiveItems(
        const QStringList &ids, const std::optional<model::PeerActivity> &activity) const;
    void reportCursor(const std::optional<QPointF> &point, const QRectF &viewport) const;
    void relayCardDraft(const ItemDraft &draft) const;

    // Runs a card change of the board page as one undo step; false when it failed (the person
    // was told).
    bool record(const std::function<void()> &change);

    // The pointer entered a column or a card (their values as now).
    void columnEntered(const QString &columnId);
    void cardEntered(const model::Task &task);
    void cardLeft(const QString &taskId);

    // The keys of the page: undo, redo, copy, paste and duplicate of cards.
    void handleBoardKey(QKeyEvent *event);
    void undo();
    void redo();
    void copyHoveredCard();
    void pasteCard();
    void duplicateHoveredCard();

    // A click on a card: the task dialog; everything changed while it is open is one undo step.
    // Opened by a click on the card, co-workers see the user editing the card until it closed.
    void openTask(const QString &taskId, bool announceEditing = false);
    // The "Delete task?" confirmation for a card of the board on screen.
    void confirmDeleteTask(const QString &taskId);
    // The stored task when it belongs to the board on screen.
    std::optional<model::Task> taskOnBoard(const QString &taskId) const;

    // Selects the current space's first board (made when it has none) unless one of its boards
    // is selected; runs after the page is shown and after the current space changed while it
    // shows.
    void ensureBoardSelected();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Shows the selected board again; when only the tasks changed, columns whose cards are
    // unchanged keep their layout.
    void refresh(bool onlyTasks = false);
    void scheduleEnsureBoard();

    model::Stores &m_stores;
    const Notifier<std::optional<QString>> &m_selected;
    Select m_select;
    TaskUndoHistory m_history;
    BoardCommands m_commands;
    BoardPointerState m_pointer;
    BoardPresence m_presence;
    TaskDetailHooks m_taskDetailHooks;
    BoardLiveHooks m_liveHooks;
    std::optional<model::Board> m_board;
    QStackedLayout *m_stack;
    QWidget *m_placeholder;
    BoardColumnsView *m_columns;
    bool m_ensurePending = false;
};

} // namespace tav::boards
