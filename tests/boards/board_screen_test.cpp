#include "boards/board_screen.h"
#include "boards/cards/label_colors.h"
#include "boards/cards/task_card_face.h"
#include "boards/columns/board_column_view.h"
#include "boards/columns/board_columns_view.h"
#include "boards/columns/card_list_view.h"
#include "boards/columns/column_header.h"
#include "boards/columns/drag_payload.h"
#include "boards/dialogs/new_board_dialog.h"
#include "boards/logic/board_rules.h"
#include "boards/sidebar/sidebar_board_list.h"
#include "failing_writes.h"
#include "model/repositories/collapsed_folders_notifier.h"
#include "operations_fixture.h"
#include "ui/buttons/tap_target.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/motion/item_tweens.h"
#include "ui/notices/snack_bar.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/colors.h"
#include "ui/theme/toolkit_theme.h"

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <functional>

namespace tav::boards {
namespace {

using model::Task;

class BoardScreenTest : public model::testing::OperationsFixture
{
protected:
    void SetUp() override
    {
        OperationsFixture::SetUp();
        putRecords();
    }
    void putRecords()
    {
        stores().boardRepository().put(
            board("A", {column("todo", 0), column("doing", 1), column("done", 2)}));
        stores().boardRepository().put(board("B", {column("b1", 0)}));
        stores().taskRepository().put(task("t1", "A", "todo", 0));
        stores().taskRepository().put(task("t2", "A", "todo", 1));
        stores().taskRepository().put(task("t3", "A", "todo", 2));
    }
    void TearDown() override
    {
        closeDialogs();
        // A drag a test left over a column ends here: Qt keeps the widget that accepted the last
        // drag entry as the target of later drag moves, and it goes with this window.
        if (m_window) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(m_window.get(), &leave);
        }
        m_window.reset();
        OperationsFixture::TearDown();
    }

    BoardScreen &makeScreen(const QString &boardId = QStringLiteral("A"), bool rebuild = true)
    {
        if (rebuild)
            build();
        m_selected.set(boardId);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1300, 800);
        m_screen = new BoardScreen(
            stores(), m_selected, [this](std::optional<QString> id) { m_selected.set(id); },
            m_window.get());
        m_screen->setGeometry(0, 0, 1300, 800);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::setActiveWindow(m_window.get());
        m_screen->setFocus();
        settle();
        return *m_screen;
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    void closeDialogs()
    {
        if (!m_window)
            return;
        for (ui::BlurredDialog *d : m_window->findChildren<ui::BlurredDialog *>())
            if (!d->isClosed())
                d->close();
        settle();
    }
    ui::BlurredDialog *openDialog() const
    {
        for (ui::BlurredDialog *d : m_window->findChildren<ui::BlurredDialog *>())
            if (!d->isClosed())
                return d;
        return nullptr;
    }

    BoardColumnView *view(const QString &id) { return m_screen->columnsView()->columnView(id); }
    CardListView *cards(const QString &id) { return view(id)->cardList(); }
    Task stored(const QString &id) { return *stores().taskRepository().find(id); }
    QStringList shownIds(const QString &columnId)
    {
        QStringList out;
        for (const Task &t : cards(columnId)->cards())
            out << t.id;
        return out;
    }

    // Moves the mouse over card i of a column (the card takes the hover).
    void hoverCard(const QString &columnId, qsizetype i)
    {
        CardListView *list = cards(columnId);
        // From just beside the card onto it, so that the move is one inside the list.
        QTest::mouseMove(list, list->cardRect(i).center().toPoint() + QPoint(0, 2));
        QTest::mouseMove(list, list->cardRect(i).center().toPoint());
        settle();
        ASSERT_EQ(m_screen->pointer().hoveredCardId, list->cards()[i].id);
    }

    // A card or column drag from this process arriving over a column: enter at a point of the
    // column's card list, move there, then drop.
    void dragOnto(BoardColumnView *target, const QString &mime, const QString &id,
        std::optional<QPointF> atInList = std::nullopt, bool drop = true)
    {
        std::unique_ptr<QMimeData> data(makeDragPayload(mime, id));
        const QPointF at = atInList
            ? QPointF(target->cardList()->mapTo(target, atInList->toPoint()))
            : QPointF(target->width() / 2.0, target->height() - 4.0);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
        if (drop) {
            QDropEvent dropEvent(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
            QApplication::sendEvent(target, &dropEvent);
        }
        settle();
    }

    void press(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, Qt::Key(key), modifiers);
        settle();
    }
    QWidget *focus() const { return QApplication::focusWidget(); }

    Notifier<std::optional<QString>> m_selected;
    std::unique_ptr<QWidget> m_window;
    BoardScreen *m_screen = nullptr;
};

TEST_F(BoardScreenTest, ShowsTheSelectedBoardOfTheSpaceElseThePlaceholder)
{
    BoardScreen &screen = makeScreen();
    ASSERT_TRUE(screen.board());
    EXPECT_EQ(screen.columnsView()->shownColumnIds(), QStringList({"todo", "doing", "done"}));
    EXPECT_EQ(shownIds("todo"), QStringList({"t1", "t2", "t3"}));
    m_selected.set(QStringLiteral("elsewhere"));
    EXPECT_FALSE(screen.board());
    EXPECT_FALSE(screen.columnsView()->isVisible());
}

// Cards dragged into the done column and back: stamped, counted, cleared; one undo step each.
TEST_F(BoardScreenTest, DoneColumnStampsADragInAndClearsADragOut)
{
    makeScreen();
    dragOnto(view("done"), cardMimeType(), "t2");
    EXPECT_EQ(stored("t2").columnId, "done");
    EXPECT_TRUE(stored("t2").completedAt);
    EXPECT_EQ(stored("t2").previousColumnId, "todo");
    EXPECT_EQ(shownIds("todo"), QStringList({"t1", "t3"}));

    // Back, onto the slot above t3 (the top half of t3).
    const QRectF t3 = cards("todo")->cardRect(1);
    dragOnto(view("todo"), cardMimeType(), "t2", QPointF(t3.center().x(), t3.top() + 4));
    EXPECT_EQ(shownIds("todo"), QStringList({"t1", "t2", "t3"}));
    EXPECT_FALSE(stored("t2").completedAt);
    EXPECT_FALSE(stored("t2").previousColumnId);
    EXPECT_EQ(m_screen->history().undoCount(), 2);

    // A drop just below itself writes nothing and leaves no step.
    const QRectF t2 = cards("todo")->cardRect(1);
    dragOnto(view("todo"), cardMimeType(), "t2", QPointF(t2.center().x(), t2.bottom() - 2));
    EXPECT_EQ(shownIds("todo"), QStringList({"t1", "t2", "t3"}));
    EXPECT_EQ(m_screen->history().undoCount(), 2);
}

// The done check, the done look and a drop slot move over time from where they are; a card seen
// for the first time shows its end at once.
TEST_F(BoardScreenTest, CardLevelsMoveOverTimeAndStartAtTheirEnd)
{
    // Time stands still: a move stays at its start until finished.
    ui::ItemTweens::setClockForTesting([] { return qint64(0); });
    const auto restore = qScopeGuard([] { ui::ItemTweens::setClockForTesting({}); });
    makeScreen();
    CardListView *todo = cards("todo");
    EXPECT_EQ(todo->faceState(0).checkReveal, 0);
    hoverCard("todo", 0);
    EXPECT_EQ(todo->faceState(0).checkReveal, 0);
    todo->finishAnimations();
    EXPECT_EQ(todo->faceState(0).checkReveal, 1);

    // Ticked in place: the look fades towards done.
    stores().tasks().toggleTaskDone(QStringLiteral("t1"));
    settle();
    EXPECT_EQ(todo->faceState(0).doneLevel, 0);
    todo->finishAnimations();
    EXPECT_EQ(todo->faceState(0).doneLevel, 1);

    // Dropped into the done column, the card is new there and shows done at once.
    dragOnto(view("done"), cardMimeType(), "t2");
    CardListView *done = cards("done");
    const qsizetype at = done->cards().indexOf(stored("t2"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(done->faceState(at).doneLevel, 1);
    EXPECT_EQ(done->faceState(at).checkReveal, 1);

    // A card dragged over the top of the column opens the slot there bit by bit.
    const double restingTop = todo->cardRect(0).top();
    dragOnto(view("todo"), cardMimeType(), "t3", QPointF(20, 2), false);
    EXPECT_EQ(todo->cardRect(0).top(), restingTop);
    todo->finishAnimations();
    EXPECT_GT(todo->cardRect(0).top(), restingTop + 30);
}

// A reload keeps the laid-out faces of unchanged cards; a card whose task changed is laid out
// anew (a longer title takes more lines, a description adds its own).
TEST_F(BoardScreenTest, ACardIsLaidOutAnewWhenItsTaskChanges)
{
    makeScreen();
    CardListView *todo = cards("todo");
    const double shortHeight = todo->cardRect(1).height();
    const double below = todo->cardRect(2).top();
    ASSERT_EQ(todo->cardRect(0).height(), shortHeight);

    Task longer = stored("t2");
    longer.title = QString("a long title that wraps ").repeated(6);
    stores().taskRepository().put(longer);
    stores().tasks().reloadTasks();
    settle();
    EXPECT_GT(todo->cardRect(1).height(), shortHeight + 30);
    EXPECT_GT(todo->cardRect(2).top(), below + 30);
    EXPECT_EQ(todo->cardRect(0).height(), shortHeight);

    Task described = stored("t1");
    described.description = QString("What it needs");
    stores().taskRepository().put(described);
    stores().tasks().reloadTasks();
    settle();
    EXPECT_GT(todo->cardRect(0).height(), shortHeight);
}

// A face is kept for a task that shows the same; each thing the card shows lays it out anew.
TEST_F(BoardScreenTest, AFaceIsKeptOnlyWhileItsCardShowsTheSame)
{
    Task base = task("t", "A", "todo", 0);
    base.title = "Write the notes";
    base.checklists = {model::Checklist {"c", "List", {{"i1", "One", false}, {"i2", "Two", true}}}};
    const CardFaceState state;
    const TaskCardFace face(base, state, 268);
    const struct
    {
        const char *change;
        std::function<void(Task &)> apply;
        bool kept;
    } cases[] = {
        {"order", [](Task &t) { t.order = 7; }, true},
        {"column", [](Task &t) { t.columnId = "doing"; }, true},
        {"labels (shown through the state)", [](Task &t) { t.tags = {"l1"}; }, true},
        {"checklist item renamed", [](Task &t) { t.checklists[0].items[0].title = "Uno"; }, true},
        {"title", [](Task &t) { t.title = "Write the minutes"; }, false},
        {"description", [](Task &t) { t.description = "More"; }, false},
        {"priority", [](Task &t) { t.priority = "high"; }, false},
        {"due date", [](Task &t) { t.deadline = DateTime::local(2027, 1, 2); }, false},
        {"done", [](Task &t) { t.completedAt = DateTime::local(2027, 1, 2); }, false},
        {"comment count", [](Task &t) { t.comments = {model::Comment {.id = "m"}}; }, false},
        {"checklist progress", [](Task &t) { t.checklists[0].items[0].isCompleted = true; }, false},
    };
    for (const auto &c : cases) {
        Task changed = base;
        c.apply(changed);
        EXPECT_EQ(face.isLaidOutFor(changed, state, 268), c.kept) << c.change;
    }
    CardFaceState hovered;
    hovered.hovered = true;
    EXPECT_FALSE(face.isLaidOutFor(base, hovered, 268));
    EXPECT_FALSE(face.isLaidOutFor(base, state, 200));
    EXPECT_FALSE(TaskCardFace::estimate(base, state, 268).isLaidOutFor(base, state, 268));
}

// A long column lays out the faces near what it shows at once and the others in the turns
// after the frame; then every card stands where a full layout puts it.
TEST_F(BoardScreenTest, FacesBelowTheShownCardsAreLaidOutAfterTheFrame)
{
    for (int i = 0; i < 80; ++i) {
        Task t = task(QString("long%1").arg(i), "A", "doing", i);
        t.title = QString("Card %1 ").arg(i) + QString("with a longer title ").repeated(i % 4);
        if (i % 3 == 0)
            t.description = QString("A description of two lines or more. ").repeated(3);
        stores().taskRepository().put(t);
    }
    build();
    m_selected.set("A");
    m_window = std::make_unique<QWidget>();
    m_window->resize(1300, 800);
    m_screen = new BoardScreen(
        stores(), m_selected, [this](std::optional<QString> id) { m_selected.set(id); },
        m_window.get());
    m_screen->setGeometry(0, 0, 1300, 800);
    m_window->show();
    CardListView *doing = cards("doing");
    EXPECT_TRUE(doing->hasEstimatedFaces());
    for (int turn = 0; turn < 200 && doing->hasEstimatedFaces(); ++turn)
        QCoreApplication::processEvents();
    ASSERT_FALSE(doing->hasEstimatedFaces());
    // Each card as high as its own face laid out alone, one below the other.
    double y = doing->cardRect(0).top();
    for (qsizetype i = 0; i < doing->cards().size(); ++i) {
        const TaskCardFace alone(doing->cards()[i], doing->faceState(i), doing->width());
        ASSERT_EQ(doing->cardRect(i).height(), alone.height()) << i;
        ASSERT_GE(doing->cardRect(i).top(), y) << i;
        y = doing->cardRect(i).bottom();
    }
    EXPECT_EQ(doing->height(), int(std::ceil(doing->cardRect(79).bottom() + 8 + 12)));
}

// A new task list that leaves a column's cards as they were keeps that column's layout; the
// column whose card changed shows the change.
TEST_F(BoardScreenTest, AReloadLaysOutOnlyTheColumnsWhoseCardsChanged)
{
    stores().taskRepository().put(task("d1", "A", "doing", 0));
    makeScreen();
    CardListView *todo = cards("todo");
    CardListView *doing = cards("doing");
    const QList<Task> before = doing->cards();
    Task longer = stored("t2");
    longer.title = QString("a long title that wraps ").repeated(6);
    stores().taskRepository().put(longer);
    stores().tasks().reloadTasks();
    settle();
    EXPECT_EQ(doing->cards(), before);
    EXPECT_EQ(todo->cards()[1].title, longer.title);
    EXPECT_GT(todo->cardRect(1).height(), todo->cardRect(0).height() + 30);

    // A label's new colour reaches the unchanged cards that carry it.
    stores().tagRepository().put(model::Tag {"l1", "Urgent", 1, 0xFF123456, QString("A")});
    Task labelled = stored("d1");
    labelled.tags = {"l1"};
    stores().taskRepository().put(labelled);
    stores().tags().reloadTags();
    stores().tasks().reloadTasks();
    settle();
    ASSERT_EQ(doing->faceState(0).labelColors, QList<QColor>({QColor::fromRgba(0xFF123456)}));
    stores().tagRepository().put(model::Tag {"l1", "Urgent", 1, 0xFF654321, QString("A")});
    stores().tags().reloadTags();
    settle();
    EXPECT_EQ(doing->faceState(0).labelColors, QList<QColor>({QColor::fromRgba(0xFF654321)}));
}

TEST_F(BoardScreenTest, DropsFromOtherProcessesAndOtherBoardsAreRefused)
{
    makeScreen();
    stores().taskRepository().put(task("x", "B", "b1", 0));
    stores().tasks().reloadTasks();
    dragOnto(view("doing"), cardMimeType(), "x");
    EXPECT_EQ(stored("x").columnId, "b1");
    // A payload of another process.
    QMimeData data;
    data.setData(cardMimeType(), "1|t1");
    QDragEnterEvent enter(QPoint(10, 60), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view("doing"), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// A reload in the middle of a drag keeps the column views; the drop acts on the stored card.
TEST_F(BoardScreenTest, AReloadMidDragKeepsTheViewsAndTheDropActsById)
{
    makeScreen();
    BoardColumnView *doing = view("doing");
    CardListView *doingCards = cards("doing");
    dragOnto(doing, cardMimeType(), "t1", std::nullopt, false);
    ASSERT_TRUE(doingCards->isDragOver());
    // A co-worker's change arrives meanwhile: t1 got a new title, a new card appeared.
    Task renamed = stored("t1");
    renamed.title = "Renamed";
    stores().taskRepository().put(renamed);
    stores().taskRepository().put(task("n", "A", "doing", 0));
    stores().tasks().reloadTasks();
    settle();
    EXPECT_EQ(view("doing"), doing);
    EXPECT_EQ(cards("doing"), doingCards);
    std::unique_ptr<QMimeData> data(makeDragPayload(cardMimeType(), "t1"));
    QDropEvent drop(
        QPointF(20, doing->height() - 4), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(doing, &drop);
    settle();
    EXPECT_EQ(stored("t1").columnId, "doing");
    EXPECT_EQ(stored("t1").title, "Renamed");
    EXPECT_EQ(shownIds("doing"), QStringList({"n", "t1"}));
}

// Column headers dropped on a column land right after it; the leading slot takes the first place.
TEST_F(BoardScreenTest, ColumnDropsOnAColumnAndOnTheLeadingSlot)
{
    makeScreen();
    BoardColumnsView *strip = m_screen->columnsView();
    const auto order = [this] {
        QStringList ids;
        for (const model::BoardColumn &c : sortedColumns(*m_screen->board()))
            ids << c.id;
        return ids;
    };
    strip->columnDragStarted("todo");
    EXPECT_TRUE(strip->leadingTarget()->isVisibleTo(strip));
    dragOnto(view("doing"), columnMimeType(), "todo");
    EXPECT_EQ(order(), QStringList({"doing", "todo", "done"}));

    strip->columnDragStarted("done");
    std::unique_ptr<QMimeData> data(makeDragPayload(columnMimeType(), "done"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(strip->leadingTarget(), &enter);
    EXPECT_EQ(strip->hoveredSlot(), -1);
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(strip->leadingTarget(), &drop);
    settle();
    EXPECT_EQ(order(), QStringList({"done", "doing", "todo"}));
    EXPECT_FALSE(strip->leadingTarget()->isVisibleTo(strip));

    // The first column is refused by the leading slot, a column by itself.
    strip->columnDragStarted("done");
    QDragEnterEvent first(QPoint(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(strip->leadingTarget(), &first);
    EXPECT_FALSE(first.isAccepted());
    strip->columnDragEnded();
}

// "New task": Enter creates and closes, Escape drops the text, a click away creates; hovering a
// card while typing keeps the keyboard in the input.
TEST_F(BoardScreenTest, NewTaskInputByEnterEscapeClickAwayAndHoverWhileTyping)
{
    makeScreen();
    CardListView *doing = cards("doing");
    doing->openNewTaskInput();
    settle();
    QLineEdit *input = doing->newTaskInput();
    ASSERT_TRUE(input);
    EXPECT_EQ(focus(), input);
    QTest::keyClicks(input, "  First  ");
    // Hovering a card of another column while typing leaves the keyboard where it is.
    hoverCard("todo", 0);
    EXPECT_EQ(focus(), input);
    EXPECT_TRUE(doing->isAddingTask());
    press(input, Qt::Key_Return);
    ASSERT_EQ(doing->cards().size(), 1);
    EXPECT_EQ(doing->cards()[0].title, "First");
    EXPECT_FALSE(doing->isAddingTask());
    // The keys went back to the board.
    EXPECT_EQ(focus(), m_screen);

    doing->openNewTaskInput();
    settle();
    QTest::keyClicks(doing->newTaskInput(), "Dropped");
    press(doing->newTaskInput(), Qt::Key_Escape);
    EXPECT_FALSE(doing->isAddingTask());
    EXPECT_EQ(doing->cards().size(), 1);

    doing->openNewTaskInput();
    settle();
    QTest::keyClicks(doing->newTaskInput(), "Clicked away");
    m_screen->setFocus();
    settle();
    EXPECT_FALSE(doing->isAddingTask());
    EXPECT_EQ(doing->cards().size(), 2);
    // Each card made is one undo step.
    EXPECT_EQ(m_screen->history().undoCount(), 2);
}

// Keys of the page: Ctrl+C/V/D/Z/Shift+Z act on the board on screen, never while a text input
// has the keyboard.
TEST_F(BoardScreenTest, CopyPasteDuplicateUndoRedoAndCtrlVInATextInput)
{
    makeScreen();
    hoverCard("todo", 0);
    press(m_screen, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(m_screen->pointer().copiedCard);
    EXPECT_EQ(m_screen->pointer().copiedCard->id, "t1");

    // Ctrl+V typed into "New task" pastes text, not a card.
    CardListView *doing = cards("doing");
    doing->openNewTaskInput();
    settle();
    press(doing->newTaskInput(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(doing->cards().isEmpty());
    press(doing->newTaskInput(), Qt::Key_Escape);

    // Over the doing column the copy lands there.
    QTest::mouseMove(view("doing"), QPoint(100, view("doing")->height() - 5));
    m_screen->columnEntered("doing");
    m_screen->setFocus();
    press(m_screen, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(doing->cards().size(), 1);
    EXPECT_EQ(doing->cards()[0].title, "t1");

    hoverCard("todo", 1);
    press(focus(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(shownIds("todo").size(), 4);

    press(focus(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shownIds("todo").size(), 3);
    press(focus(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shownIds("todo").size(), 4);
}

// After switching to another board, a paste never lands in a column of the board left.
TEST_F(BoardScreenTest, PasteAfterABoardSwitchLandsOnlyOnTheBoardOnScreen)
{
    makeScreen();
    hoverCard("todo", 0);
    press(focus(), Qt::Key_C, Qt::ControlModifier);
    // The pointer leaves the columns (the last column entered stays "todo" of board A).
    QTest::mouseMove(m_screen, QPoint(20, 780));
    settle();
    m_selected.set(QStringLiteral("B"));
    settle();
    m_screen->setFocus();
    press(m_screen, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(stores().tasks().value().size(), 3);
    // Once a column of B has been entered, the copy lands there, on board B.
    m_screen->columnEntered("b1");
    press(m_screen, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(shownIds("b1").size(), 1);
    EXPECT_EQ(cards("b1")->cards()[0].boardId, "B");
}

// Delete over a hovered card asks; Enter deletes; Ctrl+Z brings the card back.
TEST_F(BoardScreenTest, DeleteEnterAndUndo)
{
    makeScreen();
    hoverCard("todo", 1);
    // Delete while the mouse is not over a card does nothing.
    ASSERT_TRUE(cards("todo")->hasFocus());
    press(focus(), Qt::Key_Delete);
    ui::BlurredDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    press(focus(), Qt::Key_Return);
    EXPECT_FALSE(stores().taskRepository().find("t2"));
    EXPECT_EQ(shownIds("todo"), QStringList({"t1", "t3"}));
    m_screen->setFocus();
    press(m_screen, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shownIds("todo"), QStringList({"t1", "t2", "t3"}));

    // Escape leaves the card.
    hoverCard("todo", 0);
    press(focus(), Qt::Key_Backspace);
    ASSERT_TRUE(openDialog());
    press(focus(), Qt::Key_Escape);
    EXPECT_TRUE(stores().taskRepository().find("t1"));

    // Without a hovered card Delete opens nothing.
    QTest::mouseMove(m_screen, QPoint(5, 5));
    settle();
    m_screen->setFocus();
    press(m_screen, Qt::Key_Delete);
    EXPECT_FALSE(openDialog());
}

// A viewer's drop, paste and delete write nothing and leave no undo step.
TEST_F(BoardScreenTest, AViewerChangesNothing)
{
    model::Space team;
    team.id = "team";
    team.name = "Team";
    team.members = {model::SpaceMember {"u1", "Ann", "ann@x.org", "viewer", false, std::nullopt}};
    stores().spaceRepository().put(team);
    model::Board a = *stores().boardRepository().find("A");
    a.spaceId = "team";
    stores().boardRepository().put(a);
    build();
    stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
    stores().setCurrentSpace("team");
    ASSERT_TRUE(stores().isCurrentSpaceReadOnly());
    makeScreen(QStringLiteral("A"), false);
    const auto lengths = fileLengths();
    dragOnto(view("done"), cardMimeType(), "t1");
    hoverCard("todo", 0);
    press(focus(), Qt::Key_C, Qt::ControlModifier);
    press(focus(), Qt::Key_V, Qt::ControlModifier);
    press(focus(), Qt::Key_Delete);
    press(focus(), Qt::Key_Return);
    EXPECT_EQ(stored("t1").columnId, "todo");
    EXPECT_EQ(stores().tasks().value().size(), 3);
    EXPECT_EQ(m_screen->history().undoCount(), 0);
    EXPECT_EQ(fileLengths(), lengths);
}

// Every write of the page survives a failing store: the failure is logged and told ("Change not
// saved: ..."), nothing reaches the event loop, and the page shows what is stored.
TEST_F(BoardScreenTest, AFailedWriteIsToldAndThePageShowsWhatIsStored)
{
    const struct
    {
        const char *name;
        const char *box; // the box that fails
        std::function<void()> prepare; // before it fails
        std::function<void()> act;
    } cases[] = {
        {"card drop", "tasks", {}, [this] { dragOnto(view("doing"), cardMimeType(), "t1"); }},
        {"new card", "tasks", {},
            [this] {
                cards("doing")->openNewTaskInput();
                settle();
                QTest::keyClicks(cards("doing")->newTaskInput(), "Card");
                press(cards("doing")->newTaskInput(), Qt::Key_Return);
                // The title stays in the open input.
                ASSERT_TRUE(cards("doing")->newTaskInput());
                EXPECT_EQ(cards("doing")->newTaskInput()->text(), "Card");
            }},
        {"done tick", "tasks", {},
            [this] {
                hoverCard("todo", 0);
                CardListView *list = cards("todo");
                list->finishAnimations();
                const QRectF check = TaskCardFace(
                    list->cards()[0], list->faceState(0), std::max(60, list->width()))
                                         .checkRect();
                ASSERT_FALSE(check.isEmpty());
                QTest::mouseClick(list, Qt::LeftButton, {},
                    (check.center() + list->cardRect(0).topLeft()).toPoint());
                settle();
            }},
        {"delete", "tasks", {},
            [this] {
                hoverCard("todo", 1);
                press(focus(), Qt::Key_Delete);
                press(focus(), Qt::Key_Return);
            }},
        {"duplicate", "tasks", {},
            [this] {
                hoverCard("todo", 1);
                press(focus(), Qt::Key_D, Qt::ControlModifier);
            }},
        {"undo", "tasks", [this] { dragOnto(view("doing"), cardMimeType(), "t1"); },
            [this] {
                m_screen->setFocus();
                press(m_screen, Qt::Key_Z, Qt::ControlModifier);
                // The step stays for when the store works again.
                EXPECT_EQ(m_screen->history().undoCount(), 1);
            }},
        {"done list", "boards", {},
            [this] { view("doing")->header()->onColumnMenuResult("done-column"); }},
        {"column delete", "tasks", {},
            [this] {
                view("todo")->header()->onColumnMenuResult("delete");
                settle();
                press(focus(), Qt::Key_Return);
            }},
        {"column rename", "boards", {},
            [this] {
                ColumnHeader *header = view("doing")->header();
                header->startColumnRename();
                settle();
                ASSERT_TRUE(header->renameField());
                header->renameField()->setText("Next");
                press(header->renameField(), Qt::Key_Return);
            }},
        {"column move", "boards", {},
            [this] { m_screen->columnsView()->dropColumnOnLeadingSlot("done"); }},
        {"new list", "boards", {},
            [this] {
                m_screen->columnsView()->openNewListDialog();
                settle();
                QTest::keyClicks(focus(), "Later");
                press(focus(), Qt::Key_Return);
                // The prompt stays open with the name.
                EXPECT_TRUE(openDialog());
            }},
    };
    auto writes = std::make_shared<testing::FailingWrites>();
    m_engine.setFileTaskRunner(writes);
    int profile = 5000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        closeDialogs();
        m_window.reset();
        writes->boxes.clear();
        m_profiles->close();
        m_profiles->open(QString::number(++profile));
        putRecords();
        makeScreen();
        if (c.prepare)
            c.prepare();
        const QStringList columns = m_screen->columnsView()->shownColumnIds();
        const QList<Task> tasks = stores().tasks().value();
        const QList<model::Board> boards = stores().boards().value();
        QSignalSpy notices(&m_screen->commands(), &BoardCommands::notice);
        writes->boxes = {c.box};

        c.act();

        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0][0].toString().startsWith("Change not saved: "));
        EXPECT_EQ(m_screen->columnsView()->shownColumnIds(), columns);
        EXPECT_EQ(stores().tasks().value(), tasks);
        ASSERT_TRUE(ui::currentSnackBar(m_screen));
        EXPECT_TRUE(ui::currentSnackBar(m_screen)->text().startsWith("Change not saved: "));
        EXPECT_TRUE(logText().contains("  ERROR  "));

        // The store holds what it held before, also when read afresh.
        closeDialogs();
        m_window.reset();
        writes->boxes.clear();
        m_profiles->close();
        m_profiles->open(QString::number(profile));
        build();
        EXPECT_EQ(stores().tasks().value(), tasks);
        EXPECT_EQ(stores().boards().value(), boards);
    }
}

TEST_F(BoardScreenTest, ANewScreenSelectsTheSpacesFirstBoardOrMakesOne)
{
    m_selected.set(std::nullopt);
    build();
    BoardScreen screen(
        stores(), m_selected, [this](std::optional<QString> id) { m_selected.set(id); });
    screen.ensureBoardSelected();
    EXPECT_EQ(m_selected.value(), QStringLiteral("A"));
    // A board selected before stays.
    m_selected.set(QStringLiteral("B"));
    screen.ensureBoardSelected();
    EXPECT_EQ(m_selected.value(), QStringLiteral("B"));
}

// The rule of a new screen holds for each space the page is shown in: its first board is
// selected, or "Board" with its three columns is made for it; also when the space changed while
// another page was shown.
TEST_F(BoardScreenTest, EachSpaceThePageShowsGetsItsBoardSelected)
{
    model::Space team;
    team.id = "team";
    team.name = "Team";
    stores().spaceRepository().put(team);
    makeScreen();
    ASSERT_TRUE(m_screen->board());

    stores().setCurrentSpace("team");
    settle();
    ASSERT_TRUE(m_screen->board());
    EXPECT_EQ(m_screen->board()->name, "Board");
    EXPECT_EQ(m_screen->board()->spaceId, QString("team"));
    EXPECT_EQ(m_screen->columnsView()->shownColumnIds().size(), 3);
    const QString made = m_screen->board()->id;

    stores().setCurrentSpace("personal");
    settle();
    ASSERT_TRUE(m_screen->board());
    EXPECT_EQ(m_screen->board()->id, "A");

    // Switched while the page was hidden: shown again, it selects the space's board.
    m_screen->hide();
    stores().setCurrentSpace("team");
    settle();
    m_screen->show();
    settle();
    ASSERT_TRUE(m_screen->board());
    EXPECT_EQ(m_screen->board()->id, made);
    EXPECT_EQ(stores().boards().value().size(), 1) << "no second board made";
}

// Undo and redo keys work while the placeholder shows.
TEST_F(BoardScreenTest, UndoAndRedoKeysWorkOverThePlaceholder)
{
    makeScreen();
    dragOnto(view("doing"), cardMimeType(), "t1");
    ASSERT_EQ(stored("t1").columnId, "doing");
    m_selected.set(std::nullopt);
    settle();
    ASSERT_FALSE(m_screen->board());
    m_screen->setFocus();
    press(m_screen, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stored("t1").columnId, "todo");
    press(m_screen, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stored("t1").columnId, "doing");
}

TEST_F(BoardScreenTest, ColumnMenuDoneListAndDelete)
{
    makeScreen();
    ColumnHeader *doing = view("doing")->header();
    ColumnHeader *done = view("done")->header();
    EXPECT_TRUE(done->isDoneColumn());
    EXPECT_FALSE(doing->isDoneColumn());
    doing->onColumnMenuResult("done-column");
    EXPECT_TRUE(view("doing")->header()->isDoneColumn());
    EXPECT_FALSE(view("done")->header()->isDoneColumn());
    view("doing")->header()->onColumnMenuResult("done-column");
    // Cleared: the column named "done" is the done column again.
    EXPECT_TRUE(view("done")->header()->isDoneColumn());

    view("todo")->header()->onColumnMenuResult("delete");
    settle();
    ASSERT_TRUE(openDialog());
    press(focus(), Qt::Key_Return);
    EXPECT_EQ(m_screen->columnsView()->shownColumnIds(), QStringList({"doing", "done"}));
    EXPECT_TRUE(stores().tasks().value().isEmpty());
}

// The add button keeps its place when the pointer comes over the header: a click aimed at it
// in an empty column opens the "New task" input, not the menu. Its tooltip is "New task".
TEST_F(BoardScreenTest, TheColumnsAddButtonStaysWhereThePointerFindsIt)
{
    makeScreen();
    struct Case
    {
        const char *column;
        bool shownBeforeHover;
    };
    for (const Case c : {Case {"doing", true}, Case {"todo", false}}) {
        SCOPED_TRACE(c.column);
        ColumnHeader *header = view(c.column)->header();
        ui::TapTarget *add = header->addButton();
        EXPECT_EQ(header->addButtonShown(), c.shownBeforeHover);
        EXPECT_FALSE(header->menuButtonShown());
        EXPECT_EQ(add->toolTip(), QStringLiteral("New task"));
        const QRect before = add->geometry();
        const QPoint aim = header->mapTo(m_window.get(), before.center());
        QTest::mouseMove(m_window->windowHandle(), aim);
        settle();
        EXPECT_TRUE(header->addButtonShown());
        EXPECT_TRUE(header->menuButtonShown());
        EXPECT_EQ(add->geometry(), before);
        EXPECT_FALSE(header->menuButton()->geometry().intersects(before));
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, aim);
        settle();
        EXPECT_NE(cards(c.column)->findChild<QLineEdit *>(QStringLiteral("newTaskInput")), nullptr);
        EXPECT_EQ(openDialog(), nullptr);
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QMenu *>(w) && w->isVisible());
        m_screen->setFocus();
        settle();
    }
}

// A board folder row of the sidebar is 34 high with a 1 px gap under it, like every other row.
TEST_F(BoardScreenTest, ABoardFolderRowHasTheRowsHeight)
{
    build();
    const std::optional<model::Folder> folder
        = stores().folders().createFolder(QStringLiteral("Work"), 0, QStringLiteral("board"));
    ASSERT_TRUE(folder);
    SidebarBoardList list(stores(), m_selected, [](const QString &) {});
    list.resize(280, 400);
    list.show();
    settle();
    QWidget *row = list.findChild<QWidget *>(QStringLiteral("boardFolderRow:") + folder->id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->height(), 35);
}

// Tab from the board walks every card of a column (each marked in turn), the columns' add and
// menu buttons and "add another list"; Enter opens the card that holds the keyboard.
TEST_F(BoardScreenTest, TabReachesTheCardsTheColumnButtonsAndAddAnotherList)
{
    makeScreen();
    m_screen->setFocus(Qt::OtherFocusReason);
    QStringList reached;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        settle();
        QWidget *now = focus();
        ASSERT_NE(now, nullptr);
        if (auto *list = qobject_cast<CardListView *>(now)) {
            ASSERT_TRUE(list->keyboardCardId());
            reached << QStringLiteral("card ") + *list->keyboardCardId();
        } else {
            reached << now->objectName();
        }
        if (auto *button = qobject_cast<ui::TapTarget *>(now)) {
            EXPECT_TRUE(button->hasKeyboardFocus()) << now->objectName().toStdString();
        }
    }
    for (const char *expected :
        {"card t1", "card t2", "card t3", "columnAddButton", "columnMenuButton", "addListColumn"})
        EXPECT_TRUE(reached.contains(QString::fromLatin1(expected)))
            << expected << " in " << reached.join(", ").toStdString();
    // The cards come one after another, in order.
    const qsizetype first = reached.indexOf(QStringLiteral("card t1"));
    ASSERT_GE(first, 0);
    EXPECT_EQ(reached.mid(first, 3), QStringList({"card t1", "card t2", "card t3"}));

    // Back to the second card: Enter opens its task.
    m_screen->setFocus(Qt::OtherFocusReason);
    while (!qobject_cast<CardListView *>(focus()))
        QTest::keyClick(focus(), Qt::Key_Tab);
    QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(cards("todo")->keyboardCardId(), QStringLiteral("t2"));
    QTest::keyClick(focus(), Qt::Key_Return);
    settle();
    EXPECT_NE(openDialog(), nullptr);
}

TEST_F(BoardScreenTest, ColumnRenameTrimsAndIgnoresBlankOrUnchanged)
{
    makeScreen();
    const struct
    {
        const char *typed;
        const char *stored;
    } cases[] = {{"  Next  ", "Next"}, {"   ", "Next"}, {"Next", "Next"}};
    for (const auto &c : cases) {
        ColumnHeader *header = view("doing")->header();
        header->startColumnRename();
        settle();
        ASSERT_TRUE(header->renameField());
        header->renameField()->setText(c.typed);
        press(header->renameField(), Qt::Key_Return);
        EXPECT_EQ(view("doing")->column().name, c.stored) << c.typed;
    }
}

TEST_F(BoardScreenTest, LabelColorsFollowTheValueElseTheSixColourPalette)
{
    const ui::AppTheme theme = ui::defaultAppTheme();
    model::Tag label;
    const struct
    {
        qint64 index, value;
        QColor expected;
    } cases[] = {{0, -1, ui::effectiveAccentColor(theme)}, {1, -1, ui::argb(0xFF3B82F6)},
        {-1, -1, ui::argb(0xFFEF4444)}, {7, -1, ui::argb(0xFF3B82F6)},
        {3, 0xFF123456, ui::argb(0xFF123456)}};
    for (const auto &c : cases) {
        label.colorIndex = c.index;
        label.colorValue = c.value;
        EXPECT_EQ(labelColor(theme, label), c.expected) << c.index << " " << c.value;
    }
}

// The user's own work on the board, as handed to the live layer: the pointer in board
// coordinates (scroll offset added) with the visible part, the card held over a column once per
// change of slot and its end, and the card edited while its dialog is open.
TEST_F(BoardScreenTest, PointerDraftsAndEditingReachTheLiveHooks)
{
    BoardScreen &screen = makeScreen();
    QList<std::pair<std::optional<QPointF>, QRectF>> pointers;
    QList<ItemDraft> drafts;
    QList<std::pair<QStringList, std::optional<model::PeerActivity>>> items;
    BoardLiveHooks hooks;
    hooks.cursor = [&](const std::optional<QPointF> &p, const QRectF &v) {
        pointers.append({p, v});
    };
    hooks.draft = [&](const ItemDraft &d) { drafts.append(d); };
    hooks.activeItems = [&](const QStringList &ids, const std::optional<model::PeerActivity> &a) {
        items.append({ids, a});
    };
    screen.setLiveHooks(hooks);
    // A narrow page scrolled to the right.
    m_window->resize(600, 800);
    screen.setGeometry(0, 0, 600, 800);
    settle();
    BoardColumnsView *strip = screen.columnsView();
    strip->horizontalScrollBar()->setValue(150);
    const double scroll = strip->scrollOffset();
    ASSERT_GT(scroll, 0);

    // Over a card (the card takes the move; the strip still follows it).
    const QPoint onCard = cards("doing")->mapTo(strip->viewport(), QPoint(40, 6));
    QTest::mouseMove(cards("doing"), QPoint(40, 6));
    settle();
    ASSERT_FALSE(pointers.isEmpty());
    EXPECT_EQ(pointers.last().first, QPointF(onCard.x() + scroll, onCard.y()));
    EXPECT_EQ(pointers.last().second,
        QRectF(scroll, 0, strip->viewport()->width(), strip->viewport()->height()));

    // t1 held over the empty "doing" column, then taken away without a drop.
    dragOnto(view("doing"), cardMimeType(), "t1", std::nullopt, false);
    QDragLeaveEvent leave;
    QApplication::sendEvent(view("doing"), &leave);
    settle();
    ASSERT_EQ(drafts.size(), 2);
    EXPECT_EQ(drafts[0].itemId, "t1");
    EXPECT_EQ(drafts[0].columnId, "doing");
    EXPECT_EQ(drafts[0].index, 0);
    EXPECT_EQ(drafts[1].itemId, "t1");
    EXPECT_TRUE(drafts[1].endsPreview());

    // A click on a card: editing while the dialog is open, nothing once it closed.
    screen.openTask("t2", true);
    settle();
    ASSERT_TRUE(openDialog());
    EXPECT_EQ(items,
        (QList<std::pair<QStringList, std::optional<model::PeerActivity>>> {
            {{"t2"}, model::PeerActivity::editing}}));
    closeDialogs();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].first, QStringList());
    EXPECT_EQ(items[1].second, std::nullopt);
    // The card's menu opens the dialog without telling co-workers.
    screen.openTask("t2");
    settle();
    closeDialogs();
    EXPECT_EQ(items.size(), 2);
}

class NewBoardDialogTest : public model::testing::OperationsFixture
{
protected:
    // The dialog in an active window of its size, the name typed into its field (which has the
    // keyboard); each close counted.
    NewBoardDialog *showDialog(QWidget &window, int &closed, const QString &name)
    {
        auto *dialog = new NewBoardDialog(
            stores(), [&closed] { ++closed; }, {}, &window);
        dialog->resize(dialog->sizeHint());
        window.resize(dialog->size());
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        dialog->nameField()->setFocus();
        QTest::keyClicks(dialog->nameField(), name);
        return dialog;
    }
};

TEST_F(NewBoardDialogTest, TemplatesPreviewAndTrimmedNames)
{
    build();
    int closed = 0;
    NewBoardDialog dialog(stores(), [&closed] { ++closed; });
    EXPECT_EQ(dialog.chosenTemplate(), "kanban");
    EXPECT_EQ(dialog.previewText(), QString::fromUtf8("todo  ·  in Progress  ·  done"));
    dialog.chooseTemplate("empty");
    EXPECT_EQ(dialog.previewText(), QString::fromUtf8("no columns – add them on the board"));
    // A blank name keeps the dialog open.
    dialog.nameField()->setText("   ");
    dialog.createBoardFromDialog();
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(stores().boards().value().isEmpty());

    dialog.chooseTemplate("sprint");
    dialog.chooseTemplate("simple");
    dialog.nameField()->setText("  Sprint 12 ");
    dialog.createBoardFromDialog();
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(stores().boards().value().size(), 1);
    const model::Board made = stores().boards().value()[0];
    EXPECT_EQ(made.name, "Sprint 12");
    QStringList names;
    for (const model::BoardColumn &c : made.columns)
        names << c.name;
    EXPECT_EQ(names, QStringList({"todo", "done"}));

    NewBoardDialog empty(stores(), [] {});
    empty.chooseTemplate("empty");
    empty.nameField()->setText("Nothing");
    empty.createBoardFromDialog();
    for (const model::Board &b : stores().boards().value()) {
        if (b.name == "Nothing") {
            EXPECT_TRUE(b.columns.isEmpty());
        }
    }
}

// Everything of the dialog works from the keyboard: Tab goes name, templates, cancel, create;
// the arrows choose a template; Enter creates, Space on "cancel" closes.
TEST_F(NewBoardDialogTest, KeysChooseATemplateCreateAndCancel)
{
    build();
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        int closed = 0;
        QWidget window;
        NewBoardDialog *dialog = showDialog(window, closed, "Keys");
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), dialog->chips());
        for (const Qt::Key key :
            {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Right})
            QTest::keyClick(window.windowHandle(), key);
        EXPECT_EQ(dialog->chosenTemplate(), "simple");
        if (cancel) {
            QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
            auto *button = qobject_cast<DialogButton *>(QApplication::focusWidget());
            ASSERT_TRUE(button);
            EXPECT_EQ(button->label(), "cancel");
            QTest::keyClick(window.windowHandle(), Qt::Key_Space);
            EXPECT_EQ(closed, 1);
            EXPECT_TRUE(stores().boards().value().isEmpty());
        } else {
            QTest::keyClick(window.windowHandle(), Qt::Key_Return);
            EXPECT_EQ(closed, 1);
            ASSERT_EQ(stores().boards().value().size(), 1);
            EXPECT_EQ(stores().boards().value()[0].columns.size(), 2);
            stores().boardRepository().remove(stores().boards().value()[0].id);
            stores().boards().reloadBoards();
        }
    }
}

// Enter makes one board and closes the dialog once, wherever the keyboard is: the name field
// (whose line edit passes Return on to the dialog), the templates or the create button.
TEST_F(NewBoardDialogTest, EnterMakesOneBoardWhereverTheKeyboardIs)
{
    build();
    for (const int tabs : {0, 1, 3}) {
        SCOPED_TRACE(tabs);
        int closed = 0;
        QWidget window;
        showDialog(window, closed, "Once");
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        if (tabs == 3) {
            auto *button = qobject_cast<DialogButton *>(QApplication::focusWidget());
            ASSERT_TRUE(button);
            EXPECT_EQ(button->label(), "create board");
        }
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(stores().boards().value().size(), 1);
        for (const model::Board &board : stores().boards().value())
            stores().boardRepository().remove(board.id);
        stores().boards().reloadBoards();
    }
}

class SidebarBoardListTest : public model::testing::OperationsFixture
{
protected:
    void SetUp() override
    {
        OperationsFixture::SetUp();
        putRecords();
    }
    void putRecords()
    {
        model::Folder f = folder("f", std::nullopt);
        f.area = "board";
        f.name = "Work";
        stores().folderRepository().put(f);
        model::Board roadmap = board("R", {column("c", 0)});
        roadmap.name = "Roadmap";
        roadmap.folderId = "f";
        stores().boardRepository().put(roadmap);
        model::Board sprint = board("S", {column("x", 0), column("y", 1)});
        sprint.name = "Sprint 12";
        stores().boardRepository().put(sprint);
        stores().taskRepository().put(task("t", "S", "x"));
        build();
    }
    QStringList rowTexts(const SidebarBoardList &list)
    {
        QStringList out;
        for (const BoardListRow &row : list.rows())
            out << (row.kind == BoardListRow::Kind::folder ? "folder " + row.folder.name
                                                           : row.board.name);
        return out;
    }
    Notifier<std::optional<QString>> m_selected;
};

TEST_F(SidebarBoardListTest, RowsDropsMenusAndFolders)
{
    QStringList opened;
    SidebarBoardList list(stores(), m_selected, [&opened](const QString &id) { opened << id; });
    EXPECT_EQ(rowTexts(list), QStringList({"folder Work", "Roadmap", "Sprint 12"}));
    list.setFilter("road");
    EXPECT_EQ(rowTexts(list), QStringList({"Roadmap"}));
    list.setFilter("");

    auto &collapsed = model::CollapsedFoldersNotifier::of(stores());
    collapsed.toggleFolderCollapsed("f");
    EXPECT_EQ(rowTexts(list), QStringList({"folder Work", "Sprint 12"}));
    // A drop on the folder moves the board in and opens the folder.
    list.dropBoardOnFolder("f", "S");
    EXPECT_EQ(rowTexts(list), QStringList({"folder Work", "Roadmap", "Sprint 12"}));
    EXPECT_EQ(stores().boardRepository().find("S")->folderId, "f");

    list.duplicateBoard("S");
    QStringList names;
    for (const model::Board &b : stores().boards().value())
        names << b.name;
    EXPECT_TRUE(names.contains("Sprint 12 copy"));

    // Deleting the folder keeps its boards at the top level.
    list.deleteFolderKeepingBoards("f");
    EXPECT_FALSE(rowTexts(list).contains("folder Work"));
    EXPECT_EQ(stores().boards().value().size(), 3);
    EXPECT_FALSE(stores().boardRepository().find("R")->folderId);
}

// The writes of the sidebar's board list and of the new-board dialog survive a failing store
// too: logged, told, and the dialog stays open with the name typed.
TEST_F(SidebarBoardListTest, AFailedWriteIsToldAndNothingEndsTheProgram)
{
    auto writes = std::make_shared<testing::FailingWrites>();
    m_engine.setFileTaskRunner(writes);
    m_profiles->close();
    m_profiles->open(QStringLiteral("2000"));
    putRecords();
    QWidget window;
    window.resize(300, 400);
    auto *list = new SidebarBoardList(
        stores(), m_selected, [](const QString &) {}, &window);
    list->resize(300, 400);
    window.show();
    const QList<model::Board> boards = stores().boards().value();
    writes->boxes = {"boards", "brainstorm_folders"};
    const struct
    {
        const char *name;
        std::function<void()> act;
    } cases[] = {
        {"drop on a folder", [&] { list->dropBoardOnFolder("f", "S"); }},
        {"duplicate", [&] { list->duplicateBoard("S"); }},
        {"delete folder", [&] { list->deleteFolderKeepingBoards("f"); }},
        {"new board",
            [&] {
                int closed = 0;
                auto *dialog = new NewBoardDialog(
                    stores(), [&closed] { ++closed; }, {}, &window);
                dialog->nameField()->setText("Plans");
                dialog->createBoardFromDialog();
                EXPECT_EQ(closed, 0);
                EXPECT_EQ(dialog->nameField()->text(), "Plans");
                delete dialog;
            }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        ASSERT_TRUE(ui::currentSnackBar(&window));
        EXPECT_TRUE(ui::currentSnackBar(&window)->text().startsWith("Change not saved: "));
        delete ui::currentSnackBar(&window);
        EXPECT_EQ(stores().boards().value(), boards);
    }
    EXPECT_EQ(logText().count("  ERROR  Änderung am Board nicht gespeichert"), 4);
    writes->boxes.clear();
}

} // namespace
} // namespace tav::boards
