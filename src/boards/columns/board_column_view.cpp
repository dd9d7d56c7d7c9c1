/*
 * Shows one column as a header over a scrolling card list and acts as the drop target for both
 * cards and columns. Card drags are checked against the board on screen, passed to the list in its
 * own coordinates, and end in one recorded move at the list's landing index. Column drags are only
 * passed on through the callbacks acceptsColumn, columnHovered, columnLeft and columnDropped,
 * which the owner sets and which may be empty. The widget sizes itself to its content up to a
 * maximum height, so each change of the list's height has to reach updateHeight.
 */
#include "boards/columns/board_column_view.h"

#include "boards/board_screen.h"
#include "boards/columns/card_list_view.h"
#include "boards/columns/column_header.h"
#include "boards/columns/drag_payload.h"
#include "model/repositories/stores.h"
#include "ui/theme/colors.h"
#include "ui/theme/shadows.h"
#include "ui/theme/view_context.h"

#include <QDragEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tav::boards {

namespace {

constexpr int kPad = 8;

} // namespace

BoardColumnView::BoardColumnView(BoardScreen &screen, const QString &boardId, QWidget *parent)
    : QWidget(parent)
    , m_screen(screen)
    , m_boardId(boardId)
    , m_header(new ColumnHeader(screen, boardId, this))
    , m_scroll(new QScrollArea(this))
{
    setAcceptDrops(true);
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    // One pixel on each side keeps the child widgets off the painted border; updateHeight adds the
    // same 2 pixels.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(m_header);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                           "{ background: transparent; }"));
    auto *inner = new QWidget;
    auto *innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(kPad, kPad, kPad, kPad);
    innerColumn->setSpacing(0);
    // This first list has an empty column id and only stands in until setColumn brings a real one.
    m_list = new CardListView(screen, boardId, QString(), inner);
    innerColumn->addWidget(m_list);
    innerColumn->addStretch(1);
    // The scroll area takes ownership of the inner widget, which was created without a parent.
    m_scroll->setWidget(inner);
    column->addWidget(m_scroll, 1);
    // The list is looked up through m_list at each click, so this callback keeps working after
    // setColumn has replaced the list. The signal connection below does not, and is made again
    // there.
    m_header->onAddTask = [this] { m_list->openNewTaskInput(); };
    connect(m_list, &CardListView::contentHeightChanged, this, &BoardColumnView::updateHeight);
}

void BoardColumnView::setColumn(
    const model::BoardColumn &column, const QList<model::Task> &cards, bool onlyCards)
{
    // Must be compared before m_column is overwritten, or a change of column would go unnoticed
    // and the old list would stay.
    const bool newColumn = m_column.id != column.id;
    m_column = column;
    if (newColumn) {
        // The card list belongs to one column id for its whole life.
        auto *old = m_list;
        m_list = new CardListView(m_screen, m_boardId, column.id, old->parentWidget());
        static_cast<QVBoxLayout *>(old->parentWidget()->layout())->replaceWidget(old, m_list);
        // Hidden at once so it does not show beside its successor, but deleted only from the event
        // loop, in case one of its own events is still being handled.
        old->hide();
        old->deleteLater();
        connect(m_list, &CardListView::contentHeightChanged, this, &BoardColumnView::updateHeight);
    }
    m_header->setColumn(column, cards.size());
    // A list just created has no earlier layout to keep, so it gets a full update even when only
    // the cards changed.
    m_list->setCards(cards, onlyCards && !newColumn);
    updateHeight();
}

void BoardColumnView::setMaximumColumnHeight(int height)
{
    m_maxHeight = height;
    updateHeight();
}

void BoardColumnView::updateHeight()
{
    // The sum is header, padding, cards, padding and border. With a header of 40 and cards of 300
    // that is 40 + 8 + 300 + 8 + 2 = 358; if the maximum is 250, the column stops there and the
    // cards scroll.
    const int content = m_header->height() + kPad + m_list->height() + kPad + 2;
    setFixedHeight(std::min(content, m_maxHeight));
}

QSize BoardColumnView::sizeHint() const
{
    return QSize(kWidth, height());
}

bool BoardColumnView::isCardDragOver() const
{
    return m_list->isDragOver();
}

void BoardColumnView::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool over = isCardDragOver();
    const QColor accent = ui::effectiveAccentColor(theme);
    // Inset by 1 so that the 2 pixel line of a column under a drag, centred on this box, still
    // fits inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (over) {
        // The glow of a column under a dragged card is blurred once per size and colour, not
        // in every frame of the drag.
        const QColor glow = ui::withOpacity(accent, 0.2);
        if (m_glow.isNull() || m_glowSize != size() || m_glowColor != glow) {
            const qreal dpr = devicePixelRatioF();
            // Allocated in device pixels and then given the ratio, so the glow is drawn in the
            // same logical units as the widget but stays sharp on a scaled display.
            m_glow = QImage((size() + QSize(2 * kGlowMargin, 2 * kGlowMargin)) * dpr,
                QImage::Format_ARGB32_Premultiplied);
            m_glow.setDevicePixelRatio(dpr);
            m_glow.fill(Qt::transparent);
            QPainter glowPainter(&m_glow);
            glowPainter.setRenderHint(QPainter::Antialiasing);
            ui::paintBoxShadows(glowPainter, box.translated(kGlowMargin, kGlowMargin), 10,
                {{glow, QPointF(0, 0), 8, 2}});
            glowPainter.end();
            m_glowSize = size();
            m_glowColor = glow;
        }
        // The negative offset cancels the margin around the image, which puts the glow's box
        // exactly on the column's box.
        painter.drawImage(QPointF(-kGlowMargin, -kGlowMargin), m_glow);
    }
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    painter.fillPath(path, theme.palette.panel);
    painter.setPen(QPen(over ? accent : theme.palette.border, over ? 2 : 1));
    painter.drawPath(path);
}

void BoardColumnView::enterEvent(QEnterEvent *)
{
    m_screen.columnEntered(m_column.id);
}

void BoardColumnView::dragEnterEvent(QDragEnterEvent *event)
{
    if (const auto id = dragPayloadId(event->mimeData(), cardMimeType())) {
        // A card id that is not on the board shown is refused already here, before the list shows
        // any landing place.
        const std::optional<model::Task> task = m_screen.taskOnBoard(*id);
        if (!task) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        // The list works in its own coordinates, which differ from the column's by the header and
        // the scroll position.
        m_list->dragOver(task, m_list->mapFrom(this, event->position()));
        update();
        return;
    }
    if (const auto id = dragPayloadId(event->mimeData(), columnMimeType())) {
        // Entering is accepted so that moves are reported; the drop is refused on the column
        // itself.
        event->acceptProposedAction();
        dragMoveEvent(static_cast<QDragMoveEvent *>(event));
        return;
    }
    event->ignore();
}

void BoardColumnView::dragMoveEvent(QDragMoveEvent *event)
{
    if (const auto id = dragPayloadId(event->mimeData(), cardMimeType())) {
        const std::optional<model::Task> task = m_screen.taskOnBoard(*id);
        if (!task) {
            event->ignore();
            return;
        }
        const QPointF at = m_list->mapFrom(this, event->position());
        // Near the column's top or bottom edge the card list scrolls along.
        const int y = int(event->position().y());
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // The zone is the header plus 24 pixels at the top and 24 at the bottom; each move inside
        // it scrolls by 12. The scroll bar limits the value itself, so the ends need no check.
        if (y < m_header->height() + 24)
            bar->setValue(bar->value() - 12);
        else if (y > height() - 24)
            bar->setValue(bar->value() + 12);
        // Points below the last card still count, because a short list leaves free room there.
        // Other points outside the list, such as over the header, are passed as no position.
        m_list->dragOver(task,
            QRectF(m_list->rect()).contains(at) || at.y() > m_list->height()
                ? std::optional<QPointF>(at)
                : std::nullopt);
        event->acceptProposedAction();
        update();
        return;
    }
    if (const auto id = dragPayloadId(event->mimeData(), columnMimeType())) {
        // Without an acceptsColumn callback every column drag is refused.
        if (acceptsColumn && acceptsColumn(*id)) {
            m_columnOver = true;
            if (columnHovered)
                columnHovered(*id);
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
        return;
    }
    event->ignore();
}

void BoardColumnView::dragLeaveEvent(QDragLeaveEvent *)
{
    m_list->clearDrag();
    // Only a column drag that was accepted here is reported as gone, so columnLeft is not called
    // for a card drag.
    if (m_columnOver) {
        m_columnOver = false;
        if (columnLeft)
            columnLeft();
    }
    update();
}

void BoardColumnView::dropTaskOnColumn(const QString &taskId)
{
    // Read before clearDrag, which ends the drag state that the landing index comes from.
    const qsizetype index = m_list->landingIndexNow();
    m_list->clearDrag();
    update();
    // Looked up after the drag look is cleared, so the column returns to normal even when the card
    // is no longer on the board and nothing is written.
    const std::optional<model::Task> task = m_screen.taskOnBoard(taskId);
    if (!task || !m_screen.board())
        return;
    const QString columnId = m_column.id;
    // Going through record makes the move one undo step. The ids and the index are captured by
    // value, so the change does not depend on m_column while it runs.
    m_screen.record([this, taskId, columnId, index] {
        m_screen.stores().tasks().dropTask(taskId, columnId, index);
    });
}

void BoardColumnView::dropEvent(QDropEvent *event)
{
    if (const auto id = dragPayloadId(event->mimeData(), cardMimeType())) {
        // The drop point counts as the drag's last move.
        if (const std::optional<model::Task> task = m_screen.taskOnBoard(*id)) {
            const QPointF at = m_list->mapFrom(this, event->position());
            // A drop elsewhere, for example on the header, leaves the list's drag state as the
            // last move set it.
            if (QRectF(m_list->rect()).contains(at) || at.y() > m_list->height())
                m_list->dragOver(task, at);
        }
        event->acceptProposedAction();
        dropTaskOnColumn(*id);
        return;
    }
    if (const auto id = dragPayloadId(event->mimeData(), columnMimeType())) {
        // Qt sends no leave event after a drop, so the flag is reset here.
        m_columnOver = false;
        if (acceptsColumn && acceptsColumn(*id) && columnDropped) {
            event->acceptProposedAction();
            columnDropped(*id);
        } else {
            event->ignore();
        }
        return;
    }
    event->ignore();
}

} // namespace tav::boards
