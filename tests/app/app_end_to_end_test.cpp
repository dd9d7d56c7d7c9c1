// The application object against a real tavrino-server of this build: sign up, confirm the
// code from the server's log, reach the shell, sign out.

#include "../accounts/server_process.h"

#include "accounts/auth_controller.h"
#include "accounts/ui/sign_in/sign_in_screen.h"
#include "accounts/ui/sign_in/terms_consent_line.h"
#include "app/app_state.h"
#include "app/shell/app_root.h"
#include "app/shell/app_router.h"
#include "app/shell/app_shell.h"
#include "app/shell/sidebar.h"
#include "app/shell/sidebar_state.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "brainstorm/logic/editing/canvas_editing.h"
#include "brainstorm/logic/editing/undo_history.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/inputs/auth_text_field.h"
#include "ui/navigation/sidebar_rows.h"
#include "week/columns/day_column.h"
#include "week/columns/day_column_body.h"
#include "week/columns/week_view.h"
#include "week/editor/category_section.h"
#include "week/editor/event_editor_dialog.h"
#include "week/logic/calendar_page_state.h"
#include "week/logic/week_planner_state.h"
#include "week/month/month_view.h"
#include "week/page/week_plan_page.h"
#include "week/page/zoom_switcher.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tav::app {
namespace {

// Gives each test its own server process and data folder and points the application at both
// through environment variables. The tests build their AppState in the body, which is after
// SetUp() has set the variables.
class AppEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes gtest skip the test body, so no test goes on without a
        // server. TearDown() still runs then, and unsetting a variable that was never set does no
        // harm.
        ASSERT_TRUE(m_server.start()) << "tavrino-server did not start";
        ASSERT_TRUE(m_data.isValid());
        ::setenv("TAVRINO_SYNC_URL", m_server.url().toUtf8().constData(), 1);
        ::setenv("TAVRINO_VENDOR_URL", m_server.url().toUtf8().constData(), 1);
        ::setenv("TAVRINO_DATA_DIR", m_data.path().toUtf8().constData(), 1);
    }
    // The variables belong to the whole process, so they are removed before another test can pick
    // up a server and a folder that are gone.
    void TearDown() override
    {
        ::unsetenv("TAVRINO_SYNC_URL");
        ::unsetenv("TAVRINO_VENDOR_URL");
        ::unsetenv("TAVRINO_DATA_DIR");
    }

    // Server and folder are members, so they outlive the AppState and AppRoot that the tests keep
    // as locals in their bodies.
    accounts::testing::ServerProcess m_server;
    QTemporaryDir m_data;
};

// Signs up through the controller and confirms the code from the server's log; true when the
// shell is shown then.
bool signUpAndConfirm(AppState &state, AppRoot &root, accounts::testing::ServerProcess &server,
    const QString &email, const QString &name)
{
    // Empty means that the callback has not run yet, which keeps a pending call apart from one
    // that answered false.
    std::optional<bool> created;
    state.auth().createAccount(
        email, name, QStringLiteral("password-1"), true, [&](bool ok) { created = ok; });
    // qWaitFor() keeps the event loop running while it waits, which an asynchronous answer needs,
    // and gives up after ten seconds. The value is read only if the wait succeeded.
    if (!QTest::qWaitFor([&] { return created.has_value(); }, 10000) || !*created)
        return false;
    // The code is polled for by address, and the assignment inside the lambda keeps the value that
    // ended the wait.
    std::optional<QString> code;
    if (!QTest::qWaitFor([&] { return (code = server.lastEmailCode(email)).has_value(); }, 10000))
        return false;
    // The outer optional tells whether the callback has run, the inner one holds its error.
    // Success is therefore a set outer value with an empty inner one, for which !*confirmed is
    // true.
    std::optional<std::optional<QString>> confirmed;
    state.auth().confirmEmailCode(*code, [&](std::optional<QString> error) { confirmed = error; });
    // The order of the conditions matters: *confirmed is read only after the wait has succeeded.
    // The view is then checked without a further wait, so the root must have switched by the time
    // the answer is seen.
    return QTest::qWaitFor([&] { return confirmed.has_value(); }, 10000) && !*confirmed
        && root.currentView() == RootView::application;
}

// Types the text as key presses on the window, so that it lands wherever the keyboard is.
void typeOnWindow(QWindow *window, const QString &text)
{
    // toLatin1() gives 0 for a character outside Latin-1, so only Latin-1 text can be typed this
    // way.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Returns the object name of the focused widget, or its class name when it has none, so that a
// failed comparison tells where the keyboard went. Without any focus it returns a fixed text
// instead of failing.
QString focusName()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return QStringLiteral("(nothing)");
    return focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                         : focus->objectName();
}

// Calls the account controller directly, without touching the forms, and checks that the root's
// view follows each step: sign-in, code, application and sign-in again.
TEST_F(AppEndToEndTest, SignUpConfirmReachTheShellAndSignOut)
{
    // The root refers to the state, so it is declared after it and destroyed before it.
    AppState state(m_data.path());
    AppRoot root(state, VersionLockStatus::ok());
    root.resize(1100, 700);
    root.show();
    // No stored session: the check ends signed out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.currentView() == RootView::signIn; }, 10000));

    std::optional<bool> created;
    state.auth().createAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"),
        QStringLiteral("password-1"), true, [&](bool ok) { created = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.has_value(); }, 10000));
    ASSERT_TRUE(*created) << state.auth().state().value().error.value_or("").toStdString();
    // There is no wait here: the root must already show the code view when the result of the call
    // is seen.
    EXPECT_EQ(root.currentView(), RootView::emailCode);

    const std::optional<QString> code = m_server.lastEmailCode(QStringLiteral("ann@example.com"));
    ASSERT_TRUE(code);
    std::optional<std::optional<QString>> confirmed;
    state.auth().confirmEmailCode(*code, [&](std::optional<QString> error) { confirmed = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed.has_value(); }, 10000));
    // The wait above made sure that the outer optional is set, so this compares the inner one: no
    // error.
    EXPECT_EQ(*confirmed, std::nullopt);
    ASSERT_EQ(root.currentView(), RootView::application);
    ASSERT_NE(root.shell(), nullptr);
    // The screen on show is the host around the shell, not the shell itself, which is why the two
    // are checked apart.
    EXPECT_EQ(root.currentScreen(), root.shellHost());
    // The personal space is there and the person may create records in it.
    EXPECT_TRUE(state.stores().canEdit());

    // signOut() reports no result, so a plain flag is enough to tell that it has finished.
    bool signedOut = false;
    state.auth().signOut([&] { signedOut = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut; }, 10000));
    EXPECT_EQ(root.currentView(), RootView::signIn);
}

// Fills in the registration form by key presses sent to the window, in the order name, email,
// password and repeated password, with one mouse click on the terms line. The account controller
// is not called here, so the form and the code screen have to do that themselves.
TEST_F(AppEndToEndTest, RegistrationAndTheCodeWithTheKeyboardAlone)
{
    AppState state(m_data.path());
    AppRoot root(state, VersionLockStatus::ok());
    root.resize(1100, 760);
    root.show();
    // Keys sent to a window reach a field only through the focus, so the window has to be active
    // before the typing starts.
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.currentView() == RootView::signIn; }, 10000));
    auto *form = qobject_cast<accounts::ui::SignInScreen *>(root.currentScreen());
    ASSERT_NE(form, nullptr);

    // The name field has the keyboard; Tab goes on field by field.
    QWindow *window = root.windowHandle();
    typeOnWindow(window, QStringLiteral("Ann"));
    QTest::keyClick(window, Qt::Key_Tab);
    typeOnWindow(window, QStringLiteral("ann@example.com"));
    QTest::keyClick(window, Qt::Key_Tab);
    typeOnWindow(window, QStringLiteral("password-1"));
    QTest::keyClick(window, Qt::Key_Tab);
    typeOnWindow(window, QStringLiteral("password-1"));
    // If Tab skipped a field or stopped at an extra one, the later texts would land in the wrong
    // place and one of these checks would fail.
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("Ann"));
    EXPECT_EQ(form->signUpEmailField()->text(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(form->repeatField()->text(), QStringLiteral("password-1"));
    // The click goes to a fixed point near the line's top left corner, because mouseClick()
    // without a position would aim at the centre.
    QTest::mouseClick(form->termsLine(), Qt::LeftButton, {}, QPoint(7, 7));
    QTest::keyClick(window, Qt::Key_Return);

    // The code screen takes the keyboard at once: the code typed confirms the account.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.currentView() == RootView::emailCode; }, 10000))
        << state.auth().state().value().error.value_or("").toStdString();
    // Queued events run once, so that a focus change still pending for the new screen is done
    // before the focus is read.
    QApplication::processEvents();
    EXPECT_EQ(focusName(), QStringLiteral("codeField"));
    std::optional<QString> code;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (code = m_server.lastEmailCode(QStringLiteral("ann@example.com"))).has_value();
        },
        10000));
    // Nothing is pressed or clicked after the last character, so the complete code must start the
    // confirmation by itself.
    typeOnWindow(window, *code);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return root.currentView() == RootView::application; }, 10000));
}

// Two accounts sign up one after the other in the same AppState and AppRoot, without a restart, so
// anything still held in memory from the first could turn up for the second.
TEST_F(AppEndToEndTest, NothingOfOneAccountReachesTheNext)
{
    AppState state(m_data.path());
    AppRoot root(state, VersionLockStatus::ok());
    root.resize(1100, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.currentView() == RootView::signIn; }, 10000));
    ASSERT_TRUE(signUpAndConfirm(
        state, root, m_server, QStringLiteral("ann@example.com"), QStringLiteral("Ann")));

    // Ann leaves traces everywhere the shell keeps something: the sidebar's search text, the
    // open board, the canvas's selection, undo steps and copied nodes.
    AppShell *shell = root.shell();
    ASSERT_NE(shell, nullptr);
    auto *canvas = dynamic_cast<brainstorm::BrainstormCanvas *>(shell->page(Page::brainstorm));
    ASSERT_NE(canvas, nullptr);
    const QString ideas
        = state.stores().brainstorms().createBrainstorm(QStringLiteral("Ann's ideas"))->id;
    state.stores().setSelectedBrainstormId(ideas);
    // The canvas is rebuilt by force instead of waiting for it: once after the brainstorm is
    // selected, before a node is added to it, and once more before the selection is read.
    canvas->rebuildNow();
    canvas->commands().addNodeAt(QPointF(300, 300));
    canvas->rebuildNow();
    // This and the next two asserts prove that there is something to carry over. Without them the
    // checks for emptiness at the end would also pass on a canvas that never held anything.
    ASSERT_EQ(canvas->selection().ids().size(), 1);
    canvas->commands().copyNodes();
    ASSERT_EQ(canvas->commands().editing().clipboardNodes().size(), 1);
    ASSERT_GT(canvas->undoHistory().undoCount(ideas), 0);
    shell->sidebar()->searchField()->setText(QStringLiteral("ann"));
    // No board with this id is created; it only has to be gone later.
    state.setSelectedBoardId(QStringLiteral("board-of-ann"));

    bool signedOut = false;
    state.auth().signOut([&] { signedOut = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut; }, 10000));
    ASSERT_EQ(root.currentView(), RootView::signIn);
    // The page shown stays for whoever signs in next.
    state.router().go(QStringLiteral("/brainstorm"));

    ASSERT_TRUE(signUpAndConfirm(
        state, root, m_server, QStringLiteral("bob@example.com"), QStringLiteral("Bob")));
    // Shell and canvas are fetched again, because the pointers from the first session need not
    // have survived the sign-out.
    shell = root.shell();
    ASSERT_NE(shell, nullptr);
    canvas = dynamic_cast<brainstorm::BrainstormCanvas *>(shell->page(Page::brainstorm));
    ASSERT_NE(canvas, nullptr);
    // The route was set while nobody was signed in, and it has to hold through the second sign-up.
    EXPECT_EQ(shell->currentPage(), canvas);
    EXPECT_TRUE(shell->sidebar()->searchField()->text().isEmpty());
    EXPECT_EQ(state.selectedBoardId().value(), std::nullopt);
    EXPECT_TRUE(canvas->selection().ids().isEmpty());
    EXPECT_TRUE(canvas->commands().editing().clipboardNodes().isEmpty());
    // The history is asked for the first account's brainstorm by its id, so a history merely
    // hidden behind another selection would still be found.
    EXPECT_EQ(canvas->undoHistory().undoCount(ideas), 0);
}

// Looks through the widgets of the whole application, so it does not matter which parent a dialog
// has. Closed dialogs that still await deletion are passed over because they are not visible. The
// order of allWidgets() is not fixed, so the answer is definite only while a single dialog is
// open.
ui::BlurredDialog *visibleDialog()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *d = qobject_cast<ui::BlurredDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Calendar, "This month", a double click on a day, a title and a new category, save: the chip
// shows in the month, and after a restart on the same data folder the event is in its week.
TEST_F(AppEndToEndTest, EventMadeInTheMonthIsInItsWeekAfterARestart)
{
    // The date is read once and used before and after the restart, so a midnight in between cannot
    // change the expected day.
    const QDate day = QDate::currentDate();
    // Kept outside the block, because the second run looks for the event by this id.
    QString id;
    {
        // The block is the first run of the application: at its end root and state are destroyed,
        // before a second pair opens the same folder.
        AppState state(m_data.path());
        AppRoot root(state, VersionLockStatus::ok());
        root.resize(1280, 800);
        root.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return root.currentView() == RootView::signIn; }, 10000));
        ASSERT_TRUE(signUpAndConfirm(
            state, root, m_server, QStringLiteral("ann@example.com"), QStringLiteral("Ann")));
        state.sidebar().setExpanded(true);
        state.sidebar().setArea(model::SidebarArea::weekplan);
        ui::SidebarItemRow *thisMonth = nullptr;
        // The row is found by its label and polled for, since it need not exist right after the
        // area was switched.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (auto *row : root.findChildren<ui::SidebarItemRow *>())
                    if (row->label() == QLatin1String("This month"))
                        thisMonth = row;
                return thisMonth != nullptr;
            },
            5000));
        QTest::mouseClick(thisMonth, Qt::LeftButton, {}, thisMonth->rect().center());
        QApplication::processEvents();

        AppShell *shell = root.shell();
        auto *page = qobject_cast<week::WeekPlanPage *>(shell->page(Page::week));
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(shell->currentPage(), page);
        ASSERT_EQ(page->pageState().zoom(), model::CalendarZoom::month);
        // Ends the zoom animation at once, so that the click position below is computed from the
        // final layout.
        page->switcher()->finishAnimation();
        QApplication::processEvents();
        week::MonthView *month = page->monthView();
        ASSERT_NE(month, nullptr);
        // indexOf() gives -1 for a day that the month view does not show; the assert stops the
        // test before that is used as a cell.
        const int cell = static_cast<int>(month->days().indexOf(day));
        ASSERT_GE(cell, 0);
        QTest::mouseDClick(month, Qt::LeftButton, {}, month->cellRect(cell).center().toPoint());
        QApplication::processEvents();

        ui::BlurredDialog *dialog = visibleDialog();
        ASSERT_NE(dialog, nullptr);
        week::EventEditorDialog *editor = week::editorOf(dialog);
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor->titleField(), QStringLiteral("Dentist"));
        // The spaces around the name are there for the check further down, which looks for the
        // bare "Health".
        editor->categories()->nameField()->setText(QStringLiteral("  Health  "));
        editor->categories()->addCategory();
        ASSERT_TRUE(editor->save());
        QApplication::processEvents();

        ASSERT_EQ(state.stores().events().value().size(), 1);
        const model::Event made = state.stores().events().value()[0];
        id = made.id;
        EXPECT_EQ(made.title, QStringLiteral("Dentist"));
        // The new category, trimmed, is the event's.
        QString health;
        for (const model::EventCategory &c : state.stores().categories().value())
            if (c.name == QLatin1String("Health"))
                health = c.id;
        ASSERT_FALSE(health.isEmpty());
        EXPECT_EQ(made.category, health);
        // The view is fetched again after saving, while the cell index is kept, as the same month
        // is still on show.
        month = page->monthView();
        ASSERT_NE(month, nullptr);
        const week::MonthView::CellContent content = month->cellContent(cell);
        ASSERT_EQ(content.chips.size(), 1);
        EXPECT_EQ(content.chips[0].id, id);
    }

    // A restart on the same data folder: the session and the event are still there.
    AppState state(m_data.path());
    AppRoot root(state, VersionLockStatus::ok());
    root.resize(1280, 800);
    root.show();
    // No account call is made in this run, so reaching this view shows that the session was read
    // back from the data folder.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return root.currentView() == RootView::application; }, 10000));
    state.router().go(QStringLiteral("/home"));
    QApplication::processEvents();
    auto *page = qobject_cast<week::WeekPlanPage *>(root.shell()->page(Page::week));
    ASSERT_NE(page, nullptr);
    page->pageState().setCalendarZoom(model::CalendarZoom::week);
    page->pageState().jumpToDate(day);
    page->switcher()->finishAnimation();
    QApplication::processEvents();
    week::WeekView *weekView = page->weekView();
    ASSERT_NE(weekView, nullptr);
    // dayOfWeek() counts from Monday as 1 to Sunday as 7, the columns from 0: a Wednesday is 3 and
    // so column 2. The next assert confirms that the column found this way is really the day.
    week::DayColumn *column = weekView->column(day.dayOfWeek() - 1);
    ASSERT_EQ(column->day(), day);
    // A rectangle that is not empty means that the event has a card laid out in this day's column.
    EXPECT_FALSE(column->body()->cardRect(id).isEmpty());
}

} // namespace
} // namespace tav::app
