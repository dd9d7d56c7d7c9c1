/*
 * Builds a throwaway world for canvas tests from the bottom up: engine, profile, stores, then the
 * canvas if a test asks for one. Tests put data in through the stores, open the canvas over the
 * same stores, act on its viewport and read results back with stored(). A change becomes visible
 * on the canvas after settle(), which openCanvas() already calls once.
 */
#pragma once

// A profile in a temporary data directory with its stores, and a canvas screen over it shown
// offscreen at a fixed size.

#include "base/clock.h"
#include "base/log.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "brainstorm/scene/canvas_view.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"
#include "test_paths.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tav::brainstorm::testing {

inline QApplication &testApplication()
{
    // QApplication keeps a reference to argc and uses argv for its whole life, so these are static
    // rather than locals.
    static int argc = 1;
    static char name[] = "tav_brainstorm_view_test";
    static char *argv[] = {name, nullptr};
    // The initialiser runs once per process, so the fonts are registered a single time however
    // many tests call this. The application is not deleted here.
    static QApplication *app = [] {
        auto *made = QApplication::instance()
            ? static_cast<QApplication *>(QApplication::instance())
            : new QApplication(argc, argv);
        // Text is measured with the bundled fonts only, as in the application, so that sizes do
        // not depend on the fonts this machine happens to have.
        const QDir fonts(tav::testing::buildAssetDir() + QStringLiteral("/fonts"));
        for (const QString &file : fonts.entryList(QDir::Files))
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        return made;
    }();
    return *app;
}

class CanvasFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        ASSERT_TRUE(m_tmp.isValid());
        ::setenv("TAVRINO_DATA_DIR", m_tmp.path().toUtf8().constData(), 1);
        openLogFile(m_tmp.path());
        m_clock.set(DateTime::local(2026, 12, 16, 9, 0));
        m_profiles = std::make_unique<model::ProfileStorage>(m_engine);
        m_profiles->open(QStringLiteral("1000"));
        m_stores = std::make_unique<model::Stores>(m_engine, m_clock);
        // Ids come out as id-1, id-2 and so on in the order the stores ask for them, starting
        // again for each test because each gets a new fixture object.
        m_stores->setIdGenerator([this] { return QStringLiteral("id-%1").arg(++m_nextId); });
        m_stores->raiseStorageRevision();
    }
    void TearDown() override
    {
        // The canvas was built over the stores and goes first; the stores go before the profile
        // beneath them is closed.
        m_canvas.reset();
        m_stores.reset();
        m_profiles->close();
        resetLogForTesting();
        ::unsetenv("TAVRINO_DATA_DIR");
    }

    model::Stores &stores() { return *m_stores; }

    QString addBrainstorm(const QString &name = QStringLiteral("Ideas"))
    {
        return stores().brainstorms().createBrainstorm(name)->id;
    }
    model::BrainstormNode addNode(const QString &brainstorm, double x, double y,
        const QString &label = {}, double w = 140, double h = 60)
    {
        model::NewNode v;
        v.mindmapId = brainstorm;
        v.x = x;
        v.y = y;
        v.label = label;
        v.width = w;
        v.height = h;
        return *stores().nodes().createMindMapNode(v);
    }
    // Looks in the store, not on the canvas, and returns a copy of the first node with the id, or
    // nothing if none has it.
    std::optional<model::BrainstormNode> stored(const QString &id)
    {
        for (const auto &n : stores().nodes().value())
            if (n.id == id)
                return n;
        return std::nullopt;
    }

    // Shows the canvas at 1000 × 700 and lets its first frame run.
    BrainstormCanvas &openCanvas()
    {
        m_canvas = std::make_unique<BrainstormCanvas>(stores());
        m_canvas->resize(1000, 700);
        m_canvas->show();
        // Focus takes effect only in an active window, so the window is activated before the view
        // asks for focus.
        QApplication::setActiveWindow(m_canvas.get());
        m_canvas->canvasView()->setFocus();
        settle();
        return *m_canvas;
    }
    // Runs the queued rebuilds and after-frame work.
    void settle()
    {
        // Several passes, since handling one event may queue more. The pass after the rebuild runs
        // what the rebuild itself queued.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        if (m_canvas)
            m_canvas->rebuildNow();
        QCoreApplication::processEvents();
    }
    // Needs openCanvas() first, as there is no canvas before it.
    QWidget *viewport() { return m_canvas->canvasView()->viewport(); }

    // Members are destroyed from the last to the first, so the engine and the clock outlive the
    // profile, stores and canvas made from them.
    QTemporaryDir m_tmp;
    store::Zell m_engine;
    FakeClock m_clock;
    std::unique_ptr<model::ProfileStorage> m_profiles;
    std::unique_ptr<model::Stores> m_stores;
    std::unique_ptr<BrainstormCanvas> m_canvas;
    int m_nextId = 0;
};

} // namespace tav::brainstorm::testing
