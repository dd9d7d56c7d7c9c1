// The quick switcher over a profile of 50,000 items (20,000 brainstorms, 20,000 boards, 9,900
// folders, 100 spaces), the settings dialog's first paint and a theme change over a canvas.
//
//   switcher_bench [Google Benchmark flags]
//
// rank/<len>/hit|miss: the ranking alone, SearchIndex::rank for a typed query of len characters
//   (1 to 12) that finds titles (hit) or none (miss).
// peer_rank/<len>/hit|miss: the peer, one pass that lower-cases every title and tests it, then
//   sorts the matches by the same keys (rankSearchResults over the item list).
// key_to_paint/<len>/hit|miss: a key press into the switcher's field, from the event to the
//   results panel painted offscreen (the field's text change, the ranking, the panel's redraw
//   into an image); median and p95 of the presses as counters.
// index_build: SearchIndex::build over the records; index_bytes: the heap the index holds
//   (malloc's count before and after building it, the records apart).
// settings_dialog_first_paint: the settings dialog made at Appearance over a 1280 × 800 window
//   and rendered once.
// theme_change_1000_nodes: a 1280 × 800 canvas of 1,000 nodes; the toolkit theme installed and
//   the canvas given the theme, then its next frame rendered.
#include "../tests/settings/settings_test_support.h"

#include "base/clock.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "settings/logic/quick_search_state.h"
#include "settings/logic/search_index.h"
#include "settings/logic/search_ranking.h"
#include "settings/switcher/quick_switcher.h"
#include "settings/switcher/search_results_panel.h"
#include "settings/window/settings_dialog.h"
#include "store/zell.h"
#include "ui/inputs/search_field.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_palette.h"
#include "ui/theme/toolkit_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace tav;
using namespace tav::settings;

QApplication &app()
{
    static int argc = 1;
    static char name[] = "switcher_bench";
    static char *argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication *a = new QApplication(argc, argv);
    return *a;
}

const char *const kWords[] = {"plan", "roadmap", "sprint", "ideas", "launch", "budget", "review",
    "design", "hiring", "notes", "market", "retro", "summer", "backlog", "client", "research"};

// Titles of two or three words and a number, as people name things.
QString titleOf(int i)
{
    const int n = int(std::size(kWords));
    return QStringLiteral("%1 %2 %3")
        .arg(QString::fromLatin1(kWords[i % n]).toUpper().left(1)
                + QString::fromLatin1(kWords[i % n]).mid(1),
            QString::fromLatin1(kWords[(i / n) % n]), QString::number(i));
}

const SearchSources &sources()
{
    static const SearchSources s = [] {
        SearchSources out;
        for (int i = 0; i < 100; ++i) {
            model::Space space;
            space.id = i == 0 ? QStringLiteral("personal") : QStringLiteral("space-%1").arg(i);
            space.name = i == 0 ? QStringLiteral("Personal") : QStringLiteral("Team %1").arg(i);
            space.isPersonal = i == 0;
            space.members = QList<model::SpaceMember>(1 + i % 7);
            out.spaces << space;
        }
        const auto spaceOf = [&out](int i) { return out.spaces[i % 100].id; };
        for (int i = 0; i < 20000; ++i) {
            model::Brainstorm b;
            b.id = QStringLiteral("brainstorm-%1").arg(i);
            b.name = titleOf(i);
            b.spaceId = spaceOf(i);
            out.brainstorms << b;
            model::Board board;
            board.id = QStringLiteral("board-%1").arg(i);
            board.name = titleOf(i + 7);
            board.spaceId = spaceOf(i + 3);
            out.boards << board;
        }
        for (int i = 0; i < 9900; ++i) {
            model::Folder f;
            f.id = QStringLiteral("folder-%1").arg(i);
            f.name = titleOf(i + 11);
            f.spaceId = spaceOf(i + 5);
            f.area = i % 2 ? QStringLiteral("board") : QStringLiteral("brainstorm");
            out.folders << f;
        }
        return out;
    }();
    return s;
}

const SearchIndex &index()
{
    static const SearchIndex i = SearchIndex::build(sources());
    return i;
}

// A typed query of len characters: a hit starts a real title; a miss matches nothing.
QString queryOf(int len, bool hit)
{
    const QString text = hit ? QStringLiteral("roadmap sprint") : QStringLiteral("zqxjvkwpyfgh");
    return text.left(len);
}

void report(benchmark::State &state, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(ms.size() * 0.95))];
    state.counters["max_ms"] = ms.back();
}

void BM_Rank(benchmark::State &state)
{
    const SearchIndex &i = index();
    const QString query = queryOf(int(state.range(0)), state.range(1) == 1);
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<SearchItem> results = i.rank(query);
        found = results.size();
        benchmark::DoNotOptimize(results.constData());
    }
    state.counters["results"] = double(found);
}

void BM_PeerRank(benchmark::State &state)
{
    const QList<SearchItem> items = index().items();
    const QString query = queryOf(int(state.range(0)), state.range(1) == 1);
    for (auto _ : state) {
        const QList<SearchItem> results = rankSearchResults(items, query);
        benchmark::DoNotOptimize(results.constData());
    }
}

void BM_KeyToPaint(benchmark::State &state)
{
    app();
    const int len = int(state.range(0));
    const QString query = queryOf(len, state.range(1) == 1);
    QWidget window;
    window.resize(1280, 800);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto *search = new QuickSearchState(new SearchIndexNotifier([] { return sources(); }),
        new RecentsNotifier({[] { return std::nullopt; }, [](const QString &) {}}), &window);
    Notifier<int> requests;
    auto *switcher = new QuickSwitcher(*search, requests, {}, &window);
    switcher->setGeometry(400, 9, 480, 34);
    window.show();
    QCoreApplication::processEvents();
    QLineEdit *edit = switcher->field()->lineEdit();
    QImage image(480, 420, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (auto _ : state) {
        // The text before the last key, outside the clock.
        edit->setText(query.left(len - 1));
        switcher->showSearchResults();
        QCoreApplication::processEvents();
        const QChar last = query.at(len - 1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(last));
        QElapsedTimer t;
        t.start();
        QCoreApplication::sendEvent(edit, &press);
        switcher->panel()->render(&image);
        const double elapsed = t.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    report(state, ms);
}

void BM_IndexBuild(benchmark::State &state)
{
    const SearchSources &s = sources();
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        SearchIndex built = SearchIndex::build(s);
        benchmark::DoNotOptimize(built.size());
        const double elapsed = t.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    report(state, ms);
    // The heap one index holds.
    const size_t before = mallinfo2().uordblks;
    auto held = std::make_unique<SearchIndex>(SearchIndex::build(s));
    const size_t after = mallinfo2().uordblks;
    state.counters["index_bytes"] = double(after - before);
    state.counters["items"] = double(held->size());
}

void BM_SettingsDialogFirstPaint(benchmark::State &state)
{
    app();
    ui::installToolkitTheme(*qApp, ui::defaultAppTheme());
    test::SettingsHarness harness;
    QWidget window;
    window.resize(1280, 800);
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto *dialog = new SettingsDialog(
            model::SettingsSection::appearance, harness.services, [] {}, &window);
        dialog->resize(dialog->sizeHint());
        dialog->render(&image);
        const double elapsed = t.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
        delete dialog;
        QCoreApplication::processEvents();
    }
    report(state, ms);
}

// A profile with one brainstorm of n nodes in a grid.
struct CanvasFixture
{
    QTemporaryDir dir;
    store::Zell engine;
    FakeClock clock;
    std::unique_ptr<model::ProfileStorage> profiles;
    std::unique_ptr<model::Stores> stores;

    explicit CanvasFixture(int n)
    {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        profiles = std::make_unique<model::ProfileStorage>(engine);
        profiles->open(QStringLiteral("1000"));
        stores = std::make_unique<model::Stores>(engine, clock);
        stores->raiseStorageRevision();
        const QString brainstorm
            = stores->brainstorms().createBrainstorm(QStringLiteral("Bench"))->id;
        for (int i = 0; i < n; ++i) {
            model::NewNode v;
            v.mindmapId = brainstorm;
            v.x = (i % 40) * 160.0;
            v.y = (i / 40) * 90.0;
            v.label = QStringLiteral("Node %1").arg(i);
            v.colorIndex = i % 12;
            stores->nodeRepository().insertMindMapNode(
                v, QStringLiteral("n%1").arg(i, 6, 10, QLatin1Char('0')));
        }
        stores->nodes().reloadNodes();
        stores->setSelectedBrainstormId(brainstorm);
    }
    ~CanvasFixture()
    {
        stores.reset();
        profiles->close();
    }
};

void BM_ThemeChange(benchmark::State &state)
{
    app();
    CanvasFixture f(1000);
    const ui::AppTheme themes[] = {ui::defaultAppTheme(),
        ui::AppTheme {ui::presetPalette(QStringLiteral("hell"), false), QColor(0xFF3B82F6)}};
    ui::installToolkitTheme(*qApp, themes[0]);
    brainstorm::BrainstormCanvas canvas(*f.stores);
    canvas.resize(1280, 800);
    canvas.setAttribute(Qt::WA_DontShowOnScreen);
    canvas.show();
    QCoreApplication::processEvents();
    canvas.rebuildNow();
    // Fit to view: every node on screen.
    canvas.setTheme(themes[0]);
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    canvas.render(&image);
    std::vector<double> ms;
    // Where the time goes: the toolkit theme (every widget's palette), the canvas taking the
    // theme, the frame.
    std::vector<double> toolkit, scene, frame;
    int i = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents();
        const ui::AppTheme &theme = themes[++i % 2];
        QElapsedTimer t;
        t.start();
        ui::installToolkitTheme(*qApp, theme);
        const double a = t.nsecsElapsed() / 1e6;
        canvas.setTheme(theme);
        const double b = t.nsecsElapsed() / 1e6;
        canvas.render(&image);
        const double elapsed = t.nsecsElapsed() / 1e6;
        toolkit.push_back(a);
        scene.push_back(b - a);
        frame.push_back(elapsed - b);
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["toolkit_ms"] = median(toolkit);
    state.counters["canvas_theme_ms"] = median(scene);
    state.counters["frame_ms"] = median(frame);
    report(state, ms);
}

void queryArgs(benchmark::internal::Benchmark *b)
{
    for (int hit : {1, 0})
        for (int len : {1, 2, 3, 4, 6, 8, 12})
            b->Args({len, hit});
}

} // namespace

BENCHMARK(BM_Rank)->Name("rank")->Apply(queryArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerRank)->Name("peer_rank")->Apply(queryArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyToPaint)
    ->Name("key_to_paint")
    ->Apply(queryArgs)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexBuild)
    ->Name("index_build")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsDialogFirstPaint)
    ->Name("settings_dialog_first_paint")
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThemeChange)
    ->Name("theme_change_1000_nodes")
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
