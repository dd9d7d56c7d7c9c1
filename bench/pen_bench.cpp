// The pen layer from pointer input to the stored node: a stroke of 2,000 points drawn round a
// rectangle, handed to the recogniser after its rest, morphed (samples and alignment made) and
// stored as one pen node. The target is one frame (16 ms) for the whole of it.
//
//   pen_bench [Google Benchmark flags]
//
// stroke_to_node/2000: press, 1,999 moves (smoothing, the idle rule), the recognition with the
//   morph set-up, and the commit (encoding, the node written and the node list reloaded).
// capture/2000, recognise_and_morph/2000, commit/2000: the three parts by themselves.
// peer_copy/2000: the peer, copying the 2,000 raw points once per event as the simplest
//   capture that shows the stroke, so the pen layer's share reads as a ratio.
#include "base/clock.h"
#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/pen/pen_layer.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using namespace tav;
using namespace tav::brainstorm;

// Time moved by hand: the idle timer fires when told, the animation is only started.
class ManualTime final : public PenTime
{
public:
    qint64 nowMicros() const override { return now; }
    void startIdleTimer(int) override { pending = true; }
    void cancelIdleTimer() override { pending = false; }
    bool idleTimerPending() const override { return pending; }
    void startAnimation(int) override { }
    void stopAnimation() override { }
    void post(std::function<void()>) override { }
    void fireIdle()
    {
        pending = false;
        m_callbacks.idleFired();
    }

    qint64 now = 1'000'000;
    bool pending = false;
};

// The canvas as far as the pen layer reads it: no nodes shown, nothing selected, pen mode on.
class BenchHost final : public PenLayerHost
{
public:
    Viewport penViewport() const override { return {}; }
    const QList<model::BrainstormNode> &penCanvasNodes() const override { return m_nodes; }
    QStringList penSelectedIds() const override { return {}; }
    bool penModeOn() const override { return true; }
    bool penEraserOn() const override { return false; }
    qint64 penColorValue() const override { return 0xFFFFFFFF; }
    double penStrokeWidth() const override { return 3; }
    bool penShiftHeld() const override { return false; }
    bool multiEditUnderWay() const override { return false; }
    // The canvas keeps what it is given (a shared copy) and schedules a repaint.
    void showLiveStroke(const std::optional<QList<QPointF>> &p) override { live = p; }
    void showShapeMorph(const std::optional<ShapeMorph> &m) override { morph = m; }
    void showPenCursor(std::optional<QPointF>) override { }
    void penHandlesChanged() override { }

    std::optional<QList<QPointF>> live;
    std::optional<ShapeMorph> morph;

private:
    QList<model::BrainstormNode> m_nodes;
};

struct Fixture
{
    QTemporaryDir dir;
    store::Zell engine;
    FakeClock clock;
    std::unique_ptr<model::ProfileStorage> profiles;
    std::unique_ptr<model::Stores> stores;
    std::unique_ptr<CanvasUndoHistory> undo;
    BenchHost host;
    ManualTime *time = nullptr;
    std::unique_ptr<PenLayer> pen;

    Fixture()
    {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        profiles = std::make_unique<model::ProfileStorage>(engine);
        profiles->open(QStringLiteral("1000"));
        stores = std::make_unique<model::Stores>(engine, clock);
        stores->raiseStorageRevision();
        const QString b = stores->brainstorms().createBrainstorm(QStringLiteral("Bench"))->id;
        stores->setSelectedBrainstormId(b);
        // A brainstorm of some size, so the reload after the commit is not of an empty list.
        for (int i = 0; i < 200; ++i) {
            model::NewNode v;
            v.mindmapId = b;
            v.x = (i % 20) * 200.0;
            v.y = (i / 20) * 120.0;
            v.label = QStringLiteral("Node %1").arg(i);
            stores->nodeRepository().insertMindMapNode(v, QStringLiteral("n%1").arg(i));
        }
        stores->nodes().reloadNodes();
        undo = std::make_unique<CanvasUndoHistory>(*stores);
        auto t = std::make_unique<ManualTime>();
        time = t.get();
        pen = std::make_unique<PenLayer>(host, *stores, *undo, std::move(t));
    }
    ~Fixture()
    {
        pen.reset();
        undo.reset();
        stores.reset();
        profiles->close();
    }

    // Removes the pen nodes made so far (outside the measured time).
    void dropPenNodes()
    {
        for (const auto &n : stores->nodes().value())
            if (n.shape == QLatin1String("pen"))
                stores->nodeRepository().deleteNodeTree(n.id);
        stores->nodes().reloadNodes();
    }
};

// 2,000 screen points round a 600 × 400 rectangle, slightly unsteady, an event every 4 ms.
QList<QPointF> rectangleStroke(int n)
{
    const QPointF corners[] = {{100, 100}, {700, 100}, {700, 500}, {100, 500}, {100, 100}};
    QList<QPointF> out;
    const int perSide = n / 4;
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < perSide; ++i)
            out.append(corners[s] + (corners[s + 1] - corners[s]) * (double(i) / perSide)
                + QPointF(((i * 7) % 5 - 2) * 0.3, ((i * 3) % 5 - 2) * 0.3));
    while (out.size() < n)
        out.append(corners[4]);
    return out;
}

void capture(Fixture &f, const QList<QPointF> &points)
{
    f.pen->startPenStroke(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        f.time->now += 4'000;
        f.pen->appendPenPoint(points[i]);
    }
}

void recognise(Fixture &f)
{
    f.time->now += 400'000; // the rest
    f.time->fireIdle();
}

void BM_StrokeToNode(benchmark::State &state)
{
    Fixture f;
    const QList<QPointF> points = rectangleStroke(int(state.range(0)));
    for (auto _ : state) {
        capture(f, points);
        recognise(f);
        f.pen->commitPenStroke();
        state.PauseTiming();
        if (f.stores->nodes().value().size() != 201)
            state.SkipWithError("no node stored");
        f.dropPenNodes();
        state.ResumeTiming();
    }
}

void BM_Capture(benchmark::State &state)
{
    Fixture f;
    const QList<QPointF> points = rectangleStroke(int(state.range(0)));
    for (auto _ : state) {
        capture(f, points);
        state.PauseTiming();
        f.pen->cancelStroke();
        state.ResumeTiming();
    }
}

void BM_RecogniseAndMorph(benchmark::State &state)
{
    Fixture f;
    const QList<QPointF> points = rectangleStroke(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        capture(f, points);
        state.ResumeTiming();
        recognise(f);
        state.PauseTiming();
        if (!f.pen->shapeMorph() || f.pen->shapeMorph()->shape.kind != StiftForm::rechteck)
            state.SkipWithError("not recognised as a rectangle");
        f.pen->cancelStroke();
        state.ResumeTiming();
    }
}

void BM_Commit(benchmark::State &state)
{
    Fixture f;
    const QList<QPointF> points = rectangleStroke(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        capture(f, points); // not recognised: the whole stroke is encoded and stored
        state.ResumeTiming();
        f.pen->commitPenStroke();
        state.PauseTiming();
        f.dropPenNodes();
        state.ResumeTiming();
    }
}

void BM_PeerCopy(benchmark::State &state)
{
    const QList<QPointF> points = rectangleStroke(int(state.range(0)));
    for (auto _ : state) {
        QList<QPointF> stroke;
        std::optional<QList<QPointF>> shown;
        for (const QPointF &p : points) {
            stroke.append(p);
            shown = QList<QPointF>(stroke.begin(), stroke.end());
        }
        benchmark::DoNotOptimize(shown);
    }
}

} // namespace

BENCHMARK(BM_StrokeToNode)->Name("stroke_to_node")->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Capture)->Name("capture")->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecogniseAndMorph)
    ->Name("recognise_and_morph")
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Commit)->Name("commit")->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerCopy)->Name("peer_copy")->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
