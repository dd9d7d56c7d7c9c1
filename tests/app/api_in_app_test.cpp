/*
 * Runs the application state and its shell beside a local API server in one process, creates a
 * brainstorm with an HTTP request and looks for its row among the sidebar's widgets. Server and
 * shell are joined only through the state's profiles and stores, so the row can appear only if the
 * sidebar follows changes made there.
 */
#include "../api/api_fixture.h"

#include "app/app_state.h"
#include "app/shell/app_shell.h"
#include "app/shell/sidebar.h"
#include "app/shell/sidebar_state.h"
#include "brainstorm/library/library_rows.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QTest>

namespace tav::app {
namespace {

// A brainstorm made through the local API shows in the open sidebar at once.
TEST(ApiInAppTest, ABrainstormMadeThroughTheApiShowsInTheSidebar)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("TAVRINO_DATA_DIR", dir.path().toUtf8());
    auto state = std::make_unique<AppState>(dir.path(), false);
    ui::setShortcutBindingsContext(qApp, &state->shortcutBindings());
    state->profiles().open(QStringLiteral("1000"));
    state->stores().raiseStorageRevision();
    auto shell = std::make_unique<AppShell>(*state);
    shell->resize(1200, 800);
    shell->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));
    state->sidebar().setExpanded(true);
    QApplication::processEvents();

    // Port 0 asks the system for a free port, so the client reads the real one from the server's
    // state after start().
    api::ApiServer server(state->profiles(), state->stores(), 0);
    server.start();
    api::testing::Client client(server.state().value().port);
    const auto answer = client.send(
        api::testing::requestBytes("POST", "/brainstorms", R"({"name":"From outside"})"));
    ASSERT_EQ(answer.status, 200);
    const QString id = QString::fromStdString(answer.json()["brainstorm"]["id"]);

    // The row is there as soon as the answer is.
    bool shown = false;
    // No processEvents() call stands between the answer and this search, so a row that needed a
    // later pass would be missed.
    for (auto *row : shell->sidebar()->findChildren<brainstorm::BrainstormRow *>())
        shown = shown || (row->row().brainstorm.id == id && !row->isHidden());
    EXPECT_TRUE(shown);

    // The shell was built on the state and goes first.
    shell.reset();
    state->profiles().close();
    ui::setShortcutBindingsContext(qApp, nullptr);
    state.reset();
    qunsetenv("TAVRINO_DATA_DIR");
}

} // namespace
} // namespace tav::app
