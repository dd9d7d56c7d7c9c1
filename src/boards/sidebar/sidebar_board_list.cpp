/*
 * Shows boards and their folders as rows in the sidebar and carries out what the user does with
 * them, from opening, folding and dragging to creating, renaming and deleting. Data runs in a
 * circle: a change in the stores triggers a rebuild that replaces the row widgets, and the rows'
 * callbacks lead through menus and prompts to a write on the stores, which can start the next
 * rebuild. Menus and prompts answer after the call that opened them has returned, so their
 * callbacks carry ids and a guarded pointer instead of row data. Edit rights are fixed into the
 * rows when they are built.
 */
#include "boards/sidebar/sidebar_board_list.h"

#include "boards/columns/drag_payload.h"
#include "boards/dialogs/board_dialogs.h"
#include "boards/dialogs/new_board_dialog.h"
#include "boards/logic/board_commands.h"
#include "model/repositories/collapsed_folders_notifier.h"
#include "model/repositories/stores.h"
#include "ui/navigation/sidebar_rows.h"
#include "ui/notices/snack_bar.h"
#include "ui/theme/colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tav::boards {

namespace {

// Shared by the board row, its drag chip and the "New board" entry, so that the three look alike.
constexpr char32_t kBoardGlyph = 0xF38A;
constexpr char32_t kRenameGlyph = 0xF43D;
constexpr char32_t kDuplicateGlyph = 0xF252;
constexpr char32_t kDeleteGlyph = 0xF546;
constexpr char32_t kNewFolderGlyph = 0xF30D;
constexpr double kFolderRowHeight = 34;

// The drag source and the folder row's enter and drop handlers must agree on this type; a drag
// that carries another type is ignored by the folder.
QString boardMimeType()
{
    return QStringLiteral("application/x-tavrino-board");
}

// The chip under the pointer while a board is dragged.
QPixmap boardDragChip(const QWidget *context, const QString &name)
{
    const ui::AppTheme theme = ui::appThemeOf(context);
    const QFont font = ui::bodyFont(13);
    // Left padding, glyph, gap, text and right padding, rounded up so the name is not cut. A name
    // 80.3 wide gives 10 + 14 + 8 + 80.3 + 12 = 124.3, so 125.
    const double w = std::ceil(10 + 14 + 8 + QFontMetricsF(font).horizontalAdvance(name) + 12);
    // The transparent margin leaves room for the shadow, which reaches at most 5 px beyond the
    // box.
    const double h = 30, margin = 12;
    const qreal dpr = context->devicePixelRatioF();
    // The pixmap is allocated in device pixels and then given the ratio, so the painting below
    // works in logical pixels. A box of 125 by 30 needs 149 by 54 with its margins, which is 298
    // by 108 pixels at a ratio of 2.
    QPixmap pixmap(QSize(int(w + 2 * margin), int(h + 2 * margin)) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(margin, margin, w, h);
    QPainterPath path;
    // Inset by half a pixel so that the 1 px outline covers whole pixels instead of blurring over
    // two.
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // The shadow is three faint layers, each larger than the last and moved 2 px down. They
    // overlap near the box and thin out away from it; the third reaches 1 px above the box, 3 px
    // to the sides and 5 px below. The dark theme goes without and relies on the border.
    if (!theme.palette.isDark)
        for (int i = 1; i <= 3; ++i) {
            QPainterPath shade;
            shade.addRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 8 + i, 8 + i);
            p.fillPath(shade, QColor(0, 0, 0, 12));
        }
    p.fillPath(path, theme.palette.raised);
    p.setPen(QPen(theme.palette.border, 1));
    p.drawPath(path);
    ui::drawGlyph(
        p, QRectF(box.left() + 10, box.top(), 14, h), kBoardGlyph, 14, theme.palette.textSecondary);
    p.setFont(font);
    p.setPen(theme.palette.text);
    // The text starts at 32, the sum of the padding, glyph and gap counted into the width above.
    p.drawText(
        QRectF(box.left() + 32, box.top(), w - 32, h), Qt::AlignLeft | Qt::AlignVCenter, name);
    return pixmap;
}

// A board row: a sidebar row that an editor can drag onto a folder while no filter is active.
class BoardRow : public ui::SidebarItemRow
{
public:
    BoardRow(const BoardListRow &row, bool draggable, std::function<void()> onTap,
        std::function<void(QPoint)> onSecondary,
        const QList<ui::ItemPresenceBadge::Viewer> &coViewers, QWidget *parent)
        : ui::SidebarItemRow(kBoardGlyph, row.board.name, row.selected, row.indent,
            std::move(onTap), std::move(onSecondary), new ui::ItemPresenceBadge(parent), parent)
        , m_boardId(row.board.id)
        , m_name(row.board.name)
        , m_draggable(draggable)
    {
        setObjectName(QStringLiteral("boardRow:") + row.board.id);
        // The badge is created in the base class call, before this class has members to keep it
        // in, so it is fetched back from the children here. This relies on the base row having
        // taken the badge in as a child: the pointer is used without a check.
        m_badge = findChild<ui::ItemPresenceBadge *>();
        m_badge->setObjectName(QStringLiteral("presenceBadge"));
        m_badge->setRingColor(ui::appThemeOf(parent).palette.bar);
        m_badge->setViewers(coViewers);
    }

    ui::ItemPresenceBadge *badge() const { return m_badge; }

protected:
    // The badge rests at the row's end while the row is not hovered.
    void hoverChanged() override
    {
        // A badge without viewers stays hidden in both states.
        m_badge->setVisible(!isHovered() && !m_badge->viewers().isEmpty());
        ui::SidebarItemRow::hoverChanged();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // The press point is kept for a left press on a draggable row and stays empty otherwise,
        // which is what keeps the move handler from starting a drag.
        if (event->button() == Qt::LeftButton && m_draggable)
            m_pressAt = event->position();
        ui::SidebarItemRow::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // The distance is the sum of both axes: with a start distance of 10, a move of 6 across
        // and 4 down is enough. Smaller moves go to the base row, so a slightly shaky click still
        // counts as a click.
        if (m_pressAt && (event->buttons() & Qt::LeftButton)
            && (event->position() - *m_pressAt).manhattanLength()
                >= QApplication::startDragDistance()) {
            // Cleared before the drag starts, because the release that ends a drag may not reach
            // this row, and a later move would then start another drag from the old point.
            m_pressAt.reset();
            startDrag();
            return;
        }
        ui::SidebarItemRow::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_pressAt.reset();
        ui::SidebarItemRow::mouseReleaseEvent(event);
    }

private:
    void startDrag()
    {
        // The drag runs its own event loop, in which a drop can rebuild the list and discard this
        // row. After it returns, the row may be touched only through this pointer.
        QPointer<BoardRow> self(this);
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.35);
        // The row takes ownership of the effect; setting a null effect afterwards deletes it and
        // restores full opacity.
        setGraphicsEffect(effect);
        auto *drag = new QDrag(this);
        drag->setMimeData(makeDragPayload(boardMimeType(), m_boardId));
        drag->setPixmap(boardDragChip(this, m_name));
        // Equal to the chip's margin, so the pointer sits on the visible box's top left corner and
        // not on the transparent edge.
        drag->setHotSpot(QPoint(12, 12));
        {
            // The block ends this scope as soon as the drag returns, before the row is touched
            // again.
            const BoardDragScope running;
            drag->exec(Qt::MoveAction);
        }
        if (self)
            self->setGraphicsEffect(nullptr);
    }

    QString m_boardId;
    QString m_name;
    bool m_draggable;
    std::optional<QPointF> m_pressAt;
    ui::ItemPresenceBadge *m_badge = nullptr;
};

// A board folder row: the chevron, the folder and its name; a click folds it, an editor's right
// click opens its menu and boards dropped on it move into it.
class BoardFolderRow : public QWidget
{
public:
    BoardFolderRow(const BoardListRow &row, bool canEdit, std::function<void()> onToggle,
        std::function<void(QPoint)> onMenu, std::function<void(const QString &)> onDrop,
        QWidget *parent)
        : QWidget(parent)
        , m_row(row)
        , m_canEdit(canEdit)
        , m_onToggle(std::move(onToggle))
        , m_onMenu(std::move(onMenu))
        , m_onDrop(std::move(onDrop))
    {
        setObjectName(QStringLiteral("boardFolderRow:") + row.folder.id);
        setFixedHeight(int(kFolderRowHeight) + 1);
        setCursor(Qt::PointingHandCursor);
        // Edit rights for dropping are settled here: without them Qt sends this row no drag
        // events, so the drag handlers do not check again.
        setAcceptDrops(canEdit);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The row is 34 high with a 1 px gap below it.
        const ui::AppTheme theme = ui::appThemeOf(this);
        const QColor accent = ui::effectiveAccentColor(theme);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, width(), kFolderRowHeight);
        // While a board is held over the row, the drop tint takes precedence over the hover
        // colour.
        if (m_dropOver || m_hovered) {
            QPainterPath path;
            path.addRoundedRect(box, 7, 7);
            p.fillPath(path, m_dropOver ? ui::withOpacity(accent, 0.12) : theme.palette.hover);
        }
        // The row is laid out from the left with x and from the right with the count. The chevron
        // starts at 10, the folder at 28 and the name at 52.
        double x = 10;
        ui::drawGlyph(p, QRectF(x, 0, 13, box.height()),
            m_row.collapsed ? ui::icons::chevronRight : ui::icons::chevronDown, 13,
            theme.palette.textMuted);
        x += 13 + 5;
        ui::drawGlyph(
            p, QRectF(x, 0, 15, box.height()), ui::icons::folder, 15, theme.palette.textSecondary);
        x += 15 + 9;
        double right = width() - 8;
        const QString count = folderChildCountText(m_row.childCount);
        if (!count.isEmpty()) {
            p.setFont(ui::headingFont(11));
            p.setPen(theme.palette.textMuted);
            const double w = QFontMetricsF(p.font()).horizontalAdvance(count);
            p.drawText(QRectF(right - w - 1, 0, w + 2, box.height()),
                Qt::AlignRight | Qt::AlignVCenter, count);
            // The name ends 8 px before the count. In a row 240 wide with a count 12 wide, right
            // goes from 232 to 212 and leaves 160 for the name.
            right -= w + 8;
        }
        p.setFont(ui::bodyFont(13));
        p.setPen(m_hovered || m_dropOver ? theme.palette.text : theme.palette.textSecondary);
        // In a very narrow row the right edge can fall left of the name's start; the width is then
        // held at zero.
        const double w = std::max(0.0, right - x);
        p.drawText(QRectF(x, 0, w, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(p.font()).elidedText(m_row.folder.name, Qt::ElideRight, w));
    }
    void enterEvent(QEnterEvent *) override
    {
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent *) override
    {
        m_hovered = false;
        update();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // The menu opens on the press, while folding waits for the release. The base handler is
        // not called, so the press stays accepted and its release comes to this row.
        if (event->button() == Qt::RightButton && m_canEdit && m_onMenu)
            m_onMenu(event->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Releasing outside the row cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
            && m_onToggle)
            m_onToggle();
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // Refusing here keeps Qt from delivering a drop for this drag, so a foreign payload gets
        // no highlight either.
        if (dragPayloadId(event->mimeData(), boardMimeType())) {
            event->acceptProposedAction();
            m_dropOver = true;
            update();
        } else {
            event->ignore();
        }
    }
    void dragLeaveEvent(QDragLeaveEvent *) override
    {
        m_dropOver = false;
        update();
    }
    void dropEvent(QDropEvent *event) override
    {
        // Qt sends no leave event after a drop, so the highlight has to be cleared here as well.
        m_dropOver = false;
        update();
        const auto id = dragPayloadId(event->mimeData(), boardMimeType());
        if (!id) {
            event->ignore();
            return;
        }
        // Accepted before the callback runs, since the callback writes to the stores and can get
        // this row replaced.
        event->acceptProposedAction();
        if (m_onDrop)
            m_onDrop(*id);
    }

private:
    BoardListRow m_row;
    bool m_canEdit;
    std::function<void()> m_onToggle;
    std::function<void(QPoint)> m_onMenu;
    std::function<void(const QString &)> m_onDrop;
    bool m_hovered = false;
    bool m_dropOver = false;
};

// Returns a copy, so the caller's board keeps its values when the stored list changes during a
// write. None when no board has the id.
std::optional<model::Board> findBoard(model::Stores &stores, const QString &id)
{
    for (const model::Board &board : stores.boards().value())
        if (board.id == id)
            return board;
    return std::nullopt;
}

} // namespace

SidebarBoardList::SidebarBoardList(model::Stores &stores,
    const Notifier<std::optional<QString>> &selectedBoardId, OpenBoard openBoard, QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_selected(selectedBoardId)
    , m_openBoard(std::move(openBoard))
    , m_collapsed(model::CollapsedFoldersNotifier::of(stores))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("sidebarBoardList"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Whatever a row is built from must be listened to, here or just below. The role belongs here
    // because the rows receive their menus and drag rights at build time and would otherwise keep
    // outdated ones.
    for (const NotifierBase *source : std::initializer_list<const NotifierBase *> {
             &stores.boards(), &stores.folders(), &m_collapsed, &stores.currentSpaceRole()})
        connect(source, &NotifierBase::changed, this, &SidebarBoardList::rebuild);
    connect(&m_selected, &NotifierBase::changed, this, &SidebarBoardList::rebuild);
    // The notifiers report changes only, so the first rows are built by hand.
    rebuild();
}

void SidebarBoardList::setFilter(const QString &filter)
{
    // A rebuild replaces each row widget and with it the hover state, so an unchanged filter must
    // not cause one.
    if (m_filter == filter)
        return;
    m_filter = filter;
    rebuild();
}

QWidget *SidebarBoardList::rowWidget(qsizetype index) const
{
    // Gives null outside the list: with three rows, 0 to 2 are valid, and -1 and 3 give null.
    return index >= 0 && index < m_rowWidgets.size() ? m_rowWidgets[index] : nullptr;
}

void SidebarBoardList::setCoViewers(const CoViewers &viewers)
{
    // Presence may be reported repeatedly with the same viewers; without this check each report
    // would replace the rows under the pointer.
    if (viewers == m_coViewers)
        return;
    m_coViewers = viewers;
    rebuild();
}

void SidebarBoardList::rebuild()
{
    for (QWidget *w : std::as_const(m_rowWidgets)) {
        m_layout->removeWidget(w);
        // Hidden at once, as deletion waits for the event loop and the old row would otherwise
        // show among the new ones.
        w->hide();
        // A row may be running its own tap or drag right now: it goes once that has returned.
        w->deleteLater();
    }
    // Each entry of m_rows gets exactly one widget, appended in the same order, so an index means
    // the same row in both lists.
    m_rowWidgets.clear();
    m_rows = buildBoardListRows(m_stores.boards().value(), m_stores.folders().value(),
        m_collapsed.value(), m_selected.value(), m_filter);
    const bool canEdit = m_stores.canEdit();
    QPointer<SidebarBoardList> self(this);
    for (const BoardListRow &row : std::as_const(m_rows)) {
        QWidget *w = nullptr;
        if (row.kind == BoardListRow::Kind::folder) {
            // Copied, because the row is a reference into m_rows, which the next rebuild
            // overwrites while callbacks may still be held.
            const QString folderId = row.folder.id;
            w = new BoardFolderRow(
                row, canEdit, [this, folderId] { m_collapsed.toggleFolderCollapsed(folderId); },
                [self, folderId](QPoint pos) {
                    if (self)
                        self->showFolderMenu(folderId, pos);
                },
                [self, folderId](const QString &boardId) {
                    if (self)
                        self->dropBoardOnFolder(folderId, boardId);
                },
                this);
        } else {
            const QString boardId = row.board.id;
            // Stays empty without edit rights, so the board row has no menu to open. The folder
            // row is handed its callback in either case and checks the rights itself.
            std::function<void(QPoint)> menu;
            if (canEdit)
                menu = [self, boardId](QPoint pos) {
                    if (self)
                        self->showBoardMenu(boardId, pos);
                };
            w = new BoardRow(
                row, boardRowDraggable(canEdit, m_filter),
                [self, boardId] {
                    if (self && self->m_openBoard)
                        self->m_openBoard(boardId);
                },
                menu, m_coViewers.value(boardId), this);
        }
        m_layout->addWidget(w);
        m_rowWidgets.append(w);
    }
}

QMenu *SidebarBoardList::showNewBoardMenu(QWidget *anchor)
{
    // The menu opens 4 px below the anchor's lower left corner; without an anchor it opens at the
    // screen origin.
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height() + 4)) : QPoint();
    QPointer<SidebarBoardList> self(this);
    return ui::showEntryMenu(this, at,
        {{kBoardGlyph, QStringLiteral("New board"), QStringLiteral("board")},
            {kNewFolderGlyph, QStringLiteral("New folder"), QStringLiteral("folder")}},
        ui::MenuEntryStyle::sidebar, [self](const QString &value) {
            // A choice that arrives after the list was destroyed or hidden is dropped.
            if (self && self->isVisible())
                self->onNewMenuChoice(value);
        });
}

void SidebarBoardList::onNewMenuChoice(const QString &value)
{
    if (value == QLatin1String("board")) {
        NewBoardDialog::open(this, m_stores);
    } else if (value == QLatin1String("folder")) {
        QPointer<SidebarBoardList> self(this);
        ui::promptForName(this, QStringLiteral("Create"), QStringLiteral("New folder"), QString(),
            [self](std::optional<QString> name) {
                // Edit rights are asked for again, since they can change while the prompt is open.
                // A missing or empty name creates nothing.
                if (!self || !name || name->isEmpty() || !self->m_stores.canEdit())
                    return;
                self->write([&] {
                    self->m_stores.folders().createFolder(*name, 0, QStringLiteral("board"));
                });
            });
    }
}

bool SidebarBoardList::write(const std::function<void()> &change)
{
    // The result says whether the change went through. Callers with a follow-up depend on it: a
    // drop unfolds its target and the rename prompt closes on success.
    return writeOrTell(
        m_stores, change, [this](const QString &text) { ui::showSnackBar(this, text); });
}

void SidebarBoardList::dropBoardOnFolder(const QString &folderId, const QString &boardId)
{
    const std::optional<model::Board> board = findBoard(m_stores, boardId);
    // A board dropped on the folder it is already in causes no write. A board outside folders has
    // no folder id and so passes this check.
    if (!board || board->folderId == folderId)
        return;
    // The folder is unfolded after a successful write, so that the moved board can be seen; a
    // failed one leaves the folding as it was.
    if (!write([&] { m_stores.boards().updateBoard(board->copyBoard({.folderId = folderId})); }))
        return;
    m_collapsed.expandBrainstormFolder(folderId);
}

QMenu *SidebarBoardList::showFolderMenu(const QString &folderId, const QPoint &globalPos)
{
    QPointer<SidebarBoardList> self(this);
    return ui::showEntryMenu(this, globalPos,
        {{kRenameGlyph, QStringLiteral("Rename"), QStringLiteral("rename")}, ui::menuDivider(),
            {kDeleteGlyph, QStringLiteral("Delete folder"), QStringLiteral("delete"), true}},
        ui::MenuEntryStyle::folderRow, [self, folderId](const QString &value) {
            if (self && self->isVisible())
                self->onFolderMenuChoice(folderId, value);
        });
}

void SidebarBoardList::onFolderMenuChoice(const QString &folderId, const QString &value)
{
    if (value == QLatin1String("rename")) {
        QString name;
        // Looks up the name to prefill; it stays empty when the folder no longer exists.
        for (const model::Folder &folder : m_stores.folders().value())
            if (folder.id == folderId)
                name = folder.name;
        QPointer<SidebarBoardList> self(this);
        ui::promptForName(this, QStringLiteral("Rename"), QStringLiteral("Rename folder"), name,
            [self, folderId](std::optional<QString> answer) {
                if (self && answer && !answer->isEmpty())
                    self->write([&] { self->m_stores.folders().renameFolder(folderId, *answer); });
            });
    } else if (value == QLatin1String("delete")) {
        // Runs at once, without a question first, unlike the deletion of a board.
        deleteFolderKeepingBoards(folderId);
    }
}

void SidebarBoardList::deleteFolderKeepingBoards(const QString &folderId)
{
    write([&] {
        for (const model::Board &board : m_stores.boards().value())
            if (board.folderId == folderId)
                m_stores.boards().updateBoard(board.copyBoard({.folderId = std::nullopt}));
        // The folder goes last, after the boards in it have been written, and all of it is one
        // change with one result.
        m_stores.folders().deleteFolder(folderId);
    });
}

QMenu *SidebarBoardList::showBoardMenu(const QString &boardId, const QPoint &globalPos)
{
    QPointer<SidebarBoardList> self(this);
    return ui::showEntryMenu(this, globalPos,
        {{kRenameGlyph, QStringLiteral("Rename"), QStringLiteral("rename")},
            {kDuplicateGlyph, QStringLiteral("Duplicate"), QStringLiteral("duplicate")},
            ui::menuDivider(),
            {kDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"), true}},
        ui::MenuEntryStyle::folderRow, [self, boardId](const QString &value) {
            if (self && self->isVisible())
                self->onBoardMenuChoice(boardId, value);
        });
}

void SidebarBoardList::onBoardMenuChoice(const QString &boardId, const QString &value)
{
    if (value == QLatin1String("rename"))
        renameBoard(boardId);
    else if (value == QLatin1String("duplicate"))
        duplicateBoard(boardId);
    else if (value == QLatin1String("delete"))
        confirmDeleteBoard(boardId);
}

void SidebarBoardList::renameBoard(const QString &boardId)
{
    const std::optional<model::Board> board = findBoard(m_stores, boardId);
    if (!board)
        return;
    QPointer<SidebarBoardList> self(this);
    // The callback's result decides about the prompt: true closes it, false keeps it open. When
    // the list or the board is gone there is nothing left to rename, so it answers true.
    showTextPrompt(this,
        {QStringLiteral("Rename board"), QString(), board->name, QStringLiteral("Rename")},
        [self, boardId](const QString &text) {
            if (!self)
                return true;
            // The board as stored when the answer comes; the name alone changes.
            const std::optional<model::Board> now = findBoard(self->m_stores, boardId);
            // The typed text is compared with the name stored now. If the board was renamed from A
            // to B while the prompt was open, B is what counts.
            if (!now)
                return true;
            // A failed write keeps the prompt open with the name typed.
            if (const std::optional<QString> name = boardRenameResult(text, now->name))
                return self->write(
                    [&] { self->m_stores.boards().updateBoard(now->copyBoard({.name = *name})); });
            return true;
        });
}

void SidebarBoardList::duplicateBoard(const QString &boardId)
{
    const std::optional<model::Board> board = findBoard(m_stores, boardId);
    if (!board)
        return;
    // Only the column names are collected, so the duplicate starts with the same columns in the
    // same order; cards and folder are not passed on.
    QStringList names;
    for (const model::BoardColumn &column : board->columns)
        names.append(column.name);
    write([&] { m_stores.boards().createBoard(duplicateBoardName(board->name), names); });
}

void SidebarBoardList::confirmDeleteBoard(const QString &boardId)
{
    const std::optional<model::Board> board = findBoard(m_stores, boardId);
    if (!board)
        return;
    // Counted when the dialog opens, so the number in its text does not follow later changes.
    const qsizetype count = cardCountOf(m_stores.tasks().value(), boardId);
    QPointer<SidebarBoardList> self(this);
    showConfirmDialog(
        this, {deleteBoardTitle(board->name), deleteBoardBody(count)}, [self, boardId] {
            // Deletes by id and not by the copy read above, which served for the dialog's text
            // alone.
            if (self)
                self->write([&] { self->m_stores.boards().deleteBoard(boardId); });
        });
}

} // namespace tav::boards
