// The canvas's layout and pen logic at the sizes a large brainstorm reaches: the targets of a
// tidy, a whole spread (up to 40 steps) and one spread step against the plain pairwise step it
// replaces, and the shape recogniser on a long stroke.

#include "brainstorm/logic/layout/spread_layout.h"
#include "brainstorm/logic/layout/tidy_layout.h"
#include "brainstorm/logic/pen/shape_recognizer.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <cmath>
#include <numbers>

namespace {

using tav::brainstorm::BrainstormNode;

// A mind map of n nodes: trees of up to four children per node under a few roots, laid out
// loosely so that many nodes overlap, and one node in ten without links.
QList<BrainstormNode> mindMap(int n)
{
    QRandomGenerator random(42);
    QList<BrainstormNode> nodes;
    nodes.reserve(n);
    const double spread = std::sqrt(double(n)) * 120;
    for (int i = 0; i < n; ++i) {
        BrainstormNode node;
        node.id = QStringLiteral("n%1").arg(i);
        node.mindmapId = QStringLiteral("b");
        node.x = random.bounded(spread);
        node.y = random.bounded(spread);
        node.width = 100 + random.bounded(80);
        node.height = 40 + random.bounded(40);
        nodes.append(node);
    }
    for (int i = 1; i < n; ++i) {
        if (i % 10 == 0 || i % 97 == 1)
            continue; // free nodes and new roots
        const int parent = (i - 1) / 4;
        if (i % 2)
            nodes[parent].connections.append(nodes[i].id + QStringLiteral(":right:left"));
        else
            nodes[i].parentId = nodes[parent].id;
    }
    return nodes;
}

QSet<QString> everyId(const QList<BrainstormNode> &nodes)
{
    QSet<QString> ids;
    for (const BrainstormNode &node : nodes)
        ids.insert(node.id);
    return ids;
}

void BM_TidyTargets(benchmark::State &state)
{
    const QList<BrainstormNode> nodes = mindMap(int(state.range(0)));
    const QSet<QString> selection = everyId(nodes);
    for (auto _ : state) {
        auto plan = tav::brainstorm::planTidy(nodes, selection);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_TidyTargets)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TidyBranchOfOneNode(benchmark::State &state)
{
    const QList<BrainstormNode> nodes = mindMap(int(state.range(0)));
    for (auto _ : state) {
        auto plan = tav::brainstorm::planTidy(nodes, {QStringLiteral("n0")});
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_TidyBranchOfOneNode)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SpreadWholeRun(benchmark::State &state)
{
    const QList<BrainstormNode> nodes = mindMap(int(state.range(0)));
    int steps = 0;
    for (auto _ : state) {
        tav::brainstorm::SpreadLayout spread(nodes);
        steps = 0;
        while (!spread.finished()) {
            spread.step();
            ++steps;
        }
        benchmark::DoNotOptimize(spread.positions());
    }
    state.counters["steps"] = steps;
}
BENCHMARK(BM_SpreadWholeRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SpreadOneStep(benchmark::State &state)
{
    const QList<BrainstormNode> nodes = mindMap(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        tav::brainstorm::SpreadLayout spread(nodes);
        state.ResumeTiming();
        benchmark::DoNotOptimize(spread.step());
    }
}
BENCHMARK(BM_SpreadOneStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer: the overlap half of a step as the plain comparison of every pair.
void BM_PairwiseOverlapStep(benchmark::State &state)
{
    const QList<BrainstormNode> nodes = mindMap(int(state.range(0)));
    QList<QPointF> delta(nodes.size());
    for (auto _ : state) {
        delta.fill(QPointF());
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            for (qsizetype j = i + 1; j < nodes.size(); ++j) {
                const BrainstormNode &a = nodes[i];
                const BrainstormNode &b = nodes[j];
                const double dx = (a.x + a.width / 2) - (b.x + b.width / 2);
                const double dy = (a.y + a.height / 2) - (b.y + b.height / 2);
                const double ox = (a.width + b.width) / 2 + 24 - std::abs(dx);
                const double oy = (a.height + b.height) / 2 + 24 - std::abs(dy);
                if (!(ox > 0 && oy > 0))
                    continue;
                if (ox >= oy) {
                    const double e = (dy >= 0 ? 1 : -1) * oy * 0.09;
                    delta[i].ry() += e;
                    delta[j].ry() -= e;
                } else {
                    const double d = (dx >= 0 ? 1 : -1) * ox * 0.09;
                    delta[i].rx() += d;
                    delta[j].rx() -= d;
                }
            }
        }
        benchmark::DoNotOptimize(delta);
    }
}
BENCHMARK(BM_PairwiseOverlapStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A hand-drawn loop of 2,000 points: a wobbly circle drawn one and a quarter times round, and a
// wobbly open curve.
QList<QPointF> stroke(bool closed)
{
    QRandomGenerator random(7);
    QList<QPointF> points;
    for (int i = 0; i < 2000; ++i) {
        const double t = double(i) / 1999;
        const QPointF jitter(random.bounded(2.0) - 1, random.bounded(2.0) - 1);
        if (closed) {
            const double a = 2.5 * std::numbers::pi * t;
            points.append(QPointF(300 * std::cos(a), 300 * std::sin(a)) + jitter);
        } else {
            points.append(QPointF(800 * t, 150 * std::sin(6 * t)) + jitter);
        }
    }
    return points;
}

void BM_RecognizeStroke(benchmark::State &state)
{
    const QList<QPointF> points = stroke(state.range(0) == 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(tav::brainstorm::recognizeShape(points, 8));
    state.SetLabel(tav::brainstorm::recognizeShape(points, 8).toString().toStdString());
}
BENCHMARK(BM_RecognizeStroke)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
