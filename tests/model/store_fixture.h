/*
 * Gives each test an opened profile of its own in a temporary directory, with a clock that stands
 * where it is set. SetUp has to set the data directory before the profile is opened, and the
 * stores are made last, over the same engine. TearDown drops the stores while the profile is still
 * open, then closes it and releases the log.
 */
#pragma once

// A profile opened in a temporary data directory with an engine of its own, and the stores
// over it.

#include "base/clock.h"
#include "base/log.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tav::model::testing {

class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        ::setenv("TAVRINO_DATA_DIR", m_tmp.path().toUtf8().constData(), 1);
        openLogFile(m_tmp.path());
        m_clock.set(DateTime::local(2026, 12, 16, 9, 0));
        m_profiles = std::make_unique<ProfileStorage>(m_engine);
        m_profiles->open(QStringLiteral("1000"));
        m_stores = std::make_unique<Stores>(m_engine, m_clock);
        // Ids count up from id-1 within one test, so they are predictable. The lambda holds this,
        // so it must not outlive the fixture.
        m_stores->setIdGenerator([this] { return QStringLiteral("id-%1").arg(++m_nextId); });
    }
    void TearDown() override
    {
        m_stores.reset();
        m_profiles->close();
        resetLogForTesting();
        ::unsetenv("TAVRINO_DATA_DIR");
    }

    // Reads every record again, as after opening the profile.
    void build() { m_stores->raiseStorageRevision(); }
    Stores &stores() { return *m_stores; }
    QByteArray logText() const
    {
        QFile f(m_tmp.path() + QStringLiteral("/tavrino.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_tmp;
    store::Zell m_engine;
    FakeClock m_clock;
    std::unique_ptr<ProfileStorage> m_profiles;
    std::unique_ptr<Stores> m_stores;
    int m_nextId = 0;
};

} // namespace tav::model::testing
