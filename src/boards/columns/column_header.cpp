/*
 * Draws the strip on top of a board column and turns input on it into commands: add a task,
 * rename, drag, use as done list, delete. Hover, focus, resizing and setColumn() all lead to
 * refreshButtons(), which decides what the two buttons show; painting then reads that outcome to
 * choose between the count and the add button. Changes to the stores run through the screen's
 * commands, while the header draws its own copy of the column until setColumn() brings a new one.
 * Drag, menu and dialog may end after the header is gone, so their last steps use guarded pointers
 * or copied values.
 */
#include "boards/columns/column_header.h"

#include "boards/board_screen.h"
#include "boards/columns/drag_payload.h"
#include "boards/dialogs/board_dialogs.h"
#include "boards/logic/board_rules.h"
#include "boards/logic/card_face_rules.h"
#include "model/repositories/stores.h"
#include "ui/buttons/tap_target.h"
#include "ui/navigation/sidebar_rows.h"
#include "ui/theme/colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/shadows.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

namespace tav::boards {

namespace {

constexpr double kHeight = 44;
constexpr double kPadX = 12;
// These code points lie in Unicode's private use area, so what they look like depends wholly on
// the font that draws them.
constexpr char32_t kGrip = 0xF343;
constexpr char32_t kMenu = 0xF3EE;
constexpr char32_t kCheck = 0xF1F1;
constexpr char32_t kCircle = 0xF20B;

// Used for painting, for eliding and for the rename field. The field's style sheet repeats the
// size and weight as text, so a change here has to be made there too.
QFont nameFont()
{
    return ui::bodyFont(14, 600);
}

} // namespace

namespace detail {

// A glyph button of the header. While not shown it draws nothing, shows no tooltip and lets
// presses through to the header, yet Tab still reaches it (and shows it).
class HeaderButton : public ui::TapTarget
{
public:
    HeaderButton(char32_t glyph, double glyphSize, bool accentWhenHovered,
        std::function<void()> onTap, QWidget *parent)
        : ui::TapTarget(std::move(onTap), parent)
        , m_glyph(glyph)
        , m_glyphSize(glyphSize)
        , m_accentWhenHovered(accentWhenHovered)
    {
        setCursor(Qt::PointingHandCursor);
    }

    bool isShown() const { return m_shown; }
    void setShown(bool shown)
    {
        // refreshButtons() calls this on every hover, focus change and resize, so an unchanged
        // state returns early and costs no repaint.
        if (m_shown == shown)
            return;
        m_shown = shown;
        setCursor(shown ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }

protected:
    bool acceptsTaps() const override { return m_shown; }

    bool event(QEvent *event) override
    {
        if (!m_shown && event->type() == QEvent::ToolTip) {
            // Handled but left unaccepted, the tooltip request moves on to the parent widget
            // instead of showing this button's text.
            event->ignore();
            return true;
        }
        return ui::TapTarget::event(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (!m_shown) {
            // An ignored press goes on to the header, so a right click on the invisible button
            // still opens the column menu there.
            event->ignore();
            return;
        }
        ui::TapTarget::mousePressEvent(event);
    }

    // The second press of a quick pair arrives as a double click. It is passed to the header,
    // whose own handler leaves out the add button's place so that no rename starts from there.
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->ignore(); }

    void paintEvent(QPaintEvent *) override
    {
        if (!m_shown)
            return;
        const ui::AppTheme theme = ui::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_accentWhenHovered && isHovered() ? ui::effectiveAccentColor(theme)
                                                                : theme.palette.textMuted;
        ui::drawGlyph(painter, QRectF(rect()), m_glyph, m_glyphSize, color);
    }

private:
    char32_t m_glyph;
    double m_glyphSize;
    bool m_accentWhenHovered;
    bool m_shown = false;
};

} // namespace detail

// Keeps a reference to the screen, which must therefore outlive the header. The name, count and id
// stay unset until setColumn() is called.
ColumnHeader::ColumnHeader(BoardScreen &screen, const QString &boardId, QWidget *parent)
    : QWidget(parent)
    , m_screen(screen)
    , m_boardId(boardId)
{
    // Without tracking, moves would arrive only while a mouse button is held, and the open hand
    // over the grip would not appear on plain hovering.
    setMouseTracking(true);
    setFixedHeight(int(kHeight));
    setAttribute(Qt::WA_Hover);
    m_add = new detail::HeaderButton(
        ui::icons::plus, 14, true,
        [this] {
            if (onAddTask)
                onAddTask();
        },
        this);
    m_add->setObjectName(QStringLiteral("columnAddButton"));
    m_add->setToolTip(QStringLiteral("New task"));
    m_menu = new detail::HeaderButton(
        kMenu, 16, false,
        [this] {
            // At the pointer when pressed with it, under the button when reached with Tab.
            showColumnMenu(m_menu->underMouse() ? QCursor::pos()
                                                : m_menu->mapToGlobal(m_menu->rect().bottomLeft()));
        },
        this);
    m_menu->setObjectName(QStringLiteral("columnMenuButton"));
    // The filter sees the buttons' focus changes, which would otherwise not reach the header, so
    // that tabbing onto a button reveals it.
    for (QWidget *button : {static_cast<QWidget *>(m_add), static_cast<QWidget *>(m_menu)})
        button->installEventFilter(this);
    refreshButtons();
}

ui::TapTarget *ColumnHeader::addButton() const
{
    return m_add;
}

ui::TapTarget *ColumnHeader::menuButton() const
{
    return m_menu;
}

bool ColumnHeader::addButtonShown() const
{
    return m_add->isShown();
}

bool ColumnHeader::menuButtonShown() const
{
    return m_menu->isShown();
}

// Keyboard focus on either button counts like hovering, so a user moving with Tab sees both
// buttons without the pointer being near.
bool ColumnHeader::revealed() const
{
    return m_hovered || m_add->hasFocus() || m_menu->hasFocus();
}

// Has to run after any change to the hover state, the focus, the count or the width, since the
// buttons keep no link to these themselves. With no hover or focus, a count of 3 hides both
// buttons, while a count of 0 leaves the add button showing.
void ColumnHeader::refreshButtons()
{
    const bool shown = revealed();
    // The count stands where the button is until the header is hovered; an empty column shows
    // the button all the time. Neither button moves.
    m_add->setShown(shown || m_count == 0);
    m_menu->setShown(shown);
    m_add->setGeometry(addRect().toRect());
    m_menu->setGeometry(menuRect().toRect());
    update();
}

QSize ColumnHeader::sizeHint() const
{
    return QSize(284, int(kHeight));
}

// The count may have reached or left zero, which switches the add button on or off, so a repaint
// alone would not do. An open rename field keeps its typed text; its commit is compared with the
// name set here last.
void ColumnHeader::setColumn(const model::BoardColumn &column, qsizetype cardCount)
{
    m_column = column;
    m_count = cardCount;
    refreshButtons();
}

// Looked up in the stores on each call instead of being kept, so the menu and drag picture follow
// the current board. A board that is no longer listed gives false.
bool ColumnHeader::isDoneColumn() const
{
    for (const model::Board &board : m_screen.stores().boards().value())
        if (board.id == m_boardId)
            return model::BoardRepository::doneColumnOf(board) == m_column.id;
    return false;
}

QRectF ColumnHeader::gripRect() const
{
    return QRectF(kPadX, 0, 16, height());
}

// Measured from the right edge: at a width of 284 it spans x 252 to 272 and, in a height of 44, y
// 11 to 33.
QRectF ColumnHeader::menuRect() const
{
    return QRectF(width() - kPadX - 20, (height() - 22) / 2.0, 20, 22);
}

QRectF ColumnHeader::addRect() const
{
    // Left of the menu's place whether or not the menu shows, so that the pointer coming over
    // the header does not move it.
    const double right = menuRect().left() - 4;
    return QRectF(right - 22, (height() - 22) / 2.0, 22, 22);
}

void ColumnHeader::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    if (m_hovered) {
        // Only the top corners are rounded, with radius 9 from the 18 by 18 arc boxes; the bottom
        // stays square to meet the border line, which is painted afterwards so the fill does not
        // cover it.
        QPainterPath path;
        path.moveTo(box.left(), box.bottom());
        path.lineTo(box.left(), box.top() + 9);
        path.arcTo(QRectF(box.left(), box.top(), 18, 18), 180, -90);
        path.lineTo(box.right() - 9, box.top());
        path.arcTo(QRectF(box.right() - 18, box.top(), 18, 18), 90, -90);
        path.lineTo(box.right(), box.bottom());
        path.closeSubpath();
        painter.fillPath(path, theme.palette.hover);
    }
    painter.fillRect(QRectF(0, height() - 1, width(), 1), theme.palette.border);
    if (m_hovered && !m_dragging)
        ui::drawGlyph(painter, gripRect(), kGrip, 16, theme.palette.textMuted);
    const double nameLeft = gripRect().right() + 8;
    // Count and add button exclude each other, and the button's state decides. An empty column
    // therefore never shows a 0.
    const bool showCount = !m_add->isShown();
    // The right limit for the name. At width 284 it is 226 with the add button; with a count 7
    // wide it is 284 - 12 - 7 - 8 = 257. The name starts at 36 and stops 8 before the limit, so it
    // gets 182 or 213.
    double right = addRect().left();
    if (showCount) {
        painter.setFont(ui::bodyFont(12));
        painter.setPen(theme.palette.textMuted);
        const QString count = QString::number(m_count);
        const double w = QFontMetricsF(painter.font()).horizontalAdvance(count);
        painter.drawText(QRectF(width() - kPadX - w - 1, 0, w + 2, height()),
            Qt::AlignRight | Qt::AlignVCenter, count);
        right = width() - kPadX - w - 8;
    }
    if (!m_rename) {
        painter.setFont(nameFont());
        painter.setPen(theme.palette.text);
        // A very narrow header would make the width negative, so it is held at zero.
        const double w = std::max(0.0, right - 8 - nameLeft);
        const QString name = QFontMetricsF(nameFont()).elidedText(m_column.name, Qt::ElideRight, w);
        painter.drawText(QRectF(nameLeft, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    }
}

void ColumnHeader::enterEvent(QEnterEvent *)
{
    // Qt sends a parent no leave event when the pointer moves onto its child, so this stays true
    // over the buttons and they do not vanish under the pointer.
    m_hovered = true;
    refreshButtons();
}

void ColumnHeader::leaveEvent(QEvent *)
{
    m_hovered = false;
    setCursor(Qt::ArrowCursor);
    refreshButtons();
}

void ColumnHeader::mousePressEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (event->button() == Qt::RightButton) {
        showColumnMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The zone that starts a drag is wider than the drawn grip: x 8 to 36 instead of 12 to 28,
    // ending where the name begins. A press elsewhere leaves m_pressAt empty, so moving from there
    // drags nothing.
    if (gripRect().adjusted(-4, 0, 8, 0).contains(pos))
        m_pressAt = pos;
}

void ColumnHeader::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    setCursor(m_hovered && gripRect().contains(pos) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    if (m_pressAt && (event->buttons() & Qt::LeftButton)
        && (pos - *m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag because exec() runs its own event loop and the release may never
        // reach this widget; a press left behind could start a second drag.
        m_pressAt.reset();
        startDrag();
    }
}

void ColumnHeader::mouseReleaseEvent(QMouseEvent *)
{
    m_pressAt.reset();
}

void ColumnHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    const double nameLeft = gripRect().right() + 8;
    if (event->button() == Qt::LeftButton && event->position().x() >= nameLeft
        && !addRect().contains(event->position()))
        startColumnRename();
}

// Also called directly with a null event by startColumnRename() to place the new field, so the
// event must not be read here.
void ColumnHeader::resizeEvent(QResizeEvent *)
{
    refreshButtons();
    if (m_rename)
        m_rename->setGeometry(int(gripRect().right() + 4), 7,
            width() - int(gripRect().right()) - 12, int(kHeight) - 14);
}

// Paints the picture that follows the pointer: a 220 by 44 box inside a margin of 48 that leaves
// room for the shadows, 316 by 140 in all. The pixmap is scaled by the device pixel ratio, so the
// drawing itself stays in logical units.
QPixmap ColumnHeader::columnDragPreview() const
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    const double w = 220, h = 44, margin = 48;
    const qreal dpr = devicePixelRatioF();
    QPixmap pixmap(QSize(int(w + 2 * margin), int(h + 2 * margin)) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(margin, margin, w, h);
    if (!theme.palette.isDark)
        ui::paintBoxShadows(painter, box, 10,
            {{QColor(0, 0, 0, 51), QPointF(0, 2), 4, 0},
                {QColor(0, 0, 0, 31), QPointF(0, 16), 40, 0}});
    QPainterPath path;
    // Inset by 1 because the 2 wide pen is centred on the path; the outline then stays inside the
    // box.
    path.addRoundedRect(box.adjusted(1, 1, -1, -1), 10, 10);
    painter.fillPath(path, theme.palette.bar);
    const QColor accent = ui::effectiveAccentColor(theme);
    painter.setPen(QPen(accent, 2));
    painter.drawPath(path);
    double x = box.left() + 12;
    ui::drawGlyph(painter, QRectF(x, box.top(), 16, h), kGrip, 16, accent);
    x += 24;
    const QString count = QString::number(m_count);
    painter.setFont(ui::bodyFont(12));
    const double countW = QFontMetricsF(painter.font()).horizontalAdvance(count);
    const bool done = isDoneColumn();
    // The name takes what the fixed parts leave. With a done check and a count 7 wide: 268 - 12 -
    // 7 - 8 - 21 - 84 = 136, after which the check starts at 228 and the count at 249, ending at
    // 256.
    const double nameW = box.right() - 12 - countW - 8 - (done ? 21 : 0) - x;
    painter.setFont(nameFont());
    painter.setPen(theme.palette.text);
    painter.drawText(QRectF(x, box.top(), nameW, h), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(nameFont()).elidedText(m_column.name, Qt::ElideRight, nameW));
    x += nameW + 8;
    if (done) {
        ui::drawGlyph(painter, QRectF(x, box.top(), 13, h), kCheck, 13, ui::argb(kDoneGreen));
        x += 21;
    }
    painter.setFont(ui::bodyFont(12));
    painter.setPen(theme.palette.textMuted);
    painter.drawText(QRectF(x, box.top(), countW + 2, h), Qt::AlignLeft | Qt::AlignVCenter, count);
    return pixmap;
}

// Blocks until the drop or cancel, since exec() runs a nested event loop. The board may be rebuilt
// meanwhile and this header deleted, so after exec() members are touched only through the guarded
// pointer.
void ColumnHeader::startDrag()
{
    const QString columnId = m_column.id;
    m_dragging = true;
    update();
    if (onDragStarted)
        onDragStarted(columnId);
    QPointer<ColumnHeader> self(this);
    auto *drag = new QDrag(this);
    drag->setMimeData(makeDragPayload(columnMimeType(), columnId));
    drag->setPixmap(columnDragPreview());
    // The margin of 48 plus a point 20 into the box and halfway down its height, which puts the
    // pointer on the drawn grip.
    drag->setHotSpot(QPoint(48 + 20, 48 + 22));
    // Copied beforehand so that the end of the drag is reported even if the header, and the member
    // with it, is gone by then.
    const std::function<void()> ended = onDragEnded;
    {
        // The inner braces end this scope as soon as exec() returns, before the end of the drag is
        // reported.
        const BoardDragScope running;
        drag->exec(Qt::MoveAction);
    }
    if (self) {
        self->m_dragging = false;
        self->update();
    }
    if (ended)
        ended();
}

// Puts a line edit over the name; a second call while one is open does nothing. Created after the
// buttons, the field lies above them and covers their places.
void ColumnHeader::startColumnRename()
{
    if (m_rename)
        return;
    const ui::AppTheme theme = ui::appThemeOf(this);
    m_rename = new QLineEdit(m_column.name, this);
    m_rename->setObjectName(QStringLiteral("columnRenameField"));
    m_rename->setFont(nameFont());
    m_rename->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px "
                                           "solid %3; border-radius: 6px; padding: 0 6px; "
                                           "font-size: 14px; font-weight: 600; }"
                                           "QLineEdit:focus { border-color: %4; }")
                                .arg(theme.palette.inputFill.name(QColor::HexArgb),
                                    theme.palette.text.name(QColor::HexArgb),
                                    theme.palette.border.name(QColor::HexArgb),
                                    ui::effectiveAccentColor(theme).name(QColor::HexArgb)));
    m_rename->installEventFilter(this);
    connect(m_rename, &QLineEdit::returnPressed, this, &ColumnHeader::commitColumnRename);
    resizeEvent(nullptr);
    m_rename->show();
    m_rename->setFocus(Qt::OtherFocusReason);
    m_rename->selectAll();
    update();
}

bool ColumnHeader::eventFilter(QObject *watched, QEvent *event)
{
    // A button that takes or loses the keyboard shows or hides both (before it reacts itself).
    if ((watched == m_add || watched == m_menu)
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        refreshButtons();
    // A press outside the field commits, as the focus leaving it does.
    if (watched == m_rename && event->type() == QEvent::FocusOut)
        QTimer::singleShot(0, this, [this] { commitColumnRename(); });
    return QWidget::eventFilter(watched, event);
}

// Return and the loss of focus can both lead here for one edit; the first call clears m_rename and
// later ones return at once.
void ColumnHeader::commitColumnRename()
{
    if (!m_rename)
        return;
    QLineEdit *field = m_rename;
    const std::optional<QString> name = columnRenameResult(field->text(), m_column.name);
    m_rename = nullptr;
    // Read before hiding, which takes the focus away. It tells a commit by Return, where the
    // screen should get the keyboard, from one caused by a click elsewhere, where the new focus
    // must be left alone.
    const bool hadFocus = field->hasFocus();
    // Removed before hiding, as the focus loss that follows would otherwise queue another commit.
    field->removeEventFilter(this);
    field->hide();
    field->deleteLater();
    if (name) {
        const QString boardId = m_boardId;
        const QString columnId = m_column.id;
        m_screen.commands().change(
            [&] { m_screen.stores().boards().renameColumn(boardId, columnId, *name); });
    }
    if (hadFocus)
        m_screen.setFocus(Qt::OtherFocusReason);
    update();
}

// The value strings are what onColumnMenuResult() compares against, so both places must change
// together.
QList<ui::MenuEntry> columnMenuEntries(bool done, const ui::AppTheme &theme)
{
    ui::MenuEntry doneEntry {done ? kCheck : kCircle,
        done ? QStringLiteral("Done list \u00B7 on") : QStringLiteral("Use as done list"),
        QStringLiteral("done-column")};
    doneEntry.iconColor = done ? ui::argb(kDoneGreen) : theme.palette.textSecondary;
    return {
        doneEntry,
        ui::menuDivider(),
        {0xF546, QStringLiteral("Delete"), QStringLiteral("delete"), true},
    };
}

void ColumnHeader::showColumnMenu(const QPoint &globalPos)
{
    QPointer<ColumnHeader> self(this);
    ui::showEntryMenu(this, globalPos, columnMenuEntries(isDoneColumn(), ui::appThemeOf(this)),
        ui::MenuEntryStyle::board, [self](const QString &value) {
            if (self)
                self->onColumnMenuResult(value);
        });
}

void ColumnHeader::onColumnMenuResult(const QString &value)
{
    if (value == QLatin1String("delete")) {
        confirmDeleteColumn();
    } else if (value == QLatin1String("done-column")) {
        const QString boardId = m_boardId;
        // Picking the entry toggles: on the done column it passes no id, which clears the mark,
        // and on another column it passes this one's id. The state is read again at the pick, not
        // taken from when the menu opened.
        const std::optional<QString> columnId
            = isDoneColumn() ? std::nullopt : std::optional<QString>(m_column.id);
        m_screen.commands().change(
            [&] { m_screen.stores().boards().setDoneColumn(boardId, columnId); });
    }
}

void ColumnHeader::confirmDeleteColumn()
{
    // The dialog acts on the ids fixed now, whatever is rebuilt while it is open.
    QPointer<BoardScreen> screen(&m_screen);
    const QString boardId = m_boardId;
    const QString columnId = m_column.id;
    showConfirmDialog(this,
        {QStringLiteral("Delete list?"),
            QStringLiteral("All tasks in this list will be deleted as well.")},
        [screen, boardId, columnId] {
            // Only the screen is checked, because the callback uses nothing of the header and
            // still works after a rebuild has replaced it.
            if (!screen)
                return;
            // No undo step: columns record none. A failure stops before the column goes.
            screen->commands().change([&] {
                screen->stores().tasks().deleteColumnTasks(boardId, columnId);
                screen->stores().boards().deleteColumn(boardId, columnId);
            });
        });
}

} // namespace tav::boards
