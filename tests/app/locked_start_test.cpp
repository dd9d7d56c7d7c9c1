// A copy whose stored minimum version has locked it shows only the update-required screen, and
// nothing works behind it: the saved session is not checked, no profile opens, nothing syncs,
// the local API stays off and handed-over files wait. Without the lock the same data directory
// opens the saved profile (the fixture's own check).

#include "accounts/account_store.h"
#include "accounts/auth_controller.h"
#include "app/app_state.h"
#include "app/file_exchange_services.h"
#include "app/shell/app_root.h"
#include "app/startup/startup.h"
#include "base/clock.h"
#include "base/json.h"
#include "model/repositories/profile_storage.h"
#include "platform/app_version.h"
#include "services/api/api_server.h"
#include "services/sync/client/http_transport.h"
#include "services/sync/sync_controller.h"
#include "ui/color/recent_colors.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tav::app {
namespace {

struct LockedStartCase
{
    const char *name;
    bool locked;
};

class LockedStartTest : public ::testing::TestWithParam<LockedStartCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A port on which nobody listens: the server is unreachable at once, and a session
        // verified a moment ago opens its profile offline.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        m_closedUrl = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        qputenv("TAVRINO_DATA_DIR", m_dir.path().toUtf8());
        qputenv("TAVRINO_SYNC_URL", m_closedUrl.toUtf8());
        qputenv("TAVRINO_VENDOR_URL", m_closedUrl.toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("TAVRINO_DATA_DIR");
        qunsetenv("TAVRINO_SYNC_URL");
        qunsetenv("TAVRINO_VENDOR_URL");
    }

    void storeSession()
    {
        accounts::AccountStore store(m_dir.path(), systemClock(), 1000);
        const accounts::Account account
            = store.createLocalAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"),
                QStringLiteral("correct horse"), true);
        store.markAccountConfirmed(account.id);
        store.writeSession(account.id, systemClock().now());
    }

    // A minimum above the running version whose expiry has passed and which this copy has
    // known for ten days.
    void storeLock()
    {
        const QDate today = QDate::currentDate();
        const Json record = {{"version", "999.0.0"},
            {"ablauf", today.addDays(-1).toString(Qt::ISODate).toStdString()},
            {"erstGesehen", today.addDays(-10).toString(Qt::ISODate).toStdString()}};
        QFile file(m_dir.filePath(QStringLiteral("version-frist.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(record.dump()));
    }

    // Waits until a request of our own to the unreachable server has failed: the start-up's
    // requests were sent before it.
    void waitForOwnRequestToFail()
    {
        const std::shared_ptr<sync::HttpTransport> transport = sync::makeNetworkTransport();
        bool failed = false;
        sync::HttpRequest request;
        request.url = QUrl(m_closedUrl + QStringLiteral("/health"));
        transport->send(request, [&failed](const sync::HttpResponse &) { failed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(failed, 20000);
        QCoreApplication::processEvents();
    }

    QTemporaryDir m_dir;
    QString m_closedUrl;
};

TEST_P(LockedStartTest, NothingRunsBehindTheLockScreen)
{
    const LockedStartCase &c = GetParam();
    storeSession();
    if (c.locked)
        storeLock();
    const QString handedOver = m_dir.filePath(QStringLiteral("brainstorm.tavrino"));
    {
        QFile file(handedOver);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not read while locked");
    }

    Started started = startApplication(*qApp, m_dir.path());
    ASSERT_TRUE(started.state);
    AppState &state = *started.state;
    auto *root = dynamic_cast<AppRoot *>(started.window.get());
    ASSERT_TRUE(root);
    state.fileExchange().channel().addPendingFiles({handedOver});

    if (!c.locked) {
        // The fixture opens its profile when nothing locks the copy.
        QTRY_VERIFY_WITH_TIMEOUT(state.profiles().openProfileId().has_value(), 20000);
        EXPECT_EQ(state.auth().state().value().status, model::AuthStatus::signedIn);
        EXPECT_EQ(root->currentView(), RootView::application);
    } else {
        QCoreApplication::processEvents();
        waitForOwnRequestToFail();
        EXPECT_EQ(root->currentView(), RootView::updateRequired);
        EXPECT_FALSE(state.profiles().openProfileId().has_value());
        EXPECT_NE(state.auth().state().value().status, model::AuthStatus::signedIn);
        EXPECT_FALSE(state.syncController().state().value().token.has_value());
        EXPECT_EQ(state.apiServer().state().value().status, api::ApiServerState::Status::off);
        // The handed-over file still waits; the session file is as it was.
        EXPECT_EQ(state.fileExchange().channel().takePendingFiles(), QStringList {handedOver});
        EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("session.json"))));
    }

    started.window.reset();
    state.profiles().close();
    started.state.reset();
    ui::setShortcutBindingsContext(qApp, nullptr);
    ui::setRecentColorsContext(qApp, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Start, LockedStartTest,
    ::testing::Values(LockedStartCase {"Unlocked", false}, LockedStartCase {"Locked", true}),
    [](const ::testing::TestParamInfo<LockedStartCase> &info) { return info.param.name; });

} // namespace
} // namespace tav::app
