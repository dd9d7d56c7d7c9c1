// The application object against a real tavrino-server of this build: sign up, confirm the
// code from the server's log, reach the shell, sign out.

#include "../accounts/server_process.h"

#include "accounts/auth_controller.h"
#include "accounts/ui/sign_in_screen.h"
#include "accounts/ui/terms_consent_line.h"
#include "app/app_root.h"
#include "app/app_router.h"
#include "app/app_shell.h"
#include "app/app_state.h"
#include "app/sidebar.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "brainstorm/logic/canvas_editing.h"
#include "brainstorm/logic/undo_history.h"
#include "ui/auth_text_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tav::app {
namespace {

class AppEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start()) << "tavrino-server did not start";
        ASSERT_TRUE(m_data.isValid());
        ::setenv("TAVRINO_SYNC_URL", m_server.url().toUtf8().constData(), 1);
        ::setenv("TAVRINO_VENDOR_URL", m_server.url().toUtf8().constData(), 1);
        ::setenv("TAVRINO_DATA_DIR", m_data.path().toUtf8().constData(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("TAVRINO_SYNC_URL");
        ::unsetenv("TAVRINO_VENDOR_URL");
        ::unsetenv("TAVRINO_DATA_DIR");
    }

    accounts::testing::ServerProcess m_server;
    QTemporaryDir m_data;
};

// Signs up through the controller and confirms the code from the server's log; true when the
// shell is shown then.
bool signUpAndConfirm(AppState &state, AppRoot &root, accounts::testing::ServerProcess &server,
    const QString &email, const QString &name)
{
    std::optional<bool> created;
    state.auth().createAccount(
        email, name, QStringLiteral("password-1"), true, [&](bool ok) { created = ok; });
    if (!QTest::qWaitFor([&] { return created.has_value(); }, 10000) || !*created)
        return false;
    std::optional<QString> code;
    if (!QTest::qWaitFor([&] { return (code = server.lastEmailCode(email)).has_value(); }, 10000))
        return false;
    std::optional<std::optional<QString>> confirmed;
    state.auth().confirmEmailCode(*code, [&](std::optional<QString> error) { confirmed = error; });
    return QTest::qWaitFor([&] { return confirmed.has_value(); }, 10000) && !*confirmed
        && root.currentView() == RootView::application;
}

// Types the text as key presses on the window, so that it lands wherever the keyboard is.
void typeOnWindow(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

QString focusName()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return QStringLiteral("(nothing)");
    return focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                         : focus->objectName();
}

TEST_F(AppEndToEndTest, SignUpConfirmReachTheShellAndSignOut)
{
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
    EXPECT_EQ(root.currentView(), RootView::emailCode);

    const std::optional<QString> code = m_server.lastEmailCode(QStringLiteral("ann@example.com"));
    ASSERT_TRUE(code);
    std::optional<std::optional<QString>> confirmed;
    state.auth().confirmEmailCode(*code, [&](std::optional<QString> error) { confirmed = error; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed.has_value(); }, 10000));
    EXPECT_EQ(*confirmed, std::nullopt);
    ASSERT_EQ(root.currentView(), RootView::application);
    ASSERT_NE(root.shell(), nullptr);
    EXPECT_EQ(root.currentScreen(), root.shellHost());
    // The personal space is there and the person may create records in it.
    EXPECT_TRUE(state.stores().canEdit());

    bool signedOut = false;
    state.auth().signOut([&] { signedOut = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut; }, 10000));
    EXPECT_EQ(root.currentView(), RootView::signIn);
}

TEST_F(AppEndToEndTest, RegistrationAndTheCodeWithTheKeyboardAlone)
{
    AppState state(m_data.path());
    AppRoot root(state, VersionLockStatus::ok());
    root.resize(1100, 760);
    root.show();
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
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("Ann"));
    EXPECT_EQ(form->signUpEmailField()->text(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(form->repeatField()->text(), QStringLiteral("password-1"));
    QTest::mouseClick(form->termsLine(), Qt::LeftButton, {}, QPoint(7, 7));
    QTest::keyClick(window, Qt::Key_Return);

    // The code screen takes the keyboard at once: the code typed confirms the account.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.currentView() == RootView::emailCode; }, 10000))
        << state.auth().state().value().error.value_or("").toStdString();
    QApplication::processEvents();
    EXPECT_EQ(focusName(), QStringLiteral("codeField"));
    std::optional<QString> code;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (code = m_server.lastEmailCode(QStringLiteral("ann@example.com"))).has_value();
        },
        10000));
    typeOnWindow(window, *code);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return root.currentView() == RootView::application; }, 10000));
}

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
    canvas->rebuildNow();
    canvas->commands().addNodeAt(QPointF(300, 300));
    canvas->rebuildNow();
    ASSERT_EQ(canvas->selection().ids().size(), 1);
    canvas->commands().copyNodes();
    ASSERT_EQ(canvas->commands().editing().clipboardNodes().size(), 1);
    ASSERT_GT(canvas->undoHistory().undoCount(ideas), 0);
    shell->sidebar()->searchField()->setText(QStringLiteral("ann"));
    state.setSelectedBoardId(QStringLiteral("board-of-ann"));

    bool signedOut = false;
    state.auth().signOut([&] { signedOut = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedOut; }, 10000));
    ASSERT_EQ(root.currentView(), RootView::signIn);
    // The page shown stays for whoever signs in next.
    state.router().go(QStringLiteral("/brainstorm"));

    ASSERT_TRUE(signUpAndConfirm(
        state, root, m_server, QStringLiteral("bob@example.com"), QStringLiteral("Bob")));
    shell = root.shell();
    ASSERT_NE(shell, nullptr);
    canvas = dynamic_cast<brainstorm::BrainstormCanvas *>(shell->page(Page::brainstorm));
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(shell->currentPage(), canvas);
    EXPECT_TRUE(shell->sidebar()->searchField()->text().isEmpty());
    EXPECT_EQ(state.selectedBoardId().value(), std::nullopt);
    EXPECT_TRUE(canvas->selection().ids().isEmpty());
    EXPECT_TRUE(canvas->commands().editing().clipboardNodes().isEmpty());
    EXPECT_EQ(canvas->undoHistory().undoCount(ideas), 0);
}

} // namespace
} // namespace tav::app
