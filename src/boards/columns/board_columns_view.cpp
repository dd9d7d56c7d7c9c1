/*
 * Lays a board's columns out in one horizontal row, turns drags of their headers into moves in the
 * board store, and floats co-workers' pointers above the row. setBoard matches views to columns by
 * id and installs the callbacks through which a drag reaches setHoveredSlot and updateSlots. A
 * drop first clears the drag state in columnDragEnded and only then writes the new order through
 * the screen's commands, so a reload caused by the write finds no column marked as dragged.
 * Presence is kept in board coordinates, which differ from the viewport's by the horizontal scroll
 * offset.
 */
#include "boards/columns/board_columns_view.h"

#include "boards/board_screen.h"
#include "boards/columns/board_column_view.h"
#include "boards/columns/card_list_view.h"
#include "boards/columns/column_header.h"
#include "boards/columns/drag_payload.h"
#include "boards/columns/peer_drag_preview_layer.h"
#include "boards/dialogs/board_dialogs.h"
#include "boards/logic/board_rules.h"
#include "model/repositories/stores.h"
#include "ui/motion/curves.h"
#include "ui/placeholders/drop_indicator_bar.h"
#include "ui/presence/offscreen_peer_layer.h"
#include "ui/presence/pointer_follower.h"
#include "ui/presence/remote_cursor_layer.h"
#include "ui/theme/colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>

namespace tav::boards {

namespace {

constexpr int kLeadingInset = 80;
constexpr int kColumnGap = 16;
// Used above and below the columns, so updateHeights takes it off the viewport height twice.
constexpr int kTopInset = 16;

} // namespace

// The 30 px drop area before the first column, present only while a column is dragged.
class LeadingColumnTarget : public QWidget
{
public:
    explicit LeadingColumnTarget(BoardColumnsView &strip, QWidget *parent)
        : QWidget(parent)
        , m_strip(strip)
    {
        setAcceptDrops(true);
        setFixedWidth(30);
        setObjectName(QStringLiteral("leadingColumnTarget"));
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        const auto id = dragPayloadId(event->mimeData(), columnMimeType());
        // Needs a column payload that the rule accepts for the current order; anything else is
        // ignored and leaves the hovered slot as it was.
        if (id && leadingTargetAccepts(m_strip.shownColumnIds(), *id)) {
            event->acceptProposedAction();
            m_strip.setHoveredSlot(-1);
        } else {
            event->ignore();
        }
    }
    void dragLeaveEvent(QDragLeaveEvent *) override
    {
        // Clears the slot only while it is still the leading one, so a leave cannot close a slot
        // that a column has set.
        if (m_strip.hoveredSlot() == -1)
            m_strip.setHoveredSlot(std::nullopt);
    }
    void dropEvent(QDropEvent *event) override
    {
        const auto id = dragPayloadId(event->mimeData(), columnMimeType());
        // Asked again at the drop, because a reload since the enter may have changed the shown
        // columns.
        if (!id || !leadingTargetAccepts(m_strip.shownColumnIds(), *id)) {
            event->ignore();
            return;
        }
        // Accepted before the move, since dropColumnOnLeadingSlot ends the drag and hides this
        // very widget.
        event->acceptProposedAction();
        m_strip.dropColumnOnLeadingSlot(*id);
    }

private:
    BoardColumnsView &m_strip;
};

AddListColumn::AddListColumn(std::function<void()> onTap, QWidget *parent)
    : ui::TapTarget(std::move(onTap), parent)
{
    setFixedSize(200, 44);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("addListColumn"));
}

void AddListColumn::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const QColor accent = ui::effectiveAccentColor(theme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    if (isHovered())
        painter.fillPath(path, ui::withOpacity(accent, 0.3));
    painter.setPen(QPen(isHovered() ? accent : theme.palette.border, 1));
    painter.drawPath(path);
    const QColor fg = isHovered() ? accent : theme.palette.textMuted;
    ui::drawGlyph(painter, QRectF(14, 0, 16, height()), ui::icons::plus, 16, fg);
    painter.setFont(ui::bodyFont(12));
    painter.setPen(fg);
    // The text starts 8 px after the glyph (14 + 16 + 8 = 38); at the fixed width of 200 it has
    // 156 px and ends 6 px before the right edge.
    painter.drawText(QRectF(38, 0, width() - 44, height()), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("add another list"));
}

BoardColumnsView::BoardColumnsView(BoardScreen &screen, QWidget *parent)
    : QScrollArea(parent)
    , m_screen(screen)
    , m_strip(new QWidget)
    , m_row(new QHBoxLayout(m_strip))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    // The second selector reaches the strip, which is a child of the viewport, so whatever lies
    // behind the scroll area shows through both.
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                 "{ background: transparent; }"));
    m_row->setContentsMargins(kLeadingInset, kTopInset, 24, kTopInset);
    // No layout spacing: the gaps between columns come from the indicator bars, which updateSlots
    // keeps at least 16 px wide while closed.
    m_row->setSpacing(0);
    m_leading = new LeadingColumnTarget(*this, m_strip);
    m_leadingBar = new ui::DropIndicatorBar(false, m_strip);
    m_addList = new AddListColumn([this] { openNewListDialog(); }, m_strip);
    // The leading target and its bar hold row positions 0 and 1 even while hidden; setBoard relies
    // on this when it inserts columns from position 2.
    m_row->addWidget(m_leading);
    m_row->addWidget(m_leadingBar);
    m_row->addWidget(m_addList, 0, Qt::AlignTop);
    // The strip is stretched to at least the viewport's width; this takes up the spare room so
    // that the columns stay at the left.
    m_row->addStretch(1);
    m_leading->hide();
    m_leadingBar->hide();
    // The scroll area takes ownership of the strip, which was made without a parent.
    setWidget(m_strip);

    // Over the strip: co-workers' pointers, the cards they drag, the indicators at the edges.
    m_cursors = new ui::RemoteCursorLayer(screen.stores().clock(), viewport());
    // The layers are children of the viewport, not of the strip, so scrolling does not move them
    // and positions must be shifted by the scroll offset instead.
    m_cursors->setHoverSource(viewport());
    m_previews = new PeerDragPreviewLayer(screen.stores(), viewport());
    m_offscreen = new ui::OffscreenPeerLayer(viewport());
    m_offscreen->setVisibleRect([this](QSizeF) { return visibleBoardRect(); });
    connect(m_offscreen, &ui::OffscreenPeerLayer::peerClicked, this,
        &BoardColumnsView::autoScrollColumns);
    m_autoScroll = new QVariantAnimation(this);
    m_autoScroll->setDuration(300);
    m_autoScroll->setEasingCurve(ui::easeOutCurve());
    connect(m_autoScroll, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        horizontalScrollBar()->setValue(qRound(value.toDouble()));
    });
    // Pointers and dragged cards are placed relative to the viewport, so a change of scroll
    // position has to place them again.
    connect(
        horizontalScrollBar(), &QScrollBar::valueChanged, this, &BoardColumnsView::refreshPresence);
    placeLayers();
    // The pointer is followed over everything the strip shows, also while a card is dragged.
    viewport()->setMouseTracking(true);
    viewport()->installEventFilter(this);
    new ui::PointerFollower(
        viewport(), [this](const std::optional<QPointF> &at) { reportPointer(at); });
}

double BoardColumnsView::scrollOffset() const
{
    return horizontalScrollBar()->value();
}

QRectF BoardColumnsView::visibleBoardRect() const
{
    return QRectF(scrollOffset(), 0, viewport()->width(), viewport()->height());
}

void BoardColumnsView::placeLayers()
{
    // A resize can arrive before the constructor has made the layers; m_cursors, the first one
    // made, stands for all three.
    if (!m_cursors)
        return;
    const QRect area = viewport()->rect();
    for (QWidget *layer : std::initializer_list<QWidget *> {m_cursors, m_previews, m_offscreen}) {
        layer->setGeometry(area);
        // Raised again each time so that the layers stay above the strip, their sibling in the
        // viewport.
        layer->raise();
    }
}

void BoardColumnsView::refreshPresence()
{
    if (!m_cursors)
        return;
    const std::optional<model::Space> &space = m_screen.stores().currentSpace().value();
    const BoardPresence &presence = m_screen.presence();
    const double scroll = scrollOffset();
    QList<ui::RemoteCursorInput> cursors;
    QList<ui::OffscreenPeer> offscreen;
    QList<PeerDragPreview> previews;
    // Outside a team space, or before a board is set, the lists stay empty, and passing them on
    // below clears what was shown earlier.
    if (isTeamSpace(space) && !m_boardId.isEmpty()) {
        for (const PresencePeer &peer : peersInDocument(presence, m_boardId)) {
            if (!peer.pointer)
                continue;
            // Cursors take viewport coordinates: a pointer at board x 500 with the strip scrolled
            // by 300 is drawn at 200. The offscreen layer gets the unshifted point, because its
            // visible rectangle is in board coordinates.
            cursors.append(ui::RemoteCursorInput {peer.clientId,
                {peer.name, peer.email, peer.picture, peer.color},
                QPointF(peer.pointer->x() - scroll, peer.pointer->y()), peer.seenAt});
            offscreen.append(
                ui::OffscreenPeer {peer.clientId, peer.name, peer.color, *peer.pointer});
        }
        previews = peerDragPreviews(space, presence, m_boardId, m_screen.stores().tasks().value());
    }
    m_cursors->setNeutralColor(ui::appThemeOf(this).palette.textMuted);
    m_cursors->setCursors(cursors, 1);
    m_previews->setPreviews(previews, scroll);
    m_offscreen->setPeers(offscreen);
    // The number of cards is read from the list itself, so setBoard must hand the columns their
    // cards before it calls this.
    for (const QString &id : m_columnIds)
        if (BoardColumnView *view = m_views.value(id))
            view->cardList()->setPeerDrop(peerDraftInColumn(
                space, presence, m_boardId, id, view->cardList()->cards().size()));
}

void BoardColumnsView::autoScrollColumns(const QPointF &boardPoint)
{
    QScrollBar *bar = horizontalScrollBar();
    // Stopping first and starting from the bar's present value lets a second request during a
    // scroll carry on from where the strip is, without a jump.
    m_autoScroll->stop();
    m_autoScroll->setStartValue(double(bar->value()));
    m_autoScroll->setEndValue(autoScrollOffset(boardPoint.x(), bar->maximum()));
    m_autoScroll->start();
}

bool BoardColumnsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && event->type() == QEvent::Resize)
        placeLayers();
    // The base class watches the strip through this same filter to keep the scroll bars right, so
    // events have to be passed on.
    return QScrollArea::eventFilter(watched, event);
}

void BoardColumnsView::reportPointer(const std::optional<QPointF> &at)
{
    // The reverse of the shift in refreshPresence: viewport x 100 with a scroll of 300 is reported
    // as board x 400. An empty point is passed on to say that the pointer left.
    const std::optional<QPointF> point
        = at ? std::optional<QPointF>(QPointF(at->x() + scrollOffset(), at->y())) : std::nullopt;
    m_screen.reportCursor(point, visibleBoardRect());
}

QWidget *BoardColumnsView::leadingTarget() const
{
    return m_leading;
}

QList<BoardColumnView *> BoardColumnsView::columnViews() const
{
    QList<BoardColumnView *> out;
    // Goes by m_columnIds because the hash has no order; an id whose view is gone is skipped.
    for (const QString &id : m_columnIds)
        if (BoardColumnView *view = m_views.value(id))
            out.append(view);
    return out;
}

BoardColumnView *BoardColumnsView::columnView(const QString &columnId) const
{
    // Null for an id that is not shown.
    return m_views.value(columnId);
}

void BoardColumnsView::setBoard(
    const model::Board &board, const QList<model::Task> &boardTasks, bool onlyTasks)
{
    const bool otherBoard = m_boardId != board.id;
    if (otherBoard) {
        // Another board: its columns are other columns.
        for (const QString &id : m_columnIds) {
            // Retired rather than deleted here: a view may hold the header whose drag is still
            // running its own event loop further up the stack.
            m_retired.append(QPointer<QWidget>(m_views.value(id).data()));
            m_retired.append(QPointer<QWidget>(m_bars.value(id).data()));
        }
        m_views.clear();
        m_bars.clear();
        m_columnIds.clear();
        m_draggedColumn.reset();
        m_hoveredSlot.reset();
        // If the bar moves, refreshPresence runs at once with the old board id and no columns; the
        // call at the end of setBoard puts the new board's presence in place.
        horizontalScrollBar()->setValue(0);
    }
    m_boardId = board.id;
    const QList<model::BoardColumn> columns = sortedColumns(board);
    QStringList ids;
    for (const model::BoardColumn &column : columns)
        ids.append(column.id);
    // Views of columns that are gone leave the strip; they are deleted once no drag runs.
    for (const QString &id : m_columnIds)
        if (!ids.contains(id)) {
            m_retired.append(QPointer<QWidget>(m_views.take(id).data()));
            m_retired.append(QPointer<QWidget>(m_bars.take(id).data()));
        }
    // The list may still hold views from earlier calls during the same drag; taking them out of
    // the row and hiding them again changes nothing.
    for (const QPointer<QWidget> &w : std::as_const(m_retired))
        if (w) {
            m_row->removeWidget(w);
            w->hide();
        }
    if (!isBoardDragRunning()) {
        for (const QPointer<QWidget> &w : std::as_const(m_retired))
            if (w)
                w->deleteLater();
        m_retired.clear();
    }
    m_columnIds = ids;
    // Place the columns in shown order after the leading target and its bar.
    const QHash<QString, QList<model::Task>> cards = cardsByColumn(boardTasks);
    // Positions 0 and 1 are the leading target and its bar, then come pairs of view and bar. With
    // two columns, the views stand at 2 and 4, their bars at 3 and 5, and the "add another list"
    // column at 6.
    int at = 2;
    for (const model::BoardColumn &column : columns) {
        BoardColumnView *view = m_views.value(column.id);
        if (!view) {
            view = new BoardColumnView(m_screen, board.id, m_strip);
            const QString id = column.id;
            // The callbacks keep the id and look up its index when they run, because the view
            // outlives reloads that can reorder the columns.
            view->acceptsColumn = [this, id](const QString &dragged) {
                return columnTargetAccepts(m_columnIds, dragged, m_columnIds.indexOf(id));
            };
            view->columnHovered
                = [this, id](const QString &) { setHoveredSlot(m_columnIds.indexOf(id) + 1); };
            view->columnLeft = [this, id] {
                // After column 0 the slot is 1, after column 1 it is 2; a slot set by another
                // target is left alone.
                if (m_hoveredSlot == m_columnIds.indexOf(id) + 1)
                    setHoveredSlot(std::nullopt);
            };
            view->columnDropped = [this, id](const QString &dragged) {
                dropColumnOn(dragged, m_columnIds.indexOf(id));
            };
            view->header()->onDragStarted = [this](const QString &c) { columnDragStarted(c); };
            view->header()->onDragEnded = [this] { columnDragEnded(); };
            m_views.insert(column.id, view);
            auto *bar = new ui::DropIndicatorBar(false, m_strip);
            m_bars.insert(column.id, bar);
        }
        view->setColumn(column, cards.value(column.id), onlyTasks);
        // Kept views are moved by removing and inserting them. What stands before the insert
        // position is already in its final order, so a removal only shifts what comes later.
        m_row->removeWidget(view);
        m_row->insertWidget(at++, view, 0, Qt::AlignTop);
        m_row->removeWidget(m_bars.value(column.id));
        m_row->insertWidget(at++, m_bars.value(column.id));
        view->show();
        m_bars.value(column.id)->show();
    }
    // New bars have no width and new views no height limit until these calls.
    updateSlots();
    updateHeights();
    refreshPresence();
}

void BoardColumnsView::updateHeights()
{
    const int available = viewport()->height() - 2 * kTopInset;
    // A viewport 600 px high allows columns of 568 px; below 152 px the floor of 120 applies and a
    // column may reach past the visible area.
    for (BoardColumnView *view : columnViews())
        view->setMaximumColumnHeight(std::max(120, available));
}

void BoardColumnsView::resizeEvent(QResizeEvent *event)
{
    // The base class goes first, as it fits the strip and the scroll range that the following
    // calls read.
    QScrollArea::resizeEvent(event);
    updateHeights();
    placeLayers();
    refreshPresence();
}

void BoardColumnsView::columnDragStarted(const QString &columnId)
{
    m_draggedColumn = columnId;
    m_hoveredSlot.reset();
    m_leading->show();
    m_leadingBar->show();
    if (BoardColumnView *view = columnView(columnId)) {
        auto *effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(0.4);
        // The view owns the effect; setting null in columnDragEnded deletes it and restores full
        // opacity.
        view->setGraphicsEffect(effect);
    }
    updateSlots();
}

void BoardColumnsView::columnDragEnded()
{
    // Needs the dragged id, so it comes before the reset. A second call for the same drag finds no
    // id and no retired views, and changes nothing more.
    if (m_draggedColumn)
        if (BoardColumnView *view = columnView(*m_draggedColumn))
            view->setGraphicsEffect(nullptr);
    m_draggedColumn.reset();
    m_hoveredSlot.reset();
    m_leading->hide();
    m_leadingBar->hide();
    updateSlots();
    // Views retired during the drag go now.
    for (const QPointer<QWidget> &w : std::as_const(m_retired))
        if (w)
            w->deleteLater();
    m_retired.clear();
}

void BoardColumnsView::setHoveredSlot(const std::optional<qsizetype> &slot)
{
    // Hovering reports the same slot repeatedly; only a change touches the bars.
    if (m_hoveredSlot == slot)
        return;
    m_hoveredSlot = slot;
    updateSlots();
}

void BoardColumnsView::updateSlots()
{
    for (qsizetype i = 0; i < m_columnIds.size(); ++i)
        if (ui::DropIndicatorBar *bar = m_bars.value(m_columnIds[i])) {
            const bool active = columnSlotActive(m_columnIds, m_draggedColumn, m_hoveredSlot, i);
            bar->setActive(active);
            // The 16 px gap after a column stays while its slot is closed.
            bar->setMinimumWidth(active ? 0 : kColumnGap);
        }
    // An empty slot never equals -1, so this bar opens only for a column drag over the leading
    // target.
    m_leadingBar->setActive(m_draggedColumn && m_hoveredSlot == -1);
}

void BoardColumnsView::dropColumnOn(const QString &columnId, qsizetype targetIndex)
{
    // The board id is copied and the index worked out before the drag ends and the store changes,
    // since a reload may replace m_boardId and m_columnIds.
    const QString boardId = m_boardId;
    const qsizetype index = columnDropIndex(m_columnIds, columnId, targetIndex);
    columnDragEnded();
    m_screen.commands().change(
        [&] { m_screen.stores().boards().moveColumn(boardId, columnId, index); });
}

void BoardColumnsView::dropColumnOnLeadingSlot(const QString &columnId)
{
    const QString boardId = m_boardId;
    columnDragEnded();
    m_screen.commands().change(
        [&] { m_screen.stores().boards().moveColumn(boardId, columnId, 0); });
}

void BoardColumnsView::openNewListDialog()
{
    // The prompt's callback may run after the screen is gone, so it holds a guarded pointer. The
    // copied id sends the list to the board that was shown when the prompt opened.
    QPointer<BoardScreen> screen(&m_screen);
    const QString boardId = m_boardId;
    showTextPrompt(this,
        {QStringLiteral("New list"), QStringLiteral("List name"), QString(), QStringLiteral("Add")},
        [screen, boardId](const QString &text) {
            const std::optional<QString> name = newListName(text);
            if (!name)
                return false;
            // A failed write keeps the prompt open with the name typed.
            return !screen || screen->commands().change([&] {
                screen->stores().boards().addColumn(boardId, *name);
            });
        });
}

} // namespace tav::boards
