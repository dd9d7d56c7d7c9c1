// Files handed over by the desktop, in the application: a .tavrino file dropped on the window
// over the canvas is imported there; two second starts in quick succession import each of
// their files once; a broken file handed over says so.

#include "app/app_state.h"
#include "app/file_exchange_services.h"
#include "app/shell/app_shell.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "brainstorm/exchange/export_archive.h"
#include "brainstorm/exchange/zip_archive.h"
#include "brainstorm/scene/canvas_view.h"
#include "model/repositories/stores.h"
#include "platform/open_file_channel.h"
#include "ui/notices/snack_bar.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tav::app {
namespace {

class FileExchangeInAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("TAVRINO_DATA_DIR", m_dir.path().toUtf8());
        m_state = std::make_unique<AppState>(m_dir.path(), false);
        ui::setShortcutBindingsContext(qApp, &m_state->shortcutBindings());
        m_state->profiles().open(QStringLiteral("1000"));
        m_state->stores().raiseStorageRevision();
        m_state->stores().brainstorms().createBrainstorm(QStringLiteral("Here already"));
        m_shell = std::make_unique<AppShell>(*m_state);
        m_state->fileExchange().attachWindow(m_shell.get());
        m_shell->resize(1200, 800);
        m_shell->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_shell.get()));
    }
    void TearDown() override
    {
        m_shell.reset();
        m_state->profiles().close();
        ui::setShortcutBindingsContext(qApp, nullptr);
        m_state.reset();
        qunsetenv("TAVRINO_DATA_DIR");
    }

    // A single-brainstorm export of a brainstorm of the name, with one node.
    QString exportFile(const QString &name)
    {
        model::Brainstorm b;
        b.id = QStringLiteral("x-") + name;
        b.name = name;
        model::BrainstormNode n;
        n.id = QStringLiteral("n1");
        n.mindmapId = b.id;
        n.label = QStringLiteral("inside ") + name;
        const auto result = brainstorm::exchange::buildBrainstormArchive(
            b, {n}, [](const QString &) { return std::nullopt; },
            DateTime::local(2026, 12, 17, 9, 0));
        const QString path = m_dir.path() + QLatin1Char('/') + name + QStringLiteral(".tavrino");
        QSaveFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(result.zip);
        EXPECT_TRUE(file.commit());
        return path;
    }
    QStringList brainstormNames() const
    {
        QStringList names;
        for (const model::Brainstorm &b : m_state->stores().brainstorms().value())
            names.append(b.name);
        names.sort();
        return names;
    }
    static bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 10'000); }
    brainstorm::BrainstormCanvas &canvas() const
    {
        return *dynamic_cast<brainstorm::BrainstormCanvas *>(m_shell->page(Page::brainstorm));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<AppShell> m_shell;
};

// Dropped over the canvas, which takes pictures only, the file goes on to the window and is
// imported; the canvas shows no drop overlay for it.
TEST_F(FileExchangeInAppTest, ATavrinoFileDroppedOnTheCanvasIsImported)
{
    const QString file = exportFile(QStringLiteral("Trip"));
    QWidget *target = canvas().canvasView()->viewport();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    const QPoint at(400, 300);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_FALSE(canvas().fileDragOver());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ASSERT_TRUE(waitFor([&] { return brainstormNames().size() == 2; }));
    EXPECT_EQ(brainstormNames(), (QStringList {"Here already", "Trip"}));
    const QString selected = m_state->stores().selectedBrainstormId().value().value_or(QString());
    int nodes = 0;
    for (const model::BrainstormNode &n : m_state->stores().nodes().value())
        nodes += n.mindmapId == selected && n.label == QLatin1String("inside Trip");
    EXPECT_EQ(nodes, 1);
}

// Two second starts right after one another, three files: each imported once.
TEST_F(FileExchangeInAppTest, TwoQuickSecondStartsImportEachFileOnce)
{
    const QString one = exportFile(QStringLiteral("One"));
    const QString two = exportFile(QStringLiteral("Two"));
    const QString three = exportFile(QStringLiteral("Three"));
    const QString socket = platform::OpenFileChannel::socketNameFor(m_dir.path());
    ASSERT_TRUE(m_state->fileExchange().channel().listen(socket));
    std::atomic<bool> first = false, second = false;
    std::thread starts([&] {
        first = platform::OpenFileChannel::handOver(socket, {one});
        second = platform::OpenFileChannel::handOver(socket, {two, three});
    });
    const bool arrived = waitFor([&] { return brainstormNames().size() == 4; });
    starts.join();
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    // Nothing more comes later: a third start's file is the next to arrive.
    const QString four = exportFile(QStringLiteral("Four"));
    std::atomic<bool> third = false;
    std::thread last([&] { third = platform::OpenFileChannel::handOver(socket, {four}); });
    const bool fourArrived = waitFor([&] { return brainstormNames().contains("Four"); });
    last.join();
    ASSERT_TRUE(fourArrived);
    EXPECT_TRUE(third);
    EXPECT_EQ(brainstormNames(), (QStringList {"Four", "Here already", "One", "Three", "Two"}));
}

// A broken or hostile file handed over by a second start is refused with the sidebar import's
// message, which names the file the person opened (not an entry inside it) and says in words
// what is wrong, never in the JSON parser's terms.
TEST_F(FileExchangeInAppTest, ABrokenHandedOverFileSaysSo)
{
    const QByteArray overflow = R"({"format":"tavrino.brainstorm","nodes":[{"x":1e400}]})";
    const struct
    {
        const char *fileName;
        QByteArray bytes;
        const char *message;
    } rows[] {
        {"brainstorm.json", overflow,
            "Not readable: brainstorm.json: the JSON text has a number too large to read"},
        {"trip.tavrino",
            brainstorm::exchange::writeZip({{QStringLiteral("brainstorm.json"), overflow}}, 0),
            "Not readable: trip.tavrino: the JSON text has a number too large to read"},
        {"plan.zip",
            brainstorm::exchange::writeZip(
                {{QStringLiteral("a.json"), R"({"format":"tavrino.brainstorm",)"}}, 0),
            "Not readable: plan.zip (a.json): the JSON text ends too early"},
        {"cut.json", R"({"format":)", "Not readable: cut.json: the JSON text ends too early"},
        {"word.json", R"({"format": tavrino})",
            "Not readable: word.json: the JSON text is broken at byte 13"},
        {"empty.json", "", "Not readable: empty.json: the file holds no JSON text"},
        {"junk.tavrino", "no zip at all", "Not readable: junk.tavrino: not a zip file"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fileName);
        const QString path = m_dir.filePath(QString::fromUtf8(row.fileName));
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.bytes);
        ASSERT_TRUE(file.commit());
        m_state->fileExchange().channel().addPendingFiles({path});
        ASSERT_TRUE(waitFor([&] {
            const ui::SnackBar *bar = ui::currentSnackBar(m_shell.get());
            return bar && bar->text().contains(QString::fromUtf8(row.fileName));
        }));
        const QString shown = ui::currentSnackBar(m_shell.get())->text();
        EXPECT_EQ(shown.toStdString(), row.message);
        EXPECT_FALSE(shown.contains(QStringLiteral("exception")));
        EXPECT_EQ(brainstormNames(), QStringList {"Here already"});
    }
}

} // namespace
} // namespace tav::app
