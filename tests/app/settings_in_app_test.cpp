// The settings window and the quick switcher inside the application, against a real
// tavrino-server: the keys reach what is on screen after each switch.

#include "../accounts/server_process.h"

#include "accounts/auth_controller.h"
#include "app/app_state.h"
#include "app/shell/app_root.h"
#include "app/shell/app_router.h"
#include "app/shell/app_shell.h"
#include "app/shell/sidebar.h"
#include "app/shell/top_bar.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "brainstorm/canvas/canvas_commands.h"
#include "brainstorm/logic/editing/canvas_editing.h"
#include "services/sync/sync_controller.h"
#include "services/update/ui/feedback_dialog.h"
#include "services/update/ui/update_button.h"
#include "settings/logic/quick_search_state.h"
#include "settings/logic/settings_notifier.h"
#include "settings/pages/profile_page.h"
#include "settings/pages/profile_picture.h"
#include "settings/pages/shortcut_row.h"
#include "settings/pages/shortcuts_page.h"
#include "settings/switcher/quick_switcher.h"
#include "settings/window/settings_blocks.h"
#include "settings/window/settings_dialog.h"
#include "settings/window/settings_screen.h"
#include "store/box.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/inputs/search_field.h"
#include "ui/shortcuts/shortcut_matcher.h"
#include "ui/text/text_block.h"
#include "ui/theme/theme_palette.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tav::app {
namespace {

// Drives the whole application through its windows and key events, with a local server process
// behind it. SetUp points the application at that server, signs an account up with the emailed
// code and keeps the shell and its canvas for the tests. Keys mostly go to whatever widget has the
// focus at that moment, so a focus left in the wrong place shows up as a wrong result. Dialogs and
// panels close through posted events, which is why flush() often stands between an action and the
// look at its outcome.
class SettingsInAppTest : public ::testing::Test
{
protected:
    // A fatal failure in here makes gtest skip the test body but still run TearDown, so the
    // teardown has to cope with a state and a root that were never created.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start()) << "tavrino-server did not start";
        ASSERT_TRUE(m_data.isValid());
        ::setenv("TAVRINO_SYNC_URL", m_server.url().toUtf8().constData(), 1);
        ::setenv("TAVRINO_VENDOR_URL", m_server.url().toUtf8().constData(), 1);
        // Built only after both variables are set, so that whatever it reads from the environment
        // is this server's address.
        m_state = std::make_unique<AppState>(m_data.path());
        // qApp is given the address of bindings that live in the state, so this has to be undone
        // before the state goes.
        ui::setShortcutBindingsContext(qApp, &m_state->shortcutBindings());
        m_root = std::make_unique<AppRoot>(*m_state, VersionLockStatus::ok());
        m_root->resize(1280, 800);
        m_root->show();
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the tests send their keys there.
        QApplication::setActiveWindow(m_root.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_root.get()));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_root->currentView() == RootView::signIn; }, 10000));
        ASSERT_TRUE(signUp());
        // Fetched only now, because signUp() succeeds only once the root shows the application
        // view.
        m_shell = m_root->shell();
        ASSERT_NE(m_shell, nullptr);
        m_canvas = dynamic_cast<brainstorm::BrainstormCanvas *>(m_shell->page(Page::brainstorm));
        ASSERT_NE(m_canvas, nullptr);
    }

    void TearDown() override
    {
        // The order counts: the windows work on the state and go first, then qApp lets go of the
        // bindings, and only then is the state that owns them destroyed.
        m_root.reset();
        ui::setShortcutBindingsContext(qApp, nullptr);
        m_state.reset();
        ::unsetenv("TAVRINO_SYNC_URL");
        ::unsetenv("TAVRINO_VENDOR_URL");
    }

    // Returns false at the first step that fails or times out. It reports by value because gtest's
    // ASSERT macros need a void function and would not stop SetUp from inside a helper.
    bool signUp()
    {
        const QString email = QStringLiteral("ann@example.com");
        // Empty means no answer yet, false means the server or client refused; a plain bool could
        // not tell the two apart while waiting.
        std::optional<bool> created;
        m_state->auth().createAccount(email, QStringLiteral("Ann"), QStringLiteral("password-1"),
            true, [&](bool ok) { created = ok; });
        if (!QTest::qWaitFor([&] { return created.has_value(); }, 10000) || !*created)
            return false;
        std::optional<QString> code;
        // The condition stores the code as it polls, so the value that ends the wait is the one
        // used below.
        if (!QTest::qWaitFor(
                [&] { return (code = m_server.lastEmailCode(email)).has_value(); }, 10000))
            return false;
        // Two levels: the outer one is empty until the answer comes, the inner one is empty when
        // there was no error. Success is therefore an outer value holding an empty inner one.
        std::optional<std::optional<QString>> confirmed;
        m_state->auth().confirmEmailCode(
            *code, [&](std::optional<QString> error) { confirmed = error; });
        // The view is read right after the answer without a wait of its own, so the root must have
        // switched by then.
        return QTest::qWaitFor([&] { return confirmed.has_value(); }, 10000) && !*confirmed
            && m_root->currentView() == RootView::application;
    }

    // A team space with a brainstorm in it; the personal space stays current.
    QString brainstormOfAnotherSpace(const QString &name)
    {
        model::Space team;
        team.id = QStringLiteral("team");
        team.name = QStringLiteral("Team");
        m_state->stores().spaceRepository().put(team);
        // The space was put straight into the repository, so the store has to read it again before
        // it can become the current one.
        m_state->stores().spaces().reloadSpaces();
        m_state->stores().setCurrentSpace(QStringLiteral("team"));
        // A new brainstorm goes into the current space, hence the switch to the team before this
        // call and back after it.
        const QString id = m_state->stores().brainstorms().createBrainstorm(name)->id;
        m_state->stores().setCurrentSpace(QStringLiteral("personal"));
        return id;
    }

    // The stored text under "search.recent" and the number of its writes so far.
    std::optional<QString> storedRecents()
    {
        // Reads the box itself and not the quick search's state, so the test sees what was really
        // stored. A null value, with nothing remembered yet, becomes nullopt.
        const std::shared_ptr<store::Box> box = m_state->engine().findOpenBox("ui_state");
        const store::Value value = box->get("search.recent");
        if (value.isNull())
            return std::nullopt;
        return QString::fromStdString(value.asText());
    }

    // processEvents() does not deliver deferred deletes, so they are sent explicitly between two
    // passes; the second handles what the deletions have posted. Without this a closed dialog
    // could still be found among the root's children.
    static void flush()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    accounts::testing::ServerProcess m_server;
    // Declared before the state, so the folder is removed only after the state that works in it is
    // gone.
    QTemporaryDir m_data;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<AppRoot> m_root;
    // This pointer and the canvas below are borrowed from the root's windows and must not be used
    // once m_root is reset.
    AppShell *m_shell = nullptr;
    brainstorm::BrainstormCanvas *m_canvas = nullptr;
};

// "road" matches "Road" in the personal space and "Roadmap" in the team space. Choosing the second
// must change the space and the brainstorm together.
TEST_F(SettingsInAppTest, CtrlKFromTheCanvasThenTypingDownEnterOpensABrainstormOfAnotherSpace)
{
    const QString mine
        = m_state->stores().brainstorms().createBrainstorm(QStringLiteral("Road"))->id;
    const QString theirs = brainstormOfAnotherSpace(QStringLiteral("Roadmap"));
    // Rebuilt by hand so that the search knows both new brainstorms now, whenever the index would
    // have followed by itself.
    m_state->quickSearch().index().rebuildNow();
    m_state->router().go(QStringLiteral("/brainstorm"));
    m_shell->focusPage();
    flush();
    ASSERT_TRUE(m_canvas->isAncestorOf(QApplication::focusWidget())
        || QApplication::focusWidget() == m_canvas);

    settings::QuickSwitcher *switcher = m_shell->topBar()->quickSwitcher();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), switcher->field()->lineEdit());
    ASSERT_TRUE(switcher->isPanelOpen());

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("road"));
    ASSERT_EQ(switcher->currentSearchResults().size(), 2);
    // Pins the order the single Down below depends on: "Road" at 0, so one step leads to "Roadmap"
    // at 1.
    EXPECT_EQ(switcher->currentSearchResults().at(0).id, mine);
    // Taken before the choice, because what was already remembered decides the count expected
    // further down.
    const std::optional<QString> before = storedRecents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    flush();

    EXPECT_EQ(m_state->stores().currentSpaceId().value(), QStringLiteral("team"));
    EXPECT_EQ(m_state->stores().selectedBrainstormId().value(), theirs);
    EXPECT_EQ(m_shell->currentPage(), m_canvas);
    EXPECT_FALSE(switcher->isPanelOpen());
    // The keys reach the canvas again.
    QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == m_canvas || m_canvas->isAncestorOf(focus));
    // Remembered once, first.
    const std::optional<QString> after = storedRecents();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    // Compared only up to the id, so the fields after it may change without breaking the test.
    EXPECT_TRUE(after->startsWith(QStringLiteral("[{\"kind\":\"brainstorm\",\"id\":\"") + theirs));
    // With nothing stored before, the list holds just the new item, 1; otherwise an older one
    // stays behind it, 2.
    EXPECT_EQ(m_state->quickSearch().recents().value().size(), before ? 2 : 1);

    // Back to the first one through the recent items: the keys land on the canvas, not in the
    // field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), switcher->field()->lineEdit());
    // Nothing is typed this time, so the step goes through what the panel offers for an empty
    // field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    flush();
    EXPECT_EQ(m_state->stores().selectedBrainstormId().value(), mine);
    focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == m_canvas || m_canvas->isAncestorOf(focus))
        << (focus ? focus->metaObject()->className() : "nothing");
    // Shift+A would be typed as a letter if the field still had the focus, so an empty field shows
    // that the key went elsewhere.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ShiftModifier);
    flush();
    EXPECT_TRUE(switcher->text().isEmpty());
}

TEST_F(SettingsInAppTest, ASwapInTheDialogIsObeyedByTheCanvasAtOnce)
{
    const QString ideas
        = m_state->stores().brainstorms().createBrainstorm(QStringLiteral("Ideas"))->id;
    m_state->stores().setSelectedBrainstormId(ideas);
    m_state->router().go(QStringLiteral("/brainstorm"));
    m_canvas->rebuildNow();

    // The settings from the sidebar: a dialog over the shell.
    m_shell->sidebar()->openSettings();
    flush();
    // Found by type under the root. The same search returning null later is how the test sees that
    // the dialog has closed.
    auto *dialog = m_root->findChild<settings::SettingsDialog *>();
    ASSERT_NE(dialog, nullptr);
    dialog->screen()->selectSettingsSection(model::SettingsSection::shortcuts);
    flush();
    auto *page = qobject_cast<settings::ShortcutsPage *>(dialog->screen()->page());
    ASSERT_NE(page, nullptr);
    // The row of a brainstorm shortcut is looked up on the page, so its scope is chosen first.
    page->selectScope(model::ShortcutScope::brainstorm);
    settings::ShortcutRow *copy = page->row(QStringLiteral("brainstorm.copy"));
    // The click starts the recording, Ctrl+V is the combination offered, and Return accepts it
    // although another action holds it.
    QTest::mouseClick(copy, Qt::LeftButton);
    QTest::keyClick(copy, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(copy, Qt::Key_Return);
    // Two overrides and not one: copy takes Ctrl+V, and paste gets Ctrl+C in exchange.
    ASSERT_EQ(m_state->settings().value().shortcutOverrides.size(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    flush();
    EXPECT_EQ(m_root->findChild<settings::SettingsDialog *>(), nullptr);

    // The canvas has the keys back; Ctrl+V now copies, Ctrl+C pastes.
    m_shell->focusPage();
    // The added node becomes the selection, which gives the copy something to take.
    m_canvas->commands().addNodeAt(QPointF(300, 300));
    m_canvas->rebuildNow();
    ASSERT_EQ(m_canvas->selection().ids().size(), 1);
    // As a paste this key would leave the clipboard without a node; exactly one node there shows
    // that it copied.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(m_canvas->commands().editing().clipboardNodes().size(), 1);

    // Kept for the profile: read again, the record has both.
    m_state->reloadSettings();
    EXPECT_EQ(m_state->settings().value().shortcutOverrides.size(), 2);
}

TEST_F(SettingsInAppTest, ThemeChoiceReachesTheApplicationAndTheRoutePageStartsAtAppearance)
{
    ui::ThemePalette nord = ui::presetPalette(QStringLiteral("nord"), true);
    ASSERT_TRUE(m_state->settings().selectThemePreset(nord));
    EXPECT_EQ(m_state->theme().value().palette.id, QStringLiteral("nord"));
    // The first check shows that the choice takes effect at once, this reload that it was also
    // stored.
    m_state->reloadSettings();
    EXPECT_EQ(m_state->theme().value().palette.id, QStringLiteral("nord"));

    m_state->router().go(QStringLiteral("/settings"));
    auto *route = qobject_cast<settings::SettingsRoutePage *>(m_shell->currentPage());
    ASSERT_NE(route, nullptr);
    route->screen()->selectSettingsSection(model::SettingsSection::shortcuts);
    // The trip to another route is what resets the section; route stays the same page object
    // throughout, last left at the shortcuts.
    m_state->router().go(QStringLiteral("/brainstorm"));
    m_state->router().go(QStringLiteral("/settings"));
    EXPECT_EQ(route->screen()->section(), model::SettingsSection::appearance);
}

TEST_F(SettingsInAppTest, ProfilePictureUploadAgainstTheServer)
{
    // A copy, so the address and token used below stay the same whatever the controller does
    // meanwhile.
    const sync::SyncState sync = m_state->syncController().state().value();
    ASSERT_TRUE(sync.token.has_value());
    // Keeps the encoded bytes beyond the block, because the server's answer is compared with them
    // at the end.
    QByteArray png;
    {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(QColor(0xFF, 0x66, 0x00));
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    // The file is closed when the lambda returns, so the bytes are on disk before the path is
    // used.
    const auto write = [this](const QString &name, const QByteArray &bytes) {
        const QString path = m_data.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    const QString picture = write(QStringLiteral("me.png"), png);
    // Six MiB that start like a PNG: refused before anything is sent.
    const QString huge = write(QStringLiteral("huge.png"), png + QByteArray(6 * 1024 * 1024, 'x'));

    // A server that refuses the token: its error stands under the picture.
    settings::SettingsServices refused = m_state->settingsServices();
    refused.pictureUpload.client = [url = sync.serverUrl]() -> std::optional<sync::SyncHttpClient> {
        return sync::SyncHttpClient(url, QStringLiteral("not-a-token"));
    };
    // The same page serves all three uploads, so a message left by one attempt is visible to the
    // next. The services are declared first and outlive it.
    settings::ProfilePage page(refused, {});
    settings::ProfilePicture *view = page.picture();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isConnected());
    view->uploadFile(picture);
    // uploadFile() has to be busy by the time it returns; otherwise this wait would end before the
    // server has answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBusy(); }, 10000));
    ASSERT_TRUE(view->message().has_value());
    EXPECT_FALSE(view->messageText()->isHidden());

    view->uploadFile(huge);
    EXPECT_FALSE(view->isBusy()) << "a refused file never waits for the server";
    ASSERT_TRUE(view->message().has_value());
    // The filler alone is 6 * 1024 * 1024 = 6,291,456 bytes, which is over 5 MB whether that is
    // read as 5,000,000 or 5,242,880.
    EXPECT_NE(view->message()->indexOf(QStringLiteral("5 MB")), -1)
        << view->message()->toStdString();

    // The real client: the next success (the upload, then the space list's refresh) clears the
    // message.
    refused.pictureUpload = m_state->settingsServices().pictureUpload;
    // The file is the one refused the first time, so only the client differs between failure and
    // success.
    view->uploadFile(picture);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBusy(); }, 10000));
    EXPECT_FALSE(view->message().has_value()) << view->message().value_or(QString()).toStdString();
    EXPECT_TRUE(view->messageText()->isHidden());

    // The server serves the picture now.
    // The server's id of the user, from a sign-in.
    QString userId;
    // Set on failure too, so a refused sign-in ends the wait at once and is then caught by the
    // empty user id.
    bool answered = false;
    m_state->syncController().createAnonymousClient().postJson(QStringLiteral("/auth/login"),
        Json {{"email", "ann@example.com"}, {"password", "password-1"}},
        [&](const sync::JsonResult &result) {
            answered = true;
            if (result.ok())
                userId = QString::fromStdString(result.get()["user"]["id"].get<std::string>());
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    ASSERT_FALSE(userId.isEmpty());
    // A plain request past the application's own client, so the check does not rest on the code
    // under test.
    QNetworkAccessManager network;
    QNetworkRequest request(
        QUrl(sync.serverUrl + QStringLiteral("/users/") + userId + QStringLiteral("/avatar")));
    request.setRawHeader("authorization", "Bearer " + sync.token->toUtf8());
    QNetworkReply *reply = network.get(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // Byte for byte the uploaded file, so the picture may not be encoded anew on its way.
    EXPECT_EQ(reply->readAll(), png);
    reply->deleteLater();
}

TEST_F(SettingsInAppTest, FeedbackFromTheProfilePageReachesTheServerWithAndWithoutTheName)
{
    settings::openSettingsDialog(
        m_root.get(), m_state->settingsServices(), model::SettingsSection::profile);
    flush();
    auto *settingsDialog = m_root->findChild<settings::SettingsDialog *>();
    ASSERT_NE(settingsDialog, nullptr);
    auto *page = qobject_cast<settings::ProfilePage *>(settingsDialog->screen()->page());
    ASSERT_NE(page, nullptr);

    // Opens the dialog with "Write", types the text, chooses the permission and sends it.
    const auto send = [&](const QString &text, bool withName) {
        QTest::mouseClick(page->writeFeedbackButton(), Qt::LeftButton);
        flush();
        // A dialog from an earlier call may still exist hidden, so only the visible ones count.
        QList<update::ui::FeedbackDialog *> open;
        for (auto *dialog : m_root->findChildren<update::ui::FeedbackDialog *>())
            if (dialog->isVisible())
                open.append(dialog);
        EXPECT_EQ(open.size(), 1);
        // EXPECT does not stop the lambda, and ASSERT cannot be used where a value is returned;
        // this keeps first() from running on an empty list.
        if (open.size() != 1)
            return std::optional<update::FeedbackStatus>();
        update::ui::FeedbackDialog *dialog = open.first();
        EXPECT_EQ(QApplication::focusWidget(), dialog->input());
        EXPECT_EQ(dialog->replyText(), QStringLiteral("You may reply to me at ann@example.com"));
        QTest::keyClicks(QApplication::focusWidget(), text);
        // The permission starts switched on, so only the anonymous case needs a click.
        if (!withName)
            QTest::mouseClick(dialog->replyToggle(), Qt::LeftButton);
        QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        // The dialog may be deleted while the test waits; the guarded pointer then turns null
        // instead of dangling.
        QPointer<update::ui::FeedbackDialog> watched(dialog);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !watched || watched->status() != update::FeedbackStatus::schickt; },
            10000));
        // An empty result equals no status, so a dialog that vanished before its status was read
        // fails the caller's comparison.
        if (!watched)
            return std::optional<update::FeedbackStatus>();
        const update::FeedbackStatus status = watched->status();
        // The thanks close the dialog by themselves; a failure leaves it open with the text.
        if (status == update::FeedbackStatus::durch)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !watched || !watched->isVisible(); }, 5000));
        else
            EXPECT_EQ(watched->text(), text);
        return std::optional<update::FeedbackStatus>(status);
    };
    EXPECT_EQ(send(QStringLiteral("Lovely planner"), true), update::FeedbackStatus::durch);
    // Lets the closed dialog finish its deletion before the next one is opened.
    flush();
    EXPECT_EQ(send(QStringLiteral("Anonymous note"), false), update::FeedbackStatus::durch);
    flush();
    // With the server gone the text stays for another try.
    m_server.stop();
    // With no server to answer, the failure still has to arrive within the ten seconds of the
    // wait, and the lambda then checks the text.
    EXPECT_EQ(send(QStringLiteral("Offline"), true), update::FeedbackStatus::schiefgegangen);
}

} // namespace
} // namespace tav::app
