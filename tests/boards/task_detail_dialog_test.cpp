/*
 * Drives the task detail dialog with simulated mouse and key events in a shown window, then
 * compares two things: what the widgets display and what the task repository holds. A test seeds
 * the repositories first, lets the fixture build a board screen and open the task on it, acts
 * through helpers that run the event loop after every step, and re-reads the task from the store
 * for each check. Seeding has to come before opening, and writes made behind the dialog's back
 * need a reload of the task list to reach it. The label colour rule at the end is checked without
 * a window.
 */
#include "boards/board_screen.h"
#include "boards/cards/label_colors.h"
#include "boards/details/checklist_view.h"
#include "boards/details/comments_panel.h"
#include "boards/details/detail_parts.h"
#include "boards/details/label_editor.h"
#include "boards/details/label_picker.h"
#include "boards/details/mention_text.h"
#include "boards/details/task_detail_dialog.h"
#include "failing_writes.h"
#include "operations_fixture.h"
#include "store/value.h"
#include "ui/buttons/text_link_button.h"
#include "ui/color/color_picker_popover.h"
#include "ui/color/color_tile.h"
#include "ui/color/recent_colors.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/inputs/search_field.h"
#include "ui/notices/snack_bar.h"
#include "ui/theme/palette_colors.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTest>

namespace tav::boards {
namespace {

using model::Checklist;
using model::Comment;
using model::Task;

// A board "A" with the task "t" (two checklists, a comment) open in the dialog from the board.
class TaskDetailTest : public model::testing::OperationsFixture
{
protected:
    // The address given here is the one of member "u-ann" in joinTeam(), so in the team tests the
    // signed-in account and the space member are the same person.
    void SetUp() override
    {
        OperationsFixture::SetUp();
        m_account = CommentAccount {"acc-ann", "Ann Stone", "ann@x.org"};
    }
    // The order matters: dialogs are closed while their screen still lives, the window takes the
    // screen down with it, and only then does the base class tear down the stores the screen was
    // given.
    void TearDown() override
    {
        closeDialogs();
        m_window.reset();
        OperationsFixture::TearDown();
    }

    // Writes straight to the repositories, so it has to run before open() for the screen to start
    // from this data. Calling it again puts "t" back to its first state, which the test that loops
    // over the ways to close relies on.
    void putTask(const QString &spaceId = QStringLiteral("personal"))
    {
        stores().boardRepository().put(board("A", {column("todo", 0), column("done", 1)}, spaceId));
        Task t = task("t", "A", "todo");
        t.title = "Plan";
        // "c1" has two open items and "c2" none, so one task covers both the counted checklist and
        // the empty one that hides its counter and bar.
        t.checklists = {Checklist {"c1", "Checklist", {{"i1", "one"}, {"i2", "two"}}},
            Checklist {"c2", "Checklist 2", {}}};
        t.comments = {Comment {.id = "m1", .text = "first", .createdAt = m_clock.now()}};
        stores().taskRepository().put(t);
    }
    // A team space with Ann (the user) and Mia Stone; the board lives there.
    void joinTeam(const QString &annRole = QStringLiteral("editor"))
    {
        // Call this before open("team"). The role is a parameter because "viewer" is expected to
        // make the whole space read-only, while Mia stays an editor in either case.
        model::Space team;
        team.id = "team";
        team.name = "Team";
        team.members = {{"u-ann", "Ann Stone", "ann@x.org", annRole, false, std::nullopt},
            {"u-mia", "Mia Stone", "mia@x.org", "editor", false, std::nullopt}};
        stores().spaceRepository().put(team);
    }

    // Builds everything from the stores up to the visible dialog and returns the dialog. The
    // reference is good only until the dialog is closed and settle() has run, so tests that close
    // it go on with dialog() or stored().
    TaskDetailDialog &open(const QString &spaceId = QStringLiteral("personal"))
    {
        build();
        if (spaceId != QLatin1String("personal")) {
            // Account and space are chosen before the screen is constructed, so that it starts out
            // in the team space. The account must be set here, since the optional is dereferenced
            // without a test.
            stores().setCurrentAccountEmail(m_account->email);
            stores().setCurrentSpace(spaceId);
        }
        m_selected.set(QStringLiteral("A"));
        // Assigning a new window destroys one left from an earlier call, along with the screen
        // inside it.
        m_window = std::make_unique<QWidget>();
        m_window->resize(1300, 860);
        // Owned by m_window through the parent argument; m_screen is only a plain pointer to it.
        // The selection callback writes back into m_selected, the same notifier the screen was
        // handed.
        m_screen = new BoardScreen(
            stores(), m_selected, [this](std::optional<QString> id) { m_selected.set(id); },
            m_window.get());
        m_screen->setGeometry(0, 0, 1300, 860);
        // The hooks are installed before openTask(), otherwise the "open t" entry would be missed.
        // The account is read from m_account at each call rather than captured by value.
        TaskDetailHooks hooks;
        hooks.account = [this] { return m_account; };
        hooks.opened = [this](const QString &id) { m_presence << "open " + id; };
        hooks.closed = [this](const QString &id) { m_presence << "closed " + id; };
        m_screen->setTaskDetailHooks(hooks);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // Without an active window QApplication::focusWidget() stays null, and many tests compare
        // it with an input.
        QApplication::setActiveWindow(m_window.get());
        settle();
        m_screen->openTask(QStringLiteral("t"));
        settle();
        // EXPECT and not ASSERT, because the fatal macros need a function that returns void.
        TaskDetailDialog *dialog = m_window->findChild<TaskDetailDialog *>();
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    // Goes by visibility, so a closed dialog that is still a child of the window, waiting for its
    // deletion, counts as gone.
    TaskDetailDialog *dialog() const
    {
        for (TaskDetailDialog *d : m_window->findChildren<TaskDetailDialog *>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Runs the event loop far enough for the effects of one user action to show. Pointers to
    // widgets that were closed or removed may dangle afterwards.
    static void settle()
    {
        // Several passes, because handling one event can post another: a write may lead to a
        // relayout, and that to a deletion.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            // processEvents() alone does not carry out deleteLater() for objects released at this
            // loop level, so those events are sent explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void closeDialogs()
    {
        // There is no window in a test that never called open(), or in one that has already reset
        // it.
        if (!m_window)
            return;
        // findChildren() returns a list of its own, so closing dialogs does not disturb the loop.
        // Deferred deletions wait for settle() after it, which keeps the remaining pointers valid.
        for (ui::BlurredDialog *d : m_window->findChildren<ui::BlurredDialog *>())
            if (!d->isClosed())
                d->close();
        settle();
    }
    // Reads the repository afresh and returns a copy, so it shows what was really written and not
    // what a widget believes. The task must exist; the deletion test therefore calls find()
    // itself.
    Task stored() const { return *m_stores->taskRepository().find("t"); }
    // A write by a co-worker arriving through sync.
    void coWorkerWrites(const std::function<void(Task &)> &change)
    {
        // Starts from the stored task, so the change is laid over whatever the dialog has written
        // up to now. The put goes round the notifier, and reloadTasks() is what makes the open
        // dialog hear of it.
        Task t = stored();
        change(t);
        stores().taskRepository().put(t);
        stores().tasks().reloadTasks();
        settle();
    }
    // A failed ASSERT in here leaves only this helper; the calling test runs on. The default point
    // means the centre, and since QPoint(0, 0) counts as null too, the exact top left corner
    // cannot be asked for.
    static void click(QWidget *w, QPoint at = {})
    {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
        settle();
    }
    // Text goes in at the cursor or over the selection, hence the selectAll() before it wherever a
    // test wants to replace a value rather than extend it.
    static void type(QWidget *w, const QString &text)
    {
        QTest::keyClicks(w, text);
        settle();
    }
    static void key(QWidget *w, int k, Qt::KeyboardModifiers m = {})
    {
        QTest::keyClick(w, Qt::Key(k), m);
        settle();
    }
    // Null when no picker is showing, which is how a test checks that the picker has closed.
    LabelPicker *picker() const
    {
        for (LabelPicker *p : m_window->findChildren<LabelPicker *>())
            if (p->isVisible())
                return p;
        return nullptr;
    }

    std::optional<CommentAccount> m_account;
    // Log of the opened and closed hooks in the order they fire, such as "open t" followed by
    // "closed t".
    QStringList m_presence;
    // Declared before m_window, so it is destroyed after the window and the screen that refers to
    // it.
    Notifier<std::optional<QString>> m_selected;
    std::unique_ptr<QWidget> m_window;
    // Belongs to m_window and dangles once that is reset.
    BoardScreen *m_screen = nullptr;
};

// The task enters through openTask() in open(). What a plain medium task without deadline and
// labels leaves hidden is checked together with the presence hooks.
TEST_F(TaskDetailTest, ACardClickOpensTheDialogOfItsTask)
{
    putTask();
    TaskDetailDialog &d = open();
    EXPECT_EQ(d.titleLabel()->text(), "Plan");
    EXPECT_EQ(d.breadcrumb()->text(), "boards/todo");
    EXPECT_FALSE(d.prioritySection()->isVisible()) << "medium shows no section";
    EXPECT_FALSE(d.dateSection()->isVisible());
    EXPECT_FALSE(d.labelsRow()->isVisible());
    EXPECT_EQ(d.checklistViews().size(), 2);
    EXPECT_EQ(d.commentsPanel()->countLabel()->text(), "1");
    EXPECT_EQ(m_presence, QStringList({"open t"}));
    click(d.closeButton());
    EXPECT_EQ(dialog(), nullptr);
    // Only after another turn is the "closed t" entry required; dialog() already reports the
    // dialog gone before it.
    settle();
    EXPECT_EQ(m_presence, QStringList({"open t", "closed t"}));
}

// Enter, a click elsewhere and Escape all commit the title, trimmed: "  Ship it " is stored as
// "Ship it". A title that is blank after trimming is dropped and the old one stays.
TEST_F(TaskDetailTest, TitleByEnterAndByAClickAway)
{
    putTask();
    TaskDetailDialog &d = open();
    click(d.titleLabel());
    ASSERT_TRUE(d.isEditingTitle());
    // The input has to take the focus by itself, since a user types right after the click on the
    // label.
    EXPECT_EQ(QApplication::focusWidget(), d.titleInput());
    d.titleInput()->selectAll();
    type(d.titleInput(), "  Ship it ");
    key(d.titleInput(), Qt::Key_Return);
    EXPECT_FALSE(d.isEditingTitle());
    EXPECT_EQ(stored().title, "Ship it");
    EXPECT_EQ(d.titleLabel()->text(), "Ship it");

    click(d.titleLabel());
    d.titleInput()->selectAll();
    type(d.titleInput(), "Launch");
    // Any other part of the dialog would do as a target; what ends the editing is the click
    // landing outside the input.
    click(d.descriptionHeader());
    EXPECT_FALSE(d.isEditingTitle());
    EXPECT_EQ(stored().title, "Launch");

    // Only spaces write nothing; Escape leaves the editor keeping what was typed.
    click(d.titleLabel());
    d.titleInput()->selectAll();
    type(d.titleInput(), "   ");
    key(d.titleInput(), Qt::Key_Return);
    EXPECT_EQ(stored().title, "Launch");
    click(d.titleLabel());
    // No selectAll() here: the cursor is expected at the end of "Launch", so the typed letter
    // gives "Launchx".
    type(d.titleInput(), "x");
    key(d.titleInput(), Qt::Key_Escape);
    EXPECT_NE(dialog(), nullptr) << "Escape leaves the editor, not the dialog";
    EXPECT_FALSE(d.isEditingTitle());
    EXPECT_EQ(stored().title, "Launchx");
}

// Unlike the title, the description is written by its save button and not by Enter or a click
// elsewhere, because Enter has to be free to start a new line.
TEST_F(TaskDetailTest, DescriptionSaveCancelRemoveAndClose)
{
    putTask();
    TaskDetailDialog &d = open();
    EXPECT_EQ(d.descriptionBox()->text(), "Add description …");
    EXPECT_FALSE(d.descriptionHeader()->removeButton()->isVisible());
    click(d.descriptionBox());
    type(d.descriptionInput(), "draft");
    click(d.descriptionCancel());
    // The field is an optional, and a cancelled draft leaves it unset rather than set to an empty
    // string.
    EXPECT_FALSE(stored().description);

    click(d.descriptionBox());
    EXPECT_EQ(d.descriptionInput()->toPlainText(), "") << "cancel dropped the text";
    type(d.descriptionInput(), "  line one");
    // The input holds "  line one\nline two  " in the end. Saving trims the outer spaces only, so
    // the line break between the two stays.
    key(d.descriptionInput(), Qt::Key_Return);
    type(d.descriptionInput(), "line two  ");
    // Aims near the corner of the label's parent, beside the label itself, so that the click does
    // not start the title editing.
    click(d.titleLabel()->parentWidget(), QPoint(5, 5));
    EXPECT_TRUE(d.isEditingDescription()) << "a click elsewhere does not end the editing";
    click(d.descriptionSave());
    EXPECT_EQ(stored().description, "line one\nline two");
    EXPECT_TRUE(d.descriptionHeader()->removeButton()->isVisible());

    // Closing while editing keeps what was typed (ClosingWhileEditingKeepsWhatWasTyped).
    click(d.descriptionBox());
    d.descriptionInput()->selectAll();
    type(d.descriptionInput(), "changed");
    click(d.closeButton());
    EXPECT_EQ(stored().description, "changed");
}

// Saving blank text over an existing description clears the field, where a blank title would be
// ignored. The remove button gives the same result, and then hides because nothing is left to
// remove.
TEST_F(TaskDetailTest, DescriptionOfOnlySpacesAndRemove)
{
    putTask();
    TaskDetailDialog &d = open();
    click(d.descriptionBox());
    type(d.descriptionInput(), "text");
    click(d.descriptionSave());
    click(d.descriptionBox());
    d.descriptionInput()->selectAll();
    type(d.descriptionInput(), "   ");
    click(d.descriptionSave());
    EXPECT_FALSE(stored().description);
    click(d.descriptionBox());
    type(d.descriptionInput(), "again");
    click(d.descriptionSave());
    click(d.descriptionHeader()->removeButton());
    EXPECT_FALSE(stored().description);
    EXPECT_FALSE(d.descriptionHeader()->removeButton()->isVisible());
}

// Medium is the value whose section is normally hidden, so choosing it must not make the section
// vanish under the user's pointer once the menu has brought it up.
TEST_F(TaskDetailTest, PriorityFromTheAddMenuStaysUntilTheDialogCloses)
{
    putTask();
    TaskDetailDialog &d = open();
    QMenu *menu = d.openAddMenu();
    ASSERT_NE(menu, nullptr);
    QAction *priority = menu->findChild<QAction *>("addPriority");
    QAction *members = menu->findChild<QAction *>("addMembers");
    ASSERT_TRUE(priority && members);
    EXPECT_TRUE(priority->isEnabled());
    // The board is in the personal space, where nobody else could be assigned; the entry stays
    // listed but disabled, with a hint in its text.
    EXPECT_FALSE(members->isEnabled());
    EXPECT_TRUE(members->text().contains("with team"));
    // The action is triggered directly, without a click on the menu, so the menu has to be closed
    // by hand before the dialog is used again.
    priority->trigger();
    menu->close();
    settle();
    ASSERT_TRUE(d.prioritySection()->isVisible());
    EXPECT_TRUE(d.priorityChip("medium")->isSelected());
    // The menu is fetched again, as its entries reflect the state at the time it opens: with the
    // section showing, there is nothing left to add.
    menu = d.openAddMenu();
    EXPECT_FALSE(menu->findChild<QAction *>("addPriority")->isEnabled());
    menu->close();
    click(d.priorityChip("high"));
    EXPECT_EQ(stored().priority, "high");
    // Back to medium by choice: the stored value is the default again, yet the section remains.
    click(d.priorityChip("medium"));
    EXPECT_EQ(stored().priority, "medium");
    EXPECT_TRUE(d.prioritySection()->isVisible());
}

// Follows one deadline through overdue, completed, reopened, moved and removed. Overdue needs both
// a past day and an open task, so either completing it or moving the day forward ends it.
TEST_F(TaskDetailTest, CompletionDateAndOverdue)
{
    putTask();
    Task t = *stores().taskRepository().find("t");
    t.deadline = DateTime::local(2026, 12, 15); // the fixture's clock stands on the 16th
    stores().taskRepository().put(t);
    TaskDetailDialog &d = open();
    ASSERT_TRUE(d.dateSection()->isVisible());
    EXPECT_TRUE(d.isOverdue());
    click(d.completeChip());
    // An exact comparison works because the fixture's clock does not move on its own.
    EXPECT_EQ(stored().completedAt, m_clock.now());
    EXPECT_EQ(stored().columnId, "todo") << "the card stays in its column";
    EXPECT_FALSE(d.isOverdue());
    EXPECT_EQ(d.completeChip()->label(), "completed");
    click(d.completeChip());
    EXPECT_FALSE(stored().completedAt);

    // The picker opens at the stored day; a confirmed day is written as its start.
    click(d.dateBox());
    auto *calendar = m_window->findChild<QCalendarWidget *>("deadlineCalendar");
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 15));
    EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2035, 1, 1));
    calendar->setSelectedDate(QDate(2026, 12, 20));
    click(m_window->findChild<QWidget *>("deadlineOk"));
    // The 20th lies after the clock's 16th, so the task is no longer overdue although it was
    // reopened above.
    EXPECT_EQ(stored().deadline, DateTime::local(2026, 12, 20));
    EXPECT_FALSE(d.isOverdue());

    // A dismissed picker writes nothing; "Remove" clears the date.
    click(d.dateChip());
    click(m_window->findChild<QWidget *>("deadlineCancel"));
    EXPECT_EQ(stored().deadline, DateTime::local(2026, 12, 20));
    // findChild() returns the first header it meets, so this relies on the date section's header
    // being found before the others. The cleared deadline below confirms that the right one was
    // hit.
    click(m_window->findChild<DetailSectionHeader *>()->removeButton());
    EXPECT_FALSE(stored().deadline);
    EXPECT_FALSE(d.dateSection()->isVisible());
}

// 1 May 2041 lies beyond the calendar's last day, 1 January 2035, so the calendar shows that
// bound. Merely looking at it and cancelling must not replace the stored date with the bound.
TEST_F(TaskDetailTest, AStoredDeadlineOutsideTheRangeOpensAtTheBoundWithoutWriting)
{
    putTask();
    Task t = *stores().taskRepository().find("t");
    t.deadline = DateTime::local(2041, 5, 1);
    stores().taskRepository().put(t);
    TaskDetailDialog &d = open();
    // Taken after the dialog is open, so that only writes caused by the picker could change the
    // lengths.
    const auto lengths = fileLengths();
    click(d.dateBox());
    auto *calendar = m_window->findChild<QCalendarWidget *>("deadlineCalendar");
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2035, 1, 1));
    click(m_window->findChild<QWidget *>("deadlineCancel"));
    EXPECT_EQ(fileLengths(), lengths);
    EXPECT_EQ(stored().deadline, DateTime::local(2041, 5, 1));
}

// Takes one label through its whole life in a single picker. The picker has a list mode and an
// editor mode; saving or deleting returns to the list, and each tick is written to the task at
// once.
TEST_F(TaskDetailTest, LabelPickerCreatesEditsTicksAndDeletes)
{
    putTask();
    TaskDetailDialog &d = open();
    click(d.labelsChip());
    LabelPicker *p = picker();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->titleText(), "// labels");
    EXPECT_EQ(p->emptyText(), "No labels yet");

    click(p->createButton());
    ASSERT_TRUE(p->editor());
    EXPECT_EQ(p->titleText(), "// new label");
    EXPECT_EQ(p->editor()->previewText(), "Label");
    EXPECT_EQ(p->editor()->previewColor(), labelPalette(ui::appThemeOf(p)).first());
    click(p->editor()->saveButton());
    EXPECT_TRUE(p->editor()) << "an empty name creates nothing";
    type(p->editor()->nameField(), "  Urgent  ");
    EXPECT_EQ(p->editor()->previewText(), "Urgent");
    key(p->editor()->nameField(), Qt::Key_Return);
    // One label only: the earlier save with an empty name and the confirmed one by Enter must not
    // both have created something.
    ASSERT_EQ(stores().tags().value().size(), 1);
    const model::Tag made = stores().tags().value().first();
    EXPECT_EQ(made.name, "Urgent");
    EXPECT_EQ(made.boardId, "A");
    EXPECT_FALSE(p->isEditorMode());
    EXPECT_EQ(stored().tags, QStringList({made.id})) << "a new label is ticked";
    // ASSERT, because the lines below look up the row's widgets by this id.
    ASSERT_EQ(p->rowIds(), QStringList({made.id}));
    EXPECT_TRUE(p->checkBoxOf(made.id)->isChecked());
    EXPECT_TRUE(d.labelsRow()->isVisible());

    // Edit: a new name and colour; the selection is not reported.
    click(p->editButtonOf(made.id));
    EXPECT_EQ(p->titleText(), "// edit label");
    p->editor()->nameField()->selectAll();
    type(p->editor()->nameField(), "Soon");
    p->editor()->setColorValue(3);
    click(p->editor()->saveButton());
    EXPECT_EQ(stores().tagRepository().find(made.id)->name, "Soon");
    EXPECT_EQ(stores().tagRepository().find(made.id)->colorValue, 3);
    EXPECT_FALSE(p->isEditorMode());

    // Untick by the pill, tick by the box.
    click(p->labelPillOf(made.id));
    EXPECT_EQ(stored().tags, QStringList());
    click(p->checkBoxOf(made.id), QPoint(10, 10));
    EXPECT_EQ(stored().tags, QStringList({made.id}));

    // The search: a query matching nothing.
    p->searchField()->setText("zzz");
    settle();
    EXPECT_EQ(p->emptyText(), "Nothing found");
    // Matches "Soon" in the middle and regardless of case, so the query need not be a prefix.
    p->searchField()->setText("OO");
    settle();
    EXPECT_EQ(p->rowIds(), QStringList({made.id}));

    // Delete: gone from the store and the task, unticked, back to the list.
    click(p->editButtonOf(made.id));
    // The label is ticked on the task at this point, so deleting it has to take its id off the
    // task as well as out of the tag store.
    click(p->editor()->deleteButton());
    EXPECT_FALSE(stores().tagRepository().find(made.id));
    EXPECT_EQ(stored().tags, QStringList());
    EXPECT_FALSE(p->isEditorMode());
    EXPECT_TRUE(p->selection().isEmpty());
    EXPECT_FALSE(d.labelsRow()->isVisible());
}

// The picker opens while the task has no labels, and "b" arrives after that. A tick on "a" must be
// applied to the stored list, giving "b", "a"; writing the picker's opening selection plus "a"
// would lose "b".
TEST_F(TaskDetailTest, LabelPickerKeepsLabelsACoWorkerAddedMeanwhile)
{
    putTask();
    stores().tagRepository().put(model::Tag {"a", "a", 0, -1, QString("A")});
    stores().tagRepository().put(model::Tag {"b", "b", 1, -1, QString("A")});
    TaskDetailDialog &d = open();
    click(d.labelsChip());
    LabelPicker *p = picker();
    ASSERT_NE(p, nullptr);
    coWorkerWrites([](Task &t) { t.tags << "b"; });
    click(p->labelPillOf("a"));
    EXPECT_EQ(stored().tags, QStringList({"b", "a"}));
    // A label chip's remove icon takes it off.
    click(p->findChild<DetailIconButton *>("labelPickerClose"));
    EXPECT_EQ(picker(), nullptr);
    QList<TaskLabelChip *> chips = d.labelsRow()->findChildren<TaskLabelChip *>();
    ASSERT_EQ(chips.size(), 2);
    // Chips follow the stored order, so the first one is "b" and only "a" remains. The click has
    // to hit the icon's rectangle, as the icon is painted within the chip and is no widget to
    // click on.
    click(chips[0], chips[0]->removeRect().center());
    EXPECT_EQ(stored().tags, QStringList({"a"}));
}

// A board with many labels: the picker lists them all at once at its full size, makes the rows
// of the lower ones in the turns after its first frame, and a search meanwhile applies to them.
TEST_F(TaskDetailTest, LabelPickerListsEveryLabelWhileItsRowsAreMade)
{
    putTask();
    QStringList all;
    for (int i = 0; i < 120; ++i) {
        // Padded to three digits, "l000" to "l119", so that sorting the ids as text gives the same
        // order as the numbers.
        const QString id = QString("l%1").arg(i, 3, 10, QChar('0'));
        stores().tagRepository().put(
            model::Tag {id, QString("label %1").arg(i), i % 6, -1, QString("A")});
        all << id;
    }
    TaskDetailDialog &d = open();
    // Called directly, because click() would run the event loop and some of the later rows could
    // be made before the first check.
    d.openLabelPicker();
    LabelPicker *p = picker();
    ASSERT_NE(p, nullptr);
    // Recorded while most rows do not exist yet; the same size is required at the end, so the
    // picker must not grow as they come in.
    const QSize size = p->sizeHint();
    EXPECT_EQ(p->rowIds(), all);
    // Fewer check boxes than labels shows that rowIds() reports the complete list even where a row
    // has no widget yet.
    EXPECT_LT(p->findChildren<QCheckBox *>().size(), 120);
    // Finds eleven labels: "label 11" itself and "label 110" to "label 119".
    p->searchField()->setText("label 11");
    QStringList found;
    for (const char *id :
        {"l011", "l110", "l111", "l112", "l113", "l114", "l115", "l116", "l117", "l118", "l119"})
        found << id;
    EXPECT_EQ(p->rowIds(), found);
    // A generous bound, not an exact count: how many rows one turn makes is left open.
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents();
    // Rows the search hides are made too; the filter affects whether they show, not whether they
    // exist.
    EXPECT_EQ(p->findChildren<QCheckBox *>().size(), 120);
    QStringList shown;
    // Each box sits in a row widget carrying the label's id as a property. isVisibleTo() asks
    // whether the row is shown within the picker, whatever the state of the windows around it.
    for (QCheckBox *box : p->findChildren<QCheckBox *>())
        if (box->parentWidget()->isVisibleTo(p))
            shown << box->parentWidget()->property("labelId").toString();
    // findChildren() follows the object tree, which need not match the order on screen.
    shown.sort();
    EXPECT_EQ(shown, found);
    p->searchField()->setText("");
    EXPECT_EQ(p->sizeHint(), size);
    // A row far down ticks as any other.
    click(p->labelPillOf("l119"));
    EXPECT_EQ(stored().tags, QStringList({"l119"}));
    EXPECT_TRUE(p->checkBoxOf("l119")->isChecked());
}

// Each tick has to read the stored task before changing it. Built on the state shown at the start,
// the second write would carry "i1" as still open and undo the first.
TEST_F(TaskDetailTest, TwoQuickTicksAreBothStored)
{
    putTask();
    TaskDetailDialog &d = open();
    ChecklistView *list = d.checklistView("c1");
    ASSERT_NE(list, nullptr);
    {
        // The task list publishes only after both clicks: the second tick must not build on
        // what the dialog showed before the first.
        const QSignalBlocker quiet(&stores().tasks());
        // Plain mouseClick() and not click(), which would run the event loop between the two
        // ticks.
        QTest::mouseClick(list->checkBoxOf("i1"), Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseClick(list->checkBoxOf("i2"), Qt::LeftButton, {}, QPoint(8, 8));
    }
    // Signals raised under a QSignalBlocker are dropped and not queued, so the list has to be
    // published again for the dialog to catch up.
    stores().tasks().reloadTasks();
    settle();
    EXPECT_TRUE(stored().checklists[0].items[0].isCompleted);
    EXPECT_TRUE(stored().checklists[0].items[1].isCompleted);
    EXPECT_EQ(list->countLabel()->text(), "2/2");
    EXPECT_EQ(list->progressBar()->fillColor(), QColor(0xFF10B981));
}

// Adding, renaming and deleting go through the same views throughout, so the pointers to them also
// show that a write does not rebuild the list.
TEST_F(TaskDetailTest, ChecklistsAddRenameItemsAndDelete)
{
    putTask();
    TaskDetailDialog &d = open();
    QMenu *menu = d.openAddMenu();
    menu->findChild<QAction *>("addChecklist")->trigger();
    menu->close();
    settle();
    // The menu was a window of its own; the main one is made active again, or the focus check
    // further down could not succeed.
    QApplication::setActiveWindow(m_window.get());
    ASSERT_EQ(stored().checklists.size(), 3);
    // The number continues from the two checklists already there.
    EXPECT_EQ(stored().checklists[2].title, "Checklist 3");
    ChecklistView *empty = d.checklistView("c2");
    EXPECT_FALSE(empty->countLabel()->isVisible());
    EXPECT_FALSE(empty->progressBar()->isVisible());

    // An item is added trimmed; the input is emptied and keeps the keyboard.
    click(empty->itemInput());
    type(empty->itemInput(), "  buy milk  ");
    key(empty->itemInput(), Qt::Key_Return);
    EXPECT_EQ(stored().checklists[1].items.size(), 1);
    EXPECT_EQ(stored().checklists[1].items[0].title, "buy milk");
    EXPECT_EQ(empty->itemInput()->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), empty->itemInput());
    EXPECT_EQ(empty->countLabel()->text(), "0/1");

    // Rename: the same title after trimming writes nothing; a new one is stored.
    click(empty->titleLabel());
    // Read after the editor has opened, so it would catch a write made by the Enter key alone. "
    // Checklist 2 " trims to the present title, and no file may grow.
    const auto lengths = fileLengths();
    empty->titleInput()->setText(" Checklist 2 ");
    key(empty->titleInput(), Qt::Key_Return);
    EXPECT_EQ(fileLengths(), lengths);
    click(empty->titleLabel());
    empty->titleInput()->setText("Errands");
    key(empty->titleInput(), Qt::Key_Return);
    EXPECT_EQ(stored().checklists[1].title, "Errands");

    ChecklistView *first = d.checklistView("c1");
    click(first->deleteButtonOf("i1"));
    EXPECT_EQ(stored().checklists[0].items.size(), 1);
    click(first->deleteButton());
    // Three lists less "c1" leaves "c2", now titled "Errands", and the new one.
    EXPECT_EQ(stored().checklists.size(), 2);
    EXPECT_EQ(d.checklistViews().first(), empty) << "the view stays with its checklist";
}

// Four unfinished inputs are open in turn while changes arrive from outside: a checklist item, a
// comment edit, a new comment and a checklist title. Views must be matched by id and updated in
// place, since recreating one would lose its text, cursor and focus.
TEST_F(TaskDetailTest, TypedTextSurvivesACoWorkersWrite)
{
    putTask();
    TaskDetailDialog &d = open();
    ChecklistView *list = d.checklistView("c2");
    click(list->itemInput());
    type(list->itemInput(), "half an item");
    CommentComposer *composer = d.commentsPanel()->composer();

    // An open comment edit keeps its text too.
    CommentView *first = d.commentsPanel()->commentView("m1");
    // Started directly rather than through the edit button, which shows only under the pointer.
    first->beginEdit();
    first->editInput()->setPlainText("first, half edited");
    click(composer);
    type(composer, "half a comment");

    coWorkerWrites([](Task &t) { t.comments << Comment {.id = "m2", .text = "from Mia"}; });
    EXPECT_EQ(d.commentsPanel()->commentViews().size(), 2);
    EXPECT_EQ(d.commentsPanel()->commentView("m1"), first);
    EXPECT_TRUE(first->isEditing());
    EXPECT_EQ(first->editInput()->toPlainText(), "first, half edited");
    EXPECT_EQ(composer->toPlainText(), "half a comment");
    // "half a comment" has 14 characters, so the cursor is still behind the last one; setting the
    // text anew would have moved it to the start.
    EXPECT_EQ(composer->textCursor().position(), 14);
    EXPECT_EQ(QApplication::focusWidget(), composer);
    EXPECT_EQ(list->itemInput()->text(), "half an item");

    // An open title edit stays with its checklist when a checklist arrives above it.
    ChecklistView *top = d.checklistView("c1");
    click(top->titleLabel());
    type(top->titleInput(), " renamed");
    // Everything moves down one place here. Views matched by position would hand the open editor
    // of "c1" to "c0".
    coWorkerWrites([](Task &t) { t.checklists.prepend(Checklist {"c0", "Theirs", {}}); });
    EXPECT_EQ(d.checklistViews().size(), 3);
    EXPECT_EQ(d.checklistView("c1"), top);
    EXPECT_EQ(d.checklistView("c2"), list);
    EXPECT_TRUE(top->isEditingTitle());
    EXPECT_EQ(top->titleInput()->text(), "Checklist renamed");
    EXPECT_EQ(QApplication::focusWidget(), top->titleInput());
    EXPECT_EQ(composer->toPlainText(), "half a comment");
}

// A task with many comments and checklists: the first frame has the views at the top, the
// turns after it make the others, in the stored order; a co-worker's write meanwhile and text
// being typed are kept.
TEST_F(TaskDetailTest, LongListsAreCompletedInTheTurnsAfterTheFirstFrame)
{
    putTask();
    // The seeded task is rewritten before the dialog opens: 90 comments and 6 checklists of 12
    // items, more than the first frame is meant to build.
    Task t = stored();
    t.comments.clear();
    for (int i = 0; i < 90; ++i)
        t.comments << Comment {.id = QString("m%1").arg(i, 2, 10, QChar('0')),
            .text = QString("comment %1").arg(i),
            .createdAt = m_clock.now()};
    t.checklists.clear();
    for (int c = 0; c < 6; ++c) {
        Checklist list {QString("c%1").arg(c), QString("List %1").arg(c), {}};
        for (int i = 0; i < 12; ++i)
            list.items << model::Subtask {QString("c%1-i%2").arg(c).arg(i), "step", i % 2 == 0};
        t.checklists << list;
    }
    stores().taskRepository().put(t);

    TaskDetailDialog &d = open();
    QWidget *left = d.leftColumn()->widget();
    CommentsPanel *panel = d.commentsPanel();
    CommentComposer *composer = panel->composer();
    click(composer);
    type(composer, "typed");
    // The change hits both lists while views may still be outstanding: 90 comments become 91 with
    // the new one in second place, and "c4" disappears, leaving 5 checklists.
    coWorkerWrites([](Task &task) {
        task.comments.insert(1, Comment {.id = "new", .text = "from Mia"});
        task.checklists.removeAt(4);
    });
    // An upper limit that allows for any sensible batch size; the counts afterwards must be
    // complete without a call to commentViews() or checklistViews(), which would make the missing
    // views themselves.
    for (int turn = 0; turn < 100; ++turn)
        QCoreApplication::processEvents();
    // Without asking for them: every view was made by the turns.
    EXPECT_EQ(panel->findChildren<CommentView *>().size(), 91);
    EXPECT_EQ(left->findChildren<ChecklistView *>().size(), 5);
    QStringList commentIds;
    for (const CommentView *view : panel->commentViews())
        commentIds << view->comment().id;
    QStringList storedIds;
    for (const Comment &comment : stored().comments)
        storedIds << comment.id;
    // Compared as whole lists, so a view added at the wrong place fails just as a missing one
    // does.
    EXPECT_EQ(commentIds, storedIds);
    QStringList checklistIds;
    for (const ChecklistView *view : d.checklistViews())
        checklistIds << view->checklist().id;
    EXPECT_EQ(checklistIds, QStringList({"c0", "c1", "c2", "c3", "c5"}));
    EXPECT_EQ(composer->toPlainText(), "typed");
    EXPECT_EQ(QApplication::focusWidget(), composer);
    // Placeholders standing in for views still to come; with both lists complete they have to be
    // hidden.
    EXPECT_FALSE(left->findChild<QWidget *>("checklistsWaiting")->isVisibleTo(left));
    EXPECT_FALSE(panel->findChild<QWidget *>("commentsWaiting")->isVisibleTo(panel));
}

// Right after it is made, the dialog has views for the top of its lists only, and asking for a
// view makes the rest at once.
TEST_F(TaskDetailTest, TheFirstFrameMakesTheTopViewsAndAskingMakesTheRest)
{
    // No event loop turn runs between the constructor and the checks, so what findChildren()
    // counts is the constructor's work alone. The counts by findChildren() come first for that
    // reason: the accessors below them change the result.
    putTask();
    Task t = stored();
    for (int i = 0; i < 60; ++i)
        t.comments << Comment {.id = QString("x%1").arg(i), .text = "more"};
    for (int c = 0; c < 5; ++c)
        t.checklists << Checklist {QString("more%1").arg(c), "More",
            {{QString("more%1-a").arg(c), "a"}, {QString("more%1-b").arg(c), "b"}}};
    // Put first and given 40 items, so that this one checklist is enough to fill the first frame
    // and the others are left for later.
    t.checklists.prepend(Checklist {"big", "Big", {}});
    for (int i = 0; i < 40; ++i)
        t.checklists.first().items << model::Subtask {QString("big-%1").arg(i), "item"};
    stores().taskRepository().put(t);
    build();
    m_selected.set(QStringLiteral("A"));
    // Made on the stack without a screen or window around it; open() would settle and let later
    // turns add views.
    TaskDetailDialog dialog(stores(), "t", {}, [] {});
    CommentsPanel *panel = dialog.commentsPanel();
    EXPECT_LT(panel->findChildren<CommentView *>().size(), 61);
    EXPECT_EQ(dialog.leftColumn()->widget()->findChildren<ChecklistView *>().size(), 1);
    // The two seeded checklists, five more and the big one make 8. Likewise the seeded comment and
    // 60 more make 61.
    EXPECT_EQ(dialog.checklistViews().size(), 8);
    EXPECT_EQ(panel->commentViews().size(), 61);
    EXPECT_EQ(panel->findChildren<CommentView *>().size(), 61);
}

// Closing normally writes what is still being edited, so a dialog that closes over a deleted task
// must not bring the task back by such a write.
TEST_F(TaskDetailTest, TheDialogClosesWhenItsTaskIsDeleted)
{
    putTask();
    open();
    ASSERT_NE(dialog(), nullptr);
    stores().tasks().removeTask("t");
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(stores().taskRepository().find("t")) << "nothing wrote it back";
}

// The refusal has to reach the widgets too: after the rejected edit the label returns to the
// stored title, and no comment view appears for a comment that was not stored.
TEST_F(TaskDetailTest, AViewerSeesTheStoredValueAgain)
{
    joinTeam("viewer");
    putTask("team");
    TaskDetailDialog &d = open("team");
    ASSERT_TRUE(stores().isCurrentSpaceReadOnly());
    click(d.titleLabel());
    d.titleInput()->selectAll();
    type(d.titleInput(), "Mine now");
    key(d.titleInput(), Qt::Key_Return);
    EXPECT_EQ(stored().title, "Plan");
    EXPECT_EQ(d.titleLabel()->text(), "Plan");
    click(d.commentsPanel()->composer());
    type(d.commentsPanel()->composer(), "hello");
    key(d.commentsPanel()->composer(), Qt::Key_Return);
    EXPECT_EQ(stored().comments.size(), 1);
    EXPECT_EQ(d.commentsPanel()->commentViews().size(), 1);
}

// Enter has two meanings in the composer: with suggestions open it accepts one, otherwise it
// sends. Shift+Enter starts a new line in the text.
TEST_F(TaskDetailTest, ComposerEnterShiftEnterAndEnterOnSuggestions)
{
    joinTeam();
    putTask("team");
    TaskDetailDialog &d = open("team");
    CommentsPanel *panel = d.commentsPanel();
    CommentComposer *composer = panel->composer();
    click(composer);
    type(composer, "@");
    ASSERT_EQ(panel->candidates().size(), 1) << "every member but the user";
    EXPECT_EQ(panel->candidates()[0].id, "u-mia");
    EXPECT_TRUE(panel->suggestionList()->isVisible());
    // The text is now "@MI", which still finds Mia whatever the case.
    type(composer, "MI");
    EXPECT_EQ(panel->candidates().size(), 1);
    key(composer, Qt::Key_Return);
    // Accepting replaces the typed "@MI" by the first name and a space, and the space ends the
    // mention, so the list closes.
    EXPECT_EQ(composer->toPlainText(), "@Mia ");
    EXPECT_TRUE(panel->candidates().isEmpty());
    EXPECT_EQ(stored().comments.size(), 1) << "Enter on a suggestion sends nothing";
    type(composer, "look");
    key(composer, Qt::Key_Return, Qt::ShiftModifier);
    type(composer, "here");
    EXPECT_EQ(composer->toPlainText(), "@Mia look\nhere");
    key(composer, Qt::Key_Return);
    ASSERT_EQ(stored().comments.size(), 2);
    const Comment sent = stored().comments[1];
    EXPECT_EQ(sent.text, "@Mia look\nhere");
    // Stored as member ids next to the plain text, found from the name in "@Mia".
    EXPECT_EQ(sent.mentions, QStringList({"u-mia"}));
    EXPECT_EQ(sent.authorId, "u-ann");
    EXPECT_EQ(sent.authorName, "Ann Stone");
    EXPECT_EQ(sent.createdAt, m_clock.now());
    EXPECT_EQ(composer->toPlainText(), "");
    EXPECT_EQ(panel->countLabel()->text(), "2");
    CommentView *view = panel->commentView(sent.id);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->timeLabel()->text(), "today 09:00");
    ASSERT_EQ(view->body()->formats().size(), 1);
    // The highlight covers positions 0 to 3, the four characters of "@Mia", and leaves the rest of
    // the text plain.
    EXPECT_EQ(view->body()->formats()[0].start, 0);
    EXPECT_EQ(view->body()->formats()[0].length, 4);

    // A blank comment is not sent and keeps the input.
    type(composer, "   ");
    key(composer, Qt::Key_Return);
    EXPECT_EQ(stored().comments.size(), 2);
    EXPECT_EQ(composer->toPlainText(), "   ");
}

// The first Enter belongs to the input method: it finishes the composition and only the next one
// sends.
TEST_F(TaskDetailTest, EnterWhileAnInputMethodComposesSendsNothing)
{
    putTask();
    TaskDetailDialog &d = open();
    CommentComposer *composer = d.commentsPanel()->composer();
    click(composer);
    // An event with preedit text and no commit string, as an input method sends while the user is
    // still choosing characters.
    QInputMethodEvent composing(QStringLiteral("かな"), {});
    QApplication::sendEvent(composer, &composing);
    ASSERT_TRUE(composer->isComposing());
    key(composer, Qt::Key_Return);
    EXPECT_EQ(stored().comments.size(), 1);
    // Preedit text is not part of the document, so finding it here means that the key press has
    // committed it.
    EXPECT_EQ(composer->toPlainText(), "かな");
    key(composer, Qt::Key_Return);
    EXPECT_EQ(stored().comments.size(), 2);
}

// An edit rewrites the comment in place, with mentions worked out again from the new text, and
// keeps the same view. Deleting the last comment swaps the list for the empty notice and hides the
// counter.
TEST_F(TaskDetailTest, CommentEditKeepsTimeAndAuthorAndDeleteEmptiesTheList)
{
    joinTeam();
    putTask("team");
    TaskDetailDialog &d = open("team");
    CommentView *view = d.commentsPanel()->commentView("m1");
    ASSERT_NE(view, nullptr);
    // The edit and delete buttons show on hover, and click() insists on a visible target, so the
    // pointer's arrival is simulated. It is sent again before the delete.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(view->editButton()->isVisibleTo(view));
    click(view->editButton());
    ASSERT_TRUE(view->isEditing());
    view->editInput()->selectAll();
    type(view->editInput(), "  now @mia  ");
    click(view->saveLink());
    const Comment edited = stored().comments[0];
    EXPECT_EQ(edited.text, "now @mia");
    // Lower case "@mia" resolves to the member as well.
    EXPECT_EQ(edited.mentions, QStringList({"u-mia"}));
    EXPECT_EQ(edited.createdAt, m_clock.now());
    EXPECT_EQ(d.commentsPanel()->commentView("m1"), view);

    QApplication::sendEvent(view, &enter);
    click(view->deleteButton());
    EXPECT_TRUE(stored().comments.isEmpty());
    EXPECT_TRUE(d.commentsPanel()->emptyLabel()->isVisible());
    EXPECT_EQ(d.commentsPanel()->emptyLabel()->text(), "No comments yet");
    EXPECT_FALSE(d.commentsPanel()->countLabel()->isVisible());
}

// A title, a tick and a comment are three separate writes, but after closing they form one entry
// in the screen's history, and a single undo takes all three back.
TEST_F(TaskDetailTest, EverythingChangedInOneDialogIsOneUndoStep)
{
    putTask();
    TaskDetailDialog &d = open();
    click(d.titleLabel());
    d.titleInput()->selectAll();
    type(d.titleInput(), "New");
    key(d.titleInput(), Qt::Key_Return);
    QTest::mouseClick(d.checklistView("c1")->checkBoxOf("i1"), Qt::LeftButton, {}, QPoint(8, 8));
    settle();
    click(d.commentsPanel()->composer());
    type(d.commentsPanel()->composer(), "done");
    key(d.commentsPanel()->composer(), Qt::Key_Return);
    click(d.closeButton());
    EXPECT_EQ(m_screen->history().undoCount(), 1);
    m_screen->undo();
    EXPECT_EQ(stored().title, "Plan");
    EXPECT_FALSE(stored().checklists[0].items[0].isCompleted);
    EXPECT_EQ(stored().comments.size(), 1);
}

// However the dialog is closed while the title or the description is being edited, what was
// typed is written as Enter or "save" would write it, and it belongs to the dialog's undo step.
TEST_F(TaskDetailTest, ClosingWhileEditingKeepsWhatWasTyped)
{
    enum class Close { button, escape, outside };
    const struct
    {
        const char *name;
        Close how;
        bool title;
    } cases[] = {
        {"description, close button", Close::button, false},
        {"description, Escape", Close::escape, false},
        {"description, click outside", Close::outside, false},
        {"title, close button", Close::button, true},
        {"title, Escape", Close::escape, true},
        {"title, click outside", Close::outside, true},
    };
    // Each round seeds the task again and opens a fresh screen, so every case starts from title
    // "Plan", no description and an empty history.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        putTask();
        TaskDetailDialog &d = open();
        QWidget *input = nullptr;
        if (c.title) {
            click(d.titleLabel());
            d.titleInput()->selectAll();
            input = d.titleInput();
        } else {
            click(d.descriptionBox());
            input = d.descriptionInput();
        }
        type(input, "  Typed ");
        switch (c.how) {
        case Close::button:
            click(d.closeButton());
            break;
        case Close::escape:
            // The first Escape leaves the editor, the second closes the dialog.
            key(input, Qt::Key_Escape);
            // Sent to whichever widget has the focus by then, because the first Escape has closed
            // the input.
            key(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case Close::outside: {
            ui::BlurredDialog *modal = m_window->findChild<ui::BlurredDialog *>();
            ASSERT_TRUE(modal);
            // A point in the corner of the full-size modal layer, well outside the panel in its
            // middle.
            click(modal, QPoint(4, 4));
            break;
        }
        }
        EXPECT_EQ(dialog(), nullptr);
        if (c.title)
            EXPECT_EQ(stored().title, "Typed");
        else
            EXPECT_EQ(stored().description, QString("Typed"));
        EXPECT_EQ(m_screen->history().undoCount(), 1);
        m_screen->undo();
        EXPECT_EQ(stored().title, "Plan");
        EXPECT_FALSE(stored().description);
        // The old window and screen go before the next open() calls build() again.
        closeDialogs();
        m_window.reset();
    }
}

// The undo step of the dialog holds only what the dialog wrote: a card the local API made and
// a change sync stored while it was open stay when the step is undone.
TEST_F(TaskDetailTest, WritesOfTheApiAndSyncWhileOpenAreNotInTheDialogsStep)
{
    putTask();
    stores().taskRepository().put(task("other", "A", "todo", 5));
    TaskDetailDialog &d = open();
    click(d.titleLabel());
    d.titleInput()->selectAll();
    type(d.titleInput(), "Mine");
    key(d.titleInput(), Qt::Key_Return);
    // The local API writes through the same notifiers as the page.
    const std::optional<Task> made = stores().tasks().createTask("A", "todo", "From the API");
    ASSERT_TRUE(made);
    // An existing card is changed as well, so the step must leave alone both cards created and
    // cards edited by others.
    Task other = *stores().taskRepository().find("other");
    other.title = "API edit";
    stores().tasks().updateTask(other);
    // Sync stores what it pulled and reads the lists again.
    stores().taskRepository().put(task("pulled", "A", "done", 1));
    stores().tasks().reloadTasks();
    settle();
    click(d.closeButton());

    ASSERT_EQ(m_screen->history().undoCount(), 1);
    // The shortcut is handled by the screen, which must hold the focus now that the dialog is
    // gone.
    m_screen->setFocus();
    key(m_screen, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stored().title, "Plan");
    EXPECT_TRUE(stores().taskRepository().find(made->id));
    EXPECT_EQ(stores().taskRepository().find("other")->title, "API edit");
    EXPECT_TRUE(stores().taskRepository().find("pulled"));
}

// A failing store while the dialog is open: every kind of edit is caught, logged and told, the
// dialog stays open, and it shows what is stored.
TEST_F(TaskDetailTest, AFailedWriteIsToldAndTheDialogShowsWhatIsStored)
{
    // The test keeps its own share of the runner, so it can switch failures on and off after the
    // engine has taken it.
    auto writes = std::make_shared<testing::FailingWrites>();
    m_engine.setFileTaskRunner(writes);
    m_profiles->close();
    m_profiles->open(QStringLiteral("2000"));
    // Seeds the profile after it was closed and opened again with the runner in place, and before
    // any failure is switched on.
    putTask();
    TaskDetailDialog &d = open();
    QSignalSpy notices(&m_screen->commands(), &BoardCommands::notice);
    // From here on writes to the tasks fail. Set only after opening, so that the seeding and the
    // dialog's start succeed.
    writes->boxes = {"tasks"};

    click(d.titleLabel());
    d.titleInput()->selectAll();
    type(d.titleInput(), "Lost?");
    key(d.titleInput(), Qt::Key_Return);
    click(d.completeChip());
    click(d.descriptionBox());
    type(d.descriptionInput(), "words");
    click(d.descriptionSave());
    // A tick ticks its box before the write: the box goes back to what is stored, though the
    // checklist handed over again is the one shown before.
    ChecklistView *list = d.checklistView("c1");
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->checkBoxOf("i1"), Qt::LeftButton, {}, QPoint(8, 8));
    settle();
    EXPECT_FALSE(list->checkBoxOf("i1")->isChecked());
    EXPECT_FALSE(stored().checklists[0].items[0].isCompleted);
    // One notice for each failed edit: title, completion, description and tick. None may be
    // swallowed or told twice.
    ASSERT_EQ(notices.size(), 4);
    for (const QList<QVariant> &n : notices)
        EXPECT_TRUE(n[0].toString().startsWith("Change not saved: "))
            << n[0].toString().toStdString();
    EXPECT_NE(dialog(), nullptr);
    EXPECT_EQ(d.titleLabel()->text(), "Plan");
    EXPECT_TRUE(logText().contains("  ERROR  "));
    ASSERT_TRUE(ui::currentSnackBar(m_screen));
    EXPECT_TRUE(ui::currentSnackBar(m_screen)->text().startsWith("Change not saved: "));

    // Closing with an editor open fails the same way, and the page goes on.
    click(d.titleLabel());
    type(d.titleInput(), "again");
    click(d.closeButton());
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(notices.size(), 5);
    // Nothing reached the store, so there is nothing to undo and closing must not leave an empty
    // step behind.
    EXPECT_EQ(m_screen->history().undoCount(), 0);
    writes->boxes.clear();
    EXPECT_EQ(stored().title, "Plan");
}

// The dialog keeps its full 900 by 680 only where there is room for it.
TEST_F(TaskDetailTest, ASmallWindowShrinksTheDialog)
{
    putTask();
    TaskDetailDialog &d = open();
    EXPECT_EQ(d.size(), QSize(900, 680));
    m_window->resize(800, 600);
    // The screen is placed by hand and not by a layout, so it does not follow the window's new
    // size without this call.
    m_screen->setGeometry(0, 0, 800, 600);
    settle();
    EXPECT_LE(d.width(), 800);
    EXPECT_LE(d.height(), 600);
}

// The picker's search takes the keyboard as it opens; a colour pick that brings the recent
// colours' row leaves "Create" where it was.
TEST_F(TaskDetailTest, LabelPickerTakesTheKeysAndCreateStaysPutWhenRecentColoursCome)
{
    putTask();
    TaskDetailDialog &d = open();
    // Stands in for the stored setting: the lambdas below read and write this local by reference,
    // so the object using them must not outlive the test body.
    store::Value kept;
    auto *recent = new ui::RecentColors(
        [&] { return kept; }, [&](const store::Value &value) { kept = value; }, m_window.get());
    ui::setRecentColorsContext(m_window.get(), recent);
    click(d.labelsChip());
    LabelPicker *p = picker();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), p->searchField()->lineEdit());
    type(QApplication::focusWidget(), "urg");
    EXPECT_EQ(p->searchField()->lineEdit()->text(), "urg");

    click(p->createButton());
    ASSERT_TRUE(p->editor());
    ui::ColorPickerPopover *colors = p->editor()->colorPicker();
    ASSERT_TRUE(colors->recentTiles().isEmpty());
    QWidget *create = p->editor()->saveButton();
    // Global coordinates, because a new row could move the button itself or any of the widgets
    // around it.
    const QPoint before = create->mapToGlobal(create->rect().center());
    click(colors->paletteTiles().at(2));
    ASSERT_FALSE(colors->recentTiles().isEmpty());
    EXPECT_TRUE(colors->recentTiles().first()->isVisible());
    EXPECT_EQ(create->mapToGlobal(create->rect().center()), before);
    // The window lives on until TearDown(), so the context is cleared before the object is
    // deleted; otherwise it would point at a deleted object.
    ui::setRecentColorsContext(m_window.get(), nullptr);
    delete recent;
}

// A colorValue of -1 means no colour of its own, and colorIndex picks from the palette. Any other
// value wins over the index.
TEST(LabelPicker, LabelColorTakesTheFreeColourElseThePaletteByIndex)
{
    const ui::AppTheme theme = ui::defaultAppTheme();
    const QList<QColor> palette = labelPalette(theme);
    ASSERT_EQ(palette.size(), 6);
    EXPECT_EQ(palette[0], ui::effectiveAccentColor(theme));
    struct Case
    {
        qint64 colorIndex;
        qint64 colorValue;
        QColor expected;
    };
    // Indexes wrap round the six entries: 7 lands on 1, while -1 and -7 both land on 5, where a
    // plain C++ remainder would be -1. The value 3 is not read as an ARGB colour, which would be
    // fully transparent, but 0xFF123456 is taken as it stands.
    const QList<Case> cases = {
        {0, -1, ui::effectiveAccentColor(theme)},
        {7, -1, QColor(0xFF3B82F6)},
        {-1, -1, QColor(0xFFEF4444)},
        {-7, -1, QColor(0xFFEF4444)},
        {0, 3, QColor(0xFFF59E0B)},
        {2, 0xFF123456, QColor(0xFF123456)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            labelColor(theme, model::Tag {"l", "l", c.colorIndex, c.colorValue, {}}), c.expected)
            << c.colorIndex << " " << c.colorValue;
}

} // namespace
} // namespace tav::boards
