/*
 * Shows the columns of the selected board, or a placeholder when there is none, and carries out
 * the page's card commands. Changes in the stores and in the selection arrive as changed() signals
 * and lead to refresh(), which works out m_board anew; the key handler and taskOnBoard() judge by
 * that m_board. Paste, duplicate and delete pass through record() to m_commands, and the view
 * follows when the task store signals. The pointer state in m_pointer, fed by columnEntered(),
 * cardEntered() and cardLeft(), tells the card keys which card or column is meant.
 */
#include "boards/board_screen.h"

#include "boards/columns/board_columns_view.h"
#include "boards/dialogs/board_dialogs.h"
#include "boards/logic/board_rules.h"
#include "model/repositories/stores.h"
#include "ui/notices/snack_bar.h"
#include "ui/shortcuts/shortcut_matcher.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/text/text_block.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

namespace tav::boards {

namespace {

// The page when no board of the current space is selected.
class EmptyBoardPlaceholder : public QWidget
{
public:
    explicit EmptyBoardPlaceholder(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("emptyBoardPlaceholder"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        // The block is placed around the centre: the glyph from 52 to 12 above it, the title from
        // 4 above to 20 below, the hint from 22 to 42 below.
        ui::drawGlyph(painter, QRectF(box.center().x() - 20, box.center().y() - 52, 40, 40), 0xF38A,
            36, theme.palette.textMuted);
        painter.setFont(ui::bodyFont(15, 600));
        painter.setPen(theme.palette.textSecondary);
        painter.drawText(QRectF(0, box.center().y() - 4, box.width(), 24), Qt::AlignCenter,
            QStringLiteral("No board open"));
        painter.setFont(ui::bodyFont(12));
        painter.setPen(theme.palette.textMuted);
        painter.drawText(QRectF(0, box.center().y() + 22, box.width(), 20), Qt::AlignCenter,
            QStringLiteral("Choose a board in the sidebar or make a new one."));
    }
};

} // namespace

BoardScreen::BoardScreen(model::Stores &stores,
    const Notifier<std::optional<QString>> &selectedBoardId, Select select, QWidget *parent)
    : QWidget(parent)
    , m_stores(stores)
    , m_selected(selectedBoardId)
    , m_select(std::move(select))
    , m_history(stores)
    , m_commands(stores, m_history)
    , m_stack(new QStackedLayout(this))
    , m_placeholder(new EmptyBoardPlaceholder(this))
    , m_columns(new BoardColumnsView(*this, this))
{
    setObjectName(QStringLiteral("boardScreen"));
    // Without a focus policy the page would not get the key events that handleBoardKey() needs.
    setFocusPolicy(Qt::StrongFocus);
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_columns);
    for (const NotifierBase *source : std::initializer_list<const NotifierBase *> {
             &stores.boards(), &stores.tags(), &stores.currentSpace()})
        connect(source, &NotifierBase::changed, this, [this] { refresh(); });
    // A new task list changes only the cards: the columns whose cards are as they were stay.
    connect(&stores.tasks(), &NotifierBase::changed, this, [this] { refresh(true); });
    connect(&m_selected, &NotifierBase::changed, this, [this] { refresh(); });
    // Each space the page is shown in gets its board selected (made when it has none).
    connect(&stores.currentSpaceId(), &NotifierBase::changed, this, [this] {
        // A hidden page does nothing here; showEvent() catches up when it is shown.
        if (isVisible())
            scheduleEnsureBoard();
    });
    connect(&m_commands, &BoardCommands::notice, this,
        [this](const QString &text) { ui::showSnackBar(this, text); });
    // The signals report later changes only, so the first state is fetched here.
    refresh();
}

BoardScreen::~BoardScreen() = default;

void BoardScreen::refresh(bool onlyTasks)
{
    // Looked up again each time, so a board that was deleted, or is no longer the one to show,
    // does not linger in m_board.
    m_board = shownBoard(m_stores.boards().value(), m_selected.value());
    if (!m_board) {
        m_stack->setCurrentWidget(m_placeholder);
        update();
        return;
    }
    // The columns are filled before they are brought to the front, so the previous board does not
    // show for a moment.
    m_columns->setBoard(*m_board, tasksOfBoard(m_stores.tasks().value(), m_board->id), onlyTasks);
    m_stack->setCurrentWidget(m_columns);
    update();
}

void BoardScreen::setPresence(const BoardPresence &presence)
{
    if (m_presence == presence)
        return;
    // The cards are laid out again only when what they show of co-workers changed (who is on
    // which card); pointers and drafts move the overlays and the markers alone.
    const auto onCards = [](const BoardPresence &p) {
        QList<std::tuple<QString, QStringList, QColor>> out;
        for (const PresencePeer &peer : p.peers)
            out.append({peer.docId, peer.activeItemIds, peer.color});
        return out;
    };
    // Has to be worked out before m_presence is overwritten, as it compares the old state with the
    // new one.
    const bool cardsChanged = onCards(presence) != onCards(m_presence);
    m_presence = presence;
    if (cardsChanged)
        refresh();
    else if (m_board)
        m_columns->refreshPresence();
}

void BoardScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::appThemeOf(this).palette.page);
}

void BoardScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scheduleEnsureBoard();
}

// Puts the check off until control is back in the event loop, so a selection made in the same run
// of code is seen first. Requests that come before then share one check: a show event and a change
// of space together run it once.
void BoardScreen::scheduleEnsureBoard()
{
    if (m_ensurePending)
        return;
    m_ensurePending = true;
    // With this as context, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the check, so a request that arises during it is scheduled again instead
        // of being lost.
        m_ensurePending = false;
        ensureBoardSelected();
    });
}

void BoardScreen::ensureBoardSelected()
{
    // Without an open profile there is nothing to select (the shell before a sign-in).
    if (!m_stores.isUiStateOpen())
        return;
    // A board of the current space is selected already (by the sidebar or the quick switcher
    // just before they showed the page, or before).
    if (shownBoard(m_stores.boards().value(), m_selected.value()))
        return;
    std::optional<model::Board> board;
    // The lambda fills board by reference; a change that fails and a space that yields no board
    // both end here.
    if (!m_commands.change([&] { board = m_stores.boards().ensureBoardForSpace(); }) || !board)
        return;
    // Checked again, because the selection may have changed while the board was being made; such a
    // choice is kept.
    if (shownBoard(m_stores.boards().value(), m_selected.value()))
        return;
    // The page holds the selection read-only and asks its owner through this callback; the owner's
    // changed() signal then leads to refresh().
    if (m_select)
        m_select(board->id);
}

bool BoardScreen::record(const std::function<void()> &change)
{
    return m_commands.changeTasks(change);
}

void BoardScreen::columnEntered(const QString &columnId)
{
    m_pointer.hoveredColumnId = columnId;
}

void BoardScreen::cardEntered(const model::Task &task)
{
    // Sets the column as well, so the column of the card under the pointer is known without a
    // separate columnEntered().
    m_pointer.hoveredCardId = task.id;
    m_pointer.hoveredColumnId = task.columnId;
}

void BoardScreen::cardLeft(const QString &taskId)
{
    // Entering card B may be reported before leaving card A; the late report for A must not clear
    // B.
    if (m_pointer.hoveredCardId == taskId)
        m_pointer.hoveredCardId.reset();
}

// Returns a copy of the task, or none when there is no board, the id is unknown, the task lies on
// another board, or its column is not on this one.
std::optional<model::Task> BoardScreen::taskOnBoard(const QString &taskId) const
{
    if (!m_board)
        return std::nullopt;
    for (const model::Task &task : m_stores.tasks().value())
        if (task.id == taskId)
            return task.boardId == m_board->id && boardHasColumn(*m_board, task.columnId)
                ? std::optional<model::Task>(task)
                : std::nullopt;
    return std::nullopt;
}

void BoardScreen::keyPressEvent(QKeyEvent *event)
{
    handleBoardKey(event);
    // A key the page has no use for goes on to the base class, and from there to the parent
    // widgets.
    if (!event->isAccepted())
        QWidget::keyPressEvent(event);
}

void BoardScreen::handleBoardKey(QKeyEvent *event)
{
    // Key events start out accepted, so each early return below would swallow the key without
    // this.
    event->ignore();
    // The page's keys never act while a text input has the keyboard, nor on key repeats.
    if (event->isAutoRepeat() || ui::isTextFieldFocused())
        return;
    const ui::ShortcutBindingsNotifier *bindings = ui::shortcutBindingsOf(this);
    // When no bindings are found for this widget, an empty set is matched.
    const std::optional<QString> id
        = ui::matchShortcut(bindings ? bindings->value() : ui::ShortcutBindings {},
            model::ShortcutScope::tasks, *event);
    if (!id)
        return;
    // Undo and redo work also while the placeholder shows; the card keys need a board.
    if (!m_board && *id != QLatin1String("tasks.undo") && *id != QLatin1String("tasks.redo"))
        return;
    if (*id == QLatin1String("tasks.undo"))
        undo();
    else if (*id == QLatin1String("tasks.redo"))
        redo();
    else if (*id == QLatin1String("tasks.copy"))
        copyHoveredCard();
    else if (*id == QLatin1String("tasks.paste"))
        pasteCard();
    else if (*id == QLatin1String("tasks.duplicate"))
        duplicateHoveredCard();
    else
        return;
    // Reached for each known shortcut, even if the command found nothing to do, such as copying
    // with no card under the pointer.
    event->accept();
}

void BoardScreen::undo()
{
    m_commands.undo();
}

void BoardScreen::redo()
{
    m_commands.redo();
}

void BoardScreen::copyHoveredCard()
{
    // Looked up in the present task list, since m_pointer holds only the id of the card, which may
    // have gone since the pointer entered it.
    const std::optional<model::Task> card
        = hoveredCardNow(m_board, m_pointer, m_stores.tasks().value());
    if (!card)
        return;
    // Kept as a whole task, not as an id; pastedCard() gets it together with the current list when
    // it is pasted.
    m_pointer.copiedCard = card;
    showCardCopied(this);
}

void BoardScreen::pasteCard()
{
    // One copy of the list serves both lookups, so card and column are judged by the same state.
    const QList<model::Task> tasks = m_stores.tasks().value();
    const std::optional<model::Task> card = pastedCard(m_board, m_pointer, tasks);
    const std::optional<QString> column = pasteColumn(m_board, m_pointer, tasks);
    if (!card || !column)
        return;
    record([this, card, column] { m_stores.tasks().duplicateTask(*card, *column); });
}

void BoardScreen::duplicateHoveredCard()
{
    const std::optional<model::Task> card
        = hoveredCardNow(m_board, m_pointer, m_stores.tasks().value());
    if (!card)
        return;
    // Unlike pasteCard(), names no target column.
    record([this, card] { m_stores.tasks().duplicateTask(*card); });
}

// Opens the detail dialog for a card of the shown board. The history step begun here stays open
// until the dialog's closing callback ends it, so the two calls must stay paired. With
// announceEditing, the card is reported as being edited for the same span, and an empty report
// withdraws it.
void BoardScreen::openTask(const QString &taskId, bool announceEditing)
{
    const std::optional<model::Task> task = taskOnBoard(taskId);
    if (!task)
        return;
    if (announceEditing)
        reportActiveItems({task->id}, model::PeerActivity::editing);
    // Everything changed while the dialog is open becomes one step, kept also when a reload
    // rebuilt the card meanwhile.
    m_history.beginStep();
    // The callback may run after the page is gone; the QPointer is null then, and the history, a
    // member of the page, must not be touched.
    QPointer<BoardScreen> self(this);
    showTaskDetail(
        this, m_stores, task->id, m_taskDetailHooks,
        [self, announceEditing] {
            if (!self)
                return;
            self->m_history.endStep();
            if (announceEditing)
                self->reportActiveItems({}, std::nullopt);
            // Gives the keyboard back to the page, so that its shortcuts work again after the
            // dialog.
            self->setFocus(Qt::OtherFocusReason);
        },
        &m_commands);
}

void BoardScreen::reportActiveItems(
    const QStringList &ids, const std::optional<model::PeerActivity> &activity) const
{
    // The live hooks are optional: here and in the two methods below, an unset one means that the
    // report is dropped.
    if (m_liveHooks.activeItems)
        m_liveHooks.activeItems(ids, activity);
}

void BoardScreen::reportCursor(const std::optional<QPointF> &point, const QRectF &viewport) const
{
    if (m_liveHooks.cursor)
        m_liveHooks.cursor(point, viewport);
}

void BoardScreen::relayCardDraft(const ItemDraft &draft) const
{
    if (m_liveHooks.draft)
        m_liveHooks.draft(draft);
}

void BoardScreen::confirmDeleteTask(const QString &taskId)
{
    if (!taskOnBoard(taskId))
        return;
    QPointer<BoardScreen> self(this);
    showConfirmDialog(this,
        {QStringLiteral("Delete task?"), QStringLiteral("This action cannot be undone."),
            QStringLiteral("Delete"), true},
        [self, taskId] {
            // The card is checked again: it may have gone or moved to another board meanwhile.
            if (!self || !self->taskOnBoard(taskId))
                return;
            // Goes through record() like paste and duplicate, so m_commands carries out the
            // removal too.
            self->record([self, taskId] { self->m_stores.tasks().removeTask(taskId); });
            self->setFocus(Qt::OtherFocusReason);
        });
}

} // namespace tav::boards
