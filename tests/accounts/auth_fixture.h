/*
 * Turns the controller's callback-based calls into blocking ones: startUp, signIn, createAccount,
 * confirm and signOut start a call, wait until its callback has filled a local variable, and hand
 * back the outcome. SetUp builds the profiles, stores and sync controller over one shared engine.
 * The sign-in controller is not made there: m_auth stays null until a test calls makeController,
 * so that call has to come before state() and the helpers.
 */
#pragma once

// A sign-in controller over a temporary data directory with its own engine, stores and sync
// controller. The network is either a scripted transport or the real one.

#include "accounts/account_store.h"
#include "accounts/auth_controller.h"
#include "base/clock.h"
#include "base/log.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "services/sync/sync_controller.h"
#include "store/zell.h"

#include "../sync/fake_transport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tav::accounts::testing {

class AuthFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ::setenv("TAVRINO_DATA_DIR", m_tmp.path().toUtf8().constData(), 1);
        openLogFile(m_tmp.path());
        m_profiles = std::make_unique<model::ProfileStorage>(m_engine);
        m_stores = std::make_unique<model::Stores>(m_engine, m_clock);
        m_sync = std::make_unique<sync::SyncController>(*m_stores);
    }
    void TearDown() override
    {
        // Users go before what they were built on: the controller was given the sync controller,
        // stores and profiles, and the sync controller was built on the stores.
        m_auth.reset();
        m_sync.reset();
        m_stores.reset();
        m_profiles->close();
        resetLogForTesting();
        ::unsetenv("TAVRINO_DATA_DIR");
    }

    // Makes the controller; with a transport, every request goes through it.
    void makeController(const sync::TransportFactory &transports = {}, int iterations = 2)
    {
        if (transports)
            m_sync->setTransportFactory(transports);
        // Replacing the store destroys the previous one while an earlier controller would still
        // exist, so a test that makes a second controller resets m_auth first.
        m_store = std::make_unique<AccountStore>(m_tmp.path(), m_clock, iterations);
        AuthController::Services services {*m_store, *m_profiles, *m_stores, *m_sync, m_clock};
        // Without a transport the web service is found as the application finds it.
        if (transports)
            services.vendor = VendorApiClient(m_vendorBase, transports);
        // The two API callbacks just count their calls, so a test can check that they happened
        // without a running API server.
        services.applyHttpApiSetting = [this] { ++m_apiApplied; };
        services.stopApiServer = [this] { ++m_apiStopped; };
        m_auth = std::make_unique<AuthController>(std::move(services), false);
    }

    const AuthState &state() const { return m_auth->state().value(); }

    void startUp()
    {
        bool done = false;
        m_auth->retryStartup([&] { done = true; });
        // ASSERT leaves this helper alone, not the calling test, which goes on after a timeout
        // with the failure recorded.
        ASSERT_TRUE(sync::testing::waitUntil([&] { return done; }, 20'000));
    }
    bool signIn(const QString &identifier, const QString &password, bool stay = true)
    {
        std::optional<bool> result;
        m_auth->signIn(identifier, password, stay, [&](bool ok) { result = ok; });
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A
        // timeout is recorded and then counts as a failed sign-in.
        EXPECT_TRUE(sync::testing::waitUntil([&] { return result.has_value(); }, 20'000));
        return result.value_or(false);
    }
    bool createAccount(
        const QString &email, const QString &name, const QString &password, bool stay = true)
    {
        std::optional<bool> result;
        m_auth->createAccount(email, name, password, stay, [&](bool ok) { result = ok; });
        EXPECT_TRUE(sync::testing::waitUntil([&] { return result.has_value(); }, 20'000));
        return result.value_or(false);
    }
    std::optional<QString> confirm(const QString &code)
    {
        // Two levels: the outer optional tells whether the callback ran, the inner one holds the
        // error text, with nullopt for success. The replacement text below keeps a timeout from
        // looking like success.
        std::optional<std::optional<QString>> result;
        m_auth->confirmEmailCode(code, [&](std::optional<QString> r) { result = r; });
        EXPECT_TRUE(sync::testing::waitUntil([&] { return result.has_value(); }, 20'000));
        return result.value_or(QStringLiteral("(no answer)"));
    }
    void signOut()
    {
        bool done = false;
        m_auth->signOut([&] { done = true; });
        ASSERT_TRUE(sync::testing::waitUntil([&] { return done; }));
    }
    QString logText() const
    {
        QFile f(m_tmp.path() + QStringLiteral("/tavrino.log"));
        // A log that cannot be opened reads the same as an empty one.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool sessionExists() const { return QFile::exists(m_tmp.path() + "/session.json"); }

    QTemporaryDir m_tmp;
    store::Zell m_engine;
    FakeClock m_clock {DateTime::local(2026, 12, 16, 9, 0)};
    std::unique_ptr<model::ProfileStorage> m_profiles;
    std::unique_ptr<model::Stores> m_stores;
    std::unique_ptr<sync::SyncController> m_sync;
    std::unique_ptr<AccountStore> m_store;
    std::unique_ptr<AuthController> m_auth;
    QString m_vendorBase = QStringLiteral("https://vendor.example/api");
    int m_apiApplied = 0;
    int m_apiStopped = 0;
};

} // namespace tav::accounts::testing
