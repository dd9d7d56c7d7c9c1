#include "boards/columns/card_list_view.h"

#include "boards/board_screen.h"
#include "boards/cards/label_colors.h"
#include "boards/columns/drag_payload.h"
#include "boards/logic/board_rules.h"
#include "boards/logic/card_face_rules.h"
#include "model/repositories/stores.h"
#include "ui/motion/curves.h"
#include "ui/navigation/sidebar_rows.h"
#include "ui/shortcuts/shortcut_matcher.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QDrag>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace tav::boards {

namespace {

constexpr double kSlotGap = 12;
constexpr double kMarkerHeight = 56;
constexpr double kInputHeight = 36;
constexpr double kEmptyArea = 32;
// How far a card's shadows reach beyond it (light palettes).
constexpr double kShadowReach = 48;
// Faces laid out at once reach this far below the part of the column on screen.
constexpr double kEagerReach = 1200;
// How long a turn after a frame lays out faces that stood as estimates.
constexpr qint64 kPendingBudgetMs = 6;

// The key of drop slot p among the slot levels, made once per index (every layout asks for all).
const QString &slotKey(qsizetype p)
{
    static QStringList keys;
    while (keys.size() <= p)
        keys.append(QString::number(keys.size()));
    return keys[p];
}

} // namespace

CardListView::CardListView(
    BoardScreen &screen, const QString &boardId, const QString &columnId, QWidget *parent)
    : QWidget(parent)
    , m_screen(screen)
    , m_boardId(boardId)
    , m_columnId(columnId)
    , m_checkLevels(this, 150, ui::easeOutCurve())
    , m_doneLevels(this, 280, ui::easeOutCurve())
    , m_slotLevels(this, 150, ui::easeOutCurve())
{
    // The levels decide sizes: each step lays the column out again.
    for (ui::ItemTweens *levels : {&m_checkLevels, &m_doneLevels, &m_slotLevels})
        levels->setStepAction([this] { layOut(); });
    setMouseTracking(true);
    // Tab reaches a column with cards and then walks its cards.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::OpenHandCursor);
    m_clickTimer.setSingleShot(true);
    connect(&m_clickTimer, &QTimer::timeout, this, [this] {
        const QString id = m_clickId;
        m_screen.openTask(id, true);
    });
}

void CardListView::setCards(const QList<model::Task> &cards, bool unlessEqual)
{
    if (unlessEqual && cards == m_cards)
        return;
    // A new order (a drop landed, a card came or went): the slots close at once, the card
    // stands where the slot was.
    const bool reordered = cards.size() != m_cards.size()
        || !std::equal(cards.begin(), cards.end(), m_cards.begin(),
            [](const model::Task &a, const model::Task &b) { return a.id == b.id; });
    if (reordered)
        for (qsizetype p = 0; p <= std::max(cards.size(), m_cards.size()); ++p)
            m_slotLevels.jump(slotKey(p), false);
    m_cards = cards;
    // The hovered card keeps its place only while it is still in the column.
    if (m_hoveredId && std::none_of(m_cards.begin(), m_cards.end(), [&](const model::Task &t) {
            return t.id == *m_hoveredId;
        }))
        m_hoveredId.reset();
    if (m_keyboardId && std::none_of(m_cards.begin(), m_cards.end(), [&](const model::Task &t) {
            return t.id == *m_keyboardId;
        }))
        m_keyboardId.reset();
    setFocusPolicy(m_cards.isEmpty() ? Qt::ClickFocus : Qt::StrongFocus);
    layOut();
}

void CardListView::setPeerDrop(const std::optional<PeerDrop> &drop)
{
    if (m_peerDrop == drop)
        return;
    m_peerDrop = drop;
    layOut();
}

TaskCardFace CardListView::faceFor(qsizetype index, bool hovered, bool feedback) const
{
    return TaskCardFace(m_cards[index],
        faceStateFor(index, hovered, feedback, ui::appThemeOf(this)), std::max(60, width()));
}

CardFaceState CardListView::faceStateFor(
    qsizetype index, bool hovered, bool feedback, const ui::AppTheme &theme) const
{
    const model::Task &task = m_cards[index];
    CardFaceState state;
    for (const model::Tag &label : cardLabels(task, m_screen.stores().tags().value()))
        state.labelColors.append(labelColor(theme, label));
    state.hovered = hovered;
    state.isFeedback = feedback;
    const bool done = task.completedAt.has_value();
    if (feedback) {
        state.checkReveal = done ? 1 : 0;
        state.doneLevel = done ? 1 : 0;
    } else {
        state.checkReveal = m_checkLevels.progress(task.id);
        state.doneLevel = m_doneLevels.progress(task.id);
    }
    state.presenceBorder = peerOnCard(m_screen.stores().currentSpace().value(), m_screen.presence(),
        m_screen.board() ? std::optional(m_screen.board()->id) : std::nullopt, task.id);
    return state;
}

void CardListView::finishAnimations()
{
    for (ui::ItemTweens *levels : {&m_checkLevels, &m_doneLevels, &m_slotLevels})
        levels->finish();
}

void CardListView::aimLevels()
{
    const QString draggedId = m_dragged ? m_dragged->id : QString();
    for (const model::Task &task : m_cards) {
        const bool done = task.completedAt.has_value();
        const bool hovered = m_hoveredId && *m_hoveredId == task.id && !m_draggingId;
        if (!m_levelsKnown.contains(task.id)) {
            m_levelsKnown.insert(task.id);
            m_checkLevels.jump(task.id, hovered || done);
            m_doneLevels.jump(task.id, done);
        } else {
            m_checkLevels.set(task.id, hovered || done);
            m_doneLevels.set(task.id, done);
        }
    }
    for (qsizetype p = 0; p <= m_cards.size(); ++p)
        m_slotLevels.set(
            slotKey(p), m_dragged && slotIsActive(m_cards, draggedId, m_hoverIndex, p));
}

void CardListView::layOut()
{
    // A level set while laying out asks for another layout: this one takes it in.
    if (m_layingOut)
        return;
    m_layingOut = true;
    aimLevels();
    m_faces.clear();
    m_cardRects.clear();
    m_slotRects.clear();
    m_markerRect.reset();
    const double w = std::max(60, width());
    const qsizetype n = m_cards.size();
    // Faces are laid out at once down to a screen below what the column shows; the others stand
    // as estimates until the turns after this frame lay them out (a column of hundreds of cards
    // shows a dozen).
    const QRect shown = visibleRegion().boundingRect();
    const double eagerBottom = (shown.isEmpty() ? 0.0 : double(shown.bottom())) + kEagerReach;
    bool estimated = false;
    QHash<QString, TaskCardFace> laidOut;
    laidOut.reserve(n);
    // The theme is looked up once: the look-up climbs the parents' properties.
    const ui::AppTheme theme = ui::appThemeOf(this);
    if (m_dragged) {
        QList<QColor> labels;
        for (const model::Tag &label : cardLabels(*m_dragged, m_screen.stores().tags().value()))
            labels.append(labelColor(theme, label));
        m_ghost = CardGhost(*m_dragged, labels, w);
    }
    double y = 0;
    for (qsizetype p = 0; p <= n; ++p) {
        if (m_peerDrop && std::min(m_peerDrop->index, n) == p) {
            m_markerRect = QRectF(0, y, w, kMarkerHeight);
            y += kMarkerHeight + cardface::kMarginBelow;
        }
        const double open = m_slotLevels.progress(slotKey(p));
        const double full = std::max(kSlotGap, m_ghost.height() + cardface::kMarginBelow);
        const double slot = kSlotGap + (full - kSlotGap) * open;
        m_slotRects.append(QRectF(0, y, w, slot));
        y += slot;
        if (p < n) {
            const model::Task &task = m_cards[p];
            const bool hovered = m_hoveredId && *m_hoveredId == task.id && !m_draggingId;
            const CardFaceState state = faceStateFor(p, hovered, false, theme);
            const auto kept = m_facesById.constFind(task.id);
            if (kept != m_facesById.constEnd() && kept->isLaidOutFor(task, state, w)) {
                m_faces.append(*kept);
            } else if (y < eagerBottom || (m_layingOutPending && !m_pendingBudget.hasExpired())) {
                m_faces.append(TaskCardFace(task, state, w));
            } else {
                m_faces.append(TaskCardFace::estimate(task, state, w));
                estimated = true;
            }
            laidOut.insert(task.id, m_faces.last());
            m_cardRects.append(QRectF(0, y, w, m_faces.last().height()));
            y += m_faces.last().height() + cardface::kMarginBelow;
        }
    }
    m_facesById = std::move(laidOut);
    if (m_input) {
        m_inputRect = QRectF(0, y, w, kInputHeight);
        m_input->setGeometry(m_inputRect.toRect().adjusted(10, 2, -10, -2));
        y += kInputHeight + cardface::kMarginBelow;
    } else if (n == 0) {
        y += kEmptyArea;
    }
    const double height = std::ceil(y);
    if (height != m_contentHeight) {
        m_contentHeight = height;
        setFixedHeight(int(height));
        updateGeometry();
        emit contentHeightChanged();
    }
    update();
    m_layingOut = false;
    if (estimated && !m_pendingQueued) {
        m_pendingQueued = true;
        QTimer::singleShot(0, this, &CardListView::layOutPending);
    }
    relayDraft();
}

void CardListView::layOutPending()
{
    m_pendingQueued = false;
    // The estimates from the top lay out for a few milliseconds a turn.
    m_pendingBudget.setRemainingTime(kPendingBudgetMs);
    m_layingOutPending = true;
    layOut();
    m_layingOutPending = false;
}

bool CardListView::hasEstimatedFaces() const
{
    return std::any_of(
        m_faces.cbegin(), m_faces.cend(), [](const TaskCardFace &f) { return f.isEstimate(); });
}

void CardListView::relayDraft()
{
    const std::optional<ItemDraft> draft = m_draftRelay.update(m_columnId,
        m_dragged ? std::optional<QString>(m_dragged->id) : std::nullopt, m_hoverIndex,
        m_cards.size());
    if (draft)
        QTimer::singleShot(0, this, [this, d = *draft] { m_screen.relayCardDraft(d); });
}

QSize CardListView::sizeHint() const
{
    return QSize(268, int(m_contentHeight));
}

void CardListView::resizeEvent(QResizeEvent *)
{
    layOut();
}

QRectF CardListView::cardRect(qsizetype i) const
{
    return i >= 0 && i < m_cardRects.size() ? m_cardRects[i] : QRectF();
}

std::optional<qsizetype> CardListView::cardAt(const QPointF &point) const
{
    for (qsizetype i = 0; i < m_cardRects.size(); ++i)
        if (m_cardRects[i].contains(point))
            return i;
    return std::nullopt;
}

qsizetype CardListView::slotAt(double y) const
{
    const qsizetype n = m_cardRects.size();
    for (qsizetype p = 0; p < n; ++p)
        if (y < m_cardRects[p].center().y())
            return p;
    return n;
}

void CardListView::dragOver(
    const std::optional<model::Task> &dragged, const std::optional<QPointF> &at)
{
    if (!dragged) {
        clearDrag();
        return;
    }
    const bool changedCard = !m_dragged || *m_dragged != *dragged;
    const std::optional<qsizetype> before = m_hoverIndex;
    m_dragged = dragged;
    if (at) {
        const qsizetype slot = slotAt(at->y());
        if (slotTakesHover(m_cards, dragged->id, slot))
            m_hoverIndex = slot;
    }
    // A move within the same slot's zone changes nothing of the column's layout.
    if (changedCard || m_hoverIndex != before)
        layOut();
}

qsizetype CardListView::landingIndexNow() const
{
    return landingIndex(m_cards, m_dragged ? m_dragged->id : QString(), m_hoverIndex);
}

void CardListView::clearDrag()
{
    if (!m_dragged && !m_hoverIndex)
        return;
    m_dragged.reset();
    m_hoverIndex.reset();
    layOut();
}

void CardListView::paintEvent(QPaintEvent *event)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The column shows a few of its cards through its scroll area: only what lies in the exposed
    // part is painted (with room for the shadows of a light palette).
    const QRectF exposed = QRectF(event->rect()).adjusted(0, -kShadowReach, 0, kShadowReach);
    if (m_markerRect) {
        // A co-worker's card would land here.
        QPainterPath path;
        path.addRoundedRect(m_markerRect->adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        painter.fillPath(path, ui::withOpacity(m_peerDrop->color, 0.08));
        painter.setPen(QPen(m_peerDrop->color, 1.5));
        painter.drawPath(path);
    }
    // The dragged card's ghost in every slot opening or open, cut to the slot.
    for (qsizetype p = 0; p < m_slotRects.size(); ++p) {
        if (m_ghost.height() <= 0 || m_slotRects[p].height() <= kSlotGap
            || !m_slotRects[p].intersects(exposed))
            continue;
        painter.save();
        painter.setClipRect(m_slotRects[p]);
        m_ghost.paint(painter, m_slotRects[p].topLeft(), theme);
        painter.restore();
    }
    // The cards stand in order from top to bottom: the first one reaching into the exposed part
    // is found by halving.
    const auto first = std::partition_point(m_cardRects.cbegin(), m_cardRects.cend(),
        [&](const QRectF &card) { return card.bottom() < exposed.top(); });
    for (qsizetype i = first - m_cardRects.cbegin(); i < m_faces.size(); ++i) {
        if (m_cardRects[i].top() > exposed.bottom())
            break;
        const TaskCardFace &face = m_faces[i];
        const bool lifted = m_draggingId && *m_draggingId == m_cards[i].id;
        painter.save();
        if (lifted)
            painter.setOpacity(0.35);
        face.paint(painter, m_cardRects[i].topLeft(), theme,
            TaskCardFace::borderColor(theme, face.state()));
        painter.restore();
    }
    if (const std::optional<QString> keyboard = keyboardCardId()) {
        // The keyboard's card: an accent ring just outside its border.
        for (qsizetype i = 0; i < m_cards.size(); ++i)
            if (m_cards[i].id == *keyboard && i < m_cardRects.size()) {
                QPainterPath ring;
                ring.addRoundedRect(m_cardRects[i].adjusted(-2, -2, 2, 2), 12, 12);
                painter.setPen(QPen(ui::effectiveAccentColor(theme), 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(ring);
            }
    }
    if (m_input) {
        QPainterPath path;
        path.addRoundedRect(m_inputRect.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        painter.fillPath(path, theme.palette.inputFill);
        painter.setPen(QPen(ui::effectiveAccentColor(theme), 1.5));
        painter.drawPath(path);
    }
}

void CardListView::setHovered(const std::optional<qsizetype> &index)
{
    const std::optional<QString> id
        = index ? std::optional<QString>(m_cards[*index].id) : std::nullopt;
    if (id == m_hoveredId)
        return;
    if (m_hoveredId)
        m_screen.cardLeft(*m_hoveredId);
    m_hoveredId = id;
    if (index) {
        m_screen.cardEntered(m_cards[*index]);
        // The card takes the keys for Delete, but never from a text input.
        if (!ui::isTextFieldFocused() && !hasFocus())
            setFocus(Qt::MouseFocusReason);
    }
    layOut();
}

void CardListView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (m_pressAt && m_pressId && (event->buttons() & Qt::LeftButton)) {
        if ((pos - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
            const QString id = *m_pressId;
            m_pressId.reset();
            for (qsizetype i = 0; i < m_cards.size(); ++i)
                if (m_cards[i].id == id) {
                    startDrag(i, *m_pressAt - m_cardRects[i].topLeft());
                    return;
                }
        }
        return;
    }
    setHovered(cardAt(pos));
}

void CardListView::leaveEvent(QEvent *)
{
    setHovered(std::nullopt);
}

void CardListView::mousePressEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    const std::optional<qsizetype> index = cardAt(pos);
    if (event->button() == Qt::RightButton) {
        if (index)
            showCardMenu(m_cards[*index].id, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !index) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The done check of a hovered or done card.
    const QRectF check = m_faces[*index].checkRect();
    if (!check.isEmpty() && check.translated(m_cardRects[*index].topLeft()).contains(pos)) {
        const QString id = m_cards[*index].id;
        m_screen.record([this, id] { m_screen.stores().tasks().toggleTaskDone(id); });
        event->accept();
        return;
    }
    m_pressAt = pos;
    m_pressId = m_cards[*index].id;
    event->accept();
}

void CardListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressId) {
        // A single click opens the card once the double-click time has passed without a second.
        m_clickId = *m_pressId;
        m_clickTimer.start(QApplication::styleHints()->mouseDoubleClickInterval());
    }
    m_pressAt.reset();
    m_pressId.reset();
    QWidget::mouseReleaseEvent(event);
}

void CardListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_clickTimer.stop();
    m_pressAt.reset();
    m_pressId.reset();
    openNewTaskInput();
}

void CardListView::keyPressEvent(QKeyEvent *event)
{
    // The card reached with Tab, else the one under the pointer.
    const std::optional<QString> card = m_keyboardId ? m_keyboardId : m_hoveredId;
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && event->modifiers() == Qt::NoModifier && card && !ui::isTextFieldFocused()) {
        event->accept();
        m_screen.confirmDeleteTask(*card);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier && !event->isAutoRepeat() && m_keyboardId) {
        event->accept();
        m_screen.openTask(*m_keyboardId, true);
        return;
    }
    event->ignore();
}

std::optional<QString> CardListView::keyboardCardId() const
{
    return hasFocus() ? m_keyboardId : std::nullopt;
}

void CardListView::setKeyboardCard(const std::optional<qsizetype> &index)
{
    const std::optional<QString> id = index && *index >= 0 && *index < m_cards.size()
        ? std::optional<QString>(m_cards[*index].id)
        : std::nullopt;
    if (id == m_keyboardId)
        return;
    m_keyboardId = id;
    if (index && id) {
        // The column's scroll area brings the card into sight.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                if (area->widget() && area->widget()->isAncestorOf(this)) {
                    const QPoint centre
                        = mapTo(area->widget(), cardRect(*index).center().toPoint());
                    area->ensureVisible(
                        centre.x(), centre.y(), 0, int(cardRect(*index).height() / 2) + 8);
                }
                break;
            }
    }
    update();
}

void CardListView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason)
        setKeyboardCard(0);
    else if (event->reason() == Qt::BacktabFocusReason)
        setKeyboardCard(m_cards.size() - 1);
}

void CardListView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // A dialog or menu over the board keeps the card for when the keyboard comes back.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        setKeyboardCard(std::nullopt);
    update();
}

bool CardListView::focusNextPrevChild(bool next)
{
    // Tab walks the cards of the column before it leaves for the next control.
    if (m_keyboardId && hasFocus()) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < m_cards.size(); ++i)
            if (m_cards[i].id == *m_keyboardId)
                at = i;
        const qsizetype to = at + (next ? 1 : -1);
        if (at >= 0 && to >= 0 && to < m_cards.size()) {
            setKeyboardCard(to);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void CardListView::startDrag(qsizetype index, const QPointF &grab)
{
    const model::Task task = m_cards[index];
    m_clickTimer.stop();
    // The picture under the pointer: the face as drag image, tilted, as wide as the card.
    const TaskCardFace face = faceFor(index, false, true);
    const ui::AppTheme theme = ui::appThemeOf(this);
    const double margin = 24;
    const qreal dpr = devicePixelRatioF();
    QPixmap pixmap(QSize(int(face.width() + 2 * margin), int(face.height() + 2 * margin)) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(margin + face.width() / 2, margin + face.height() / 2);
        p.rotate(cardface::kDragTilt * 180 / M_PI);
        p.translate(-face.width() / 2, -face.height() / 2);
        face.paint(p, QPointF(0, 0), theme, TaskCardFace::borderColor(theme, face.state()));
    }
    m_draggingId = task.id;
    BoardScreen &screen = m_screen;
    screen.reportActiveItems({task.id}, model::PeerActivity::dragging);
    m_screen.cardLeft(task.id);
    m_hoveredId.reset();
    layOut();
    QPointer<CardListView> self(this);
    auto *drag = new QDrag(this);
    drag->setMimeData(makeDragPayload(cardMimeType(), task.id));
    drag->setPixmap(pixmap);
    drag->setHotSpot((grab + QPointF(margin, margin)).toPoint());
    {
        const BoardDragScope running;
        drag->exec(Qt::MoveAction);
    }
    // Dropped anywhere or cancelled: the card is no longer in the user's hands.
    screen.reportActiveItems({}, std::nullopt);
    if (!self)
        return;
    m_draggingId.reset();
    layOut();
}

QList<ui::MenuEntry> cardMenuEntries()
{
    return {
        {0xF291, QStringLiteral("Edit"), QStringLiteral("edit")},
        ui::menuDivider(),
        {0xF546, QStringLiteral("Delete"), QStringLiteral("delete"), true},
    };
}

void CardListView::showCardMenu(const QString &taskId, const QPoint &globalPos)
{
    QPointer<CardListView> self(this);
    ui::showEntryMenu(this, globalPos, cardMenuEntries(), ui::MenuEntryStyle::board,
        [self, taskId](const QString &value) {
            if (!self)
                return;
            if (value == QLatin1String("edit"))
                self->m_screen.openTask(taskId);
            else if (value == QLatin1String("delete"))
                self->m_screen.confirmDeleteTask(taskId);
        });
}

void CardListView::openNewTaskInput()
{
    if (m_input) {
        m_input->setFocus(Qt::OtherFocusReason);
        return;
    }
    const ui::AppTheme theme = ui::appThemeOf(this);
    m_inputClosed = false;
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("newTaskInput"));
    m_input->setPlaceholderText(QStringLiteral("New task"));
    m_input->setFont(ui::bodyFont(13, 500));
    m_input->setFrame(false);
    m_input->setCursor(Qt::IBeamCursor);
    m_input->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; "
                       "padding: 0; font-size: 13px; font-weight: 500; }")
            .arg(theme.palette.text.name(QColor::HexArgb)));
    QPalette palette = m_input->palette();
    palette.setColor(QPalette::PlaceholderText, theme.palette.textMuted);
    m_input->setPalette(palette);
    m_input->installEventFilter(this);
    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        // The field gives up the keyboard, which closes it; the new card stays. A title that
        // could not be stored stays in the field.
        if (submitNewTask() && m_input)
            m_input->clearFocus();
    });
    m_input->show();
    layOut();
    m_input->setFocus(Qt::OtherFocusReason);
}

bool CardListView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                closeNewTaskInput(false);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            if (!m_inputClosed)
                QTimer::singleShot(0, this, [this] { closeNewTaskInput(true); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool CardListView::submitNewTask()
{
    if (!m_input)
        return true;
    const std::optional<QString> title = newTaskTitle(m_input->text());
    if (!title)
        return true;
    const QString typed = m_input->text();
    m_input->clear();
    const QString boardId = m_boardId;
    const QString columnId = m_columnId;
    const bool ok = m_screen.record([this, boardId, columnId, title] {
        m_screen.stores().tasks().createTask(boardId, columnId, *title);
    });
    // A failed write gives the title back to the input while it is still there.
    if (!ok && m_input)
        m_input->setText(typed);
    return ok;
}

void CardListView::closeNewTaskInput(bool submit)
{
    if (m_inputClosed || !m_input)
        return;
    m_inputClosed = true;
    if (submit)
        submitNewTask();
    QLineEdit *input = m_input;
    const bool hadFocus = input->hasFocus();
    m_input = nullptr;
    input->removeEventFilter(this);
    input->hide();
    input->deleteLater();
    layOut();
    // The keys go back to the board (unless a click put them elsewhere).
    if (hadFocus || !QApplication::focusWidget())
        m_screen.setFocus(Qt::OtherFocusReason);
}

} // namespace tav::boards
