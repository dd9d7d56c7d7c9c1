#pragma once

// The board as a horizontal strip of columns in their shown order, followed by the "add another
// list" column. Columns are reordered by dragging a header onto another column (it lands right
// after it) or onto the leading slot before the first column. Column views are kept by id across
// reloads, so a reload during a drag, menu or dialog never deletes the view it runs from.

#include "model/records/board.h"
#include "model/records/task.h"
#include "ui/buttons/tap_target.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>

#include <optional>

class QHBoxLayout;
class QVariantAnimation;

namespace tav::ui {
class DropIndicatorBar;
class OffscreenPeerLayer;
class RemoteCursorLayer;
} // namespace tav::ui

namespace tav::boards {

class BoardScreen;
class BoardColumnView;
class LeadingColumnTarget;
class PeerDragPreviewLayer;

// The "add another list" column: a 200 px outlined box with a plus and the text. Tab reaches
// it; Enter or Space opens the new list's prompt.
class AddListColumn : public ui::TapTarget
{
    Q_OBJECT
public:
    explicit AddListColumn(std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(200, 44); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class BoardColumnsView : public QScrollArea
{
    Q_OBJECT
public:
    BoardColumnsView(BoardScreen &screen, QWidget *parent = nullptr);

    // Shows the board with its tasks. When only the tasks changed since the last call (the
    // board, labels, space and presence are as they were), columns with unchanged cards keep
    // their layout.
    void setBoard(
        const model::Board &board, const QList<model::Task> &boardTasks, bool onlyTasks = false);
    // The column views in shown order.
    QList<BoardColumnView *> columnViews() const;
    BoardColumnView *columnView(const QString &columnId) const;
    AddListColumn *addListColumn() const { return m_addList; }
    QWidget *leadingTarget() const;

    // The column drag: started and ended by a header, hovering the slot after column i (i + 1)
    // or the leading slot (-1).
    const std::optional<QString> &draggedColumnId() const { return m_draggedColumn; }
    const std::optional<qsizetype> &hoveredSlot() const { return m_hoveredSlot; }
    void columnDragStarted(const QString &columnId);
    void columnDragEnded();
    void setHoveredSlot(const std::optional<qsizetype> &slot);
    void dropColumnOn(const QString &columnId, qsizetype targetIndex);
    void dropColumnOnLeadingSlot(const QString &columnId);
    QStringList shownColumnIds() const { return m_columnIds; }

    // The "New list" dialog.
    void openNewListDialog();

    // Co-workers over the strip, taken from the screen's presence: their pointers, the cards
    // they drag and the indicators of pointers out of sight; the drop markers in the columns.
    void refreshPresence();
    ui::RemoteCursorLayer *cursorLayer() const { return m_cursors; }
    PeerDragPreviewLayer *dragPreviewLayer() const { return m_previews; }
    ui::OffscreenPeerLayer *offscreenLayer() const { return m_offscreen; }
    // The strip's horizontal scroll offset, and the visible part of the board in its coordinates.
    double scrollOffset() const;
    QRectF visibleBoardRect() const;
    // Scrolls (animated over 300 ms) so that the board point comes into view.
    void autoScrollColumns(const QPointF &boardPoint);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeLayers();
    // The user's pointer over the strip (none: it left), in the viewport's coordinates.
    void reportPointer(const std::optional<QPointF> &at);
    void updateSlots();
    void updateHeights();

    BoardScreen &m_screen;
    QWidget *m_strip;
    QHBoxLayout *m_row;
    QString m_boardId;
    QStringList m_columnIds;
    QHash<QString, QPointer<BoardColumnView>> m_views;
    QHash<QString, QPointer<ui::DropIndicatorBar>> m_bars;
    // Views of columns gone while a drag ran; deleted once no drag is under way.
    QList<QPointer<QWidget>> m_retired;
    LeadingColumnTarget *m_leading;
    ui::DropIndicatorBar *m_leadingBar;
    AddListColumn *m_addList;
    std::optional<QString> m_draggedColumn;
    std::optional<qsizetype> m_hoveredSlot;
    ui::RemoteCursorLayer *m_cursors = nullptr;
    PeerDragPreviewLayer *m_previews = nullptr;
    ui::OffscreenPeerLayer *m_offscreen = nullptr;
    QVariantAnimation *m_autoScroll = nullptr;
};

} // namespace tav::boards
