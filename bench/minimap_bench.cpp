// The minimap of a 10,000-node brainstorm: one full drawing of its 180 × 120 content.
//
//   minimap_bench [Google Benchmark flags]
//
// minimap/N: MinimapPainter draws N nodes (a 100-column grid of 140 × 60 nodes in the twelve
//   palette colours, a few hundred larger pen strokes in between) and the visible area frame
//   into a 180 × 120 image at device pixel ratio 1 and 2 (a sharp screen); the bounds, mapping
//   and colours are worked out inside the timing.
// peer_minimap/N: the peer, the same rectangles filled by a bare QPainter loop (one colour,
//   no rounding, no anti-aliasing), so the cost of the minimap's look reads as a ratio.
#include "brainstorm/panels/minimap_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace tav;

QGuiApplication &app()
{
    static int argc = 1;
    static char name[] = "minimap_bench";
    static char *argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication *a = new QGuiApplication(argc, argv);
    return *a;
}

QList<model::BrainstormNode> nodesOf(int n)
{
    QList<model::BrainstormNode> nodes;
    nodes.reserve(n);
    const int columns = 100;
    for (int i = 0; i < n; ++i) {
        model::BrainstormNode v;
        v.id = QStringLiteral("n%1").arg(i);
        v.x = (i % columns) * 200.0;
        v.y = (i / columns) * 120.0;
        v.width = 140;
        v.height = 60;
        v.colorIndex = i % 12;
        if (i % 37 == 0) {
            // A pen stroke across a few nodes, in opaque white.
            v.shape = QStringLiteral("pen");
            v.width = 600;
            v.height = 300;
            v.colorIndex = 0xFFFFFFFFLL;
        }
        nodes.append(v);
    }
    return nodes;
}

QImage target(int dpr)
{
    QImage image(180 * dpr, 120 * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    return image;
}

void BM_Minimap(benchmark::State &state)
{
    app();
    brainstorm::MinimapPainter painter;
    painter.nodes = nodesOf(static_cast<int>(state.range(0)));
    painter.viewport = {{-300, -200}, 0.8};
    painter.viewportSize = {1400, 900};
    painter.accent = QColor(0x8B, 0x5C, 0xF6);
    QImage image = target(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        painter.paint(p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_PeerMinimap(benchmark::State &state)
{
    app();
    const auto nodes = nodesOf(static_cast<int>(state.range(0)));
    QImage image = target(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        const double s = 0.0085;
        for (const auto &n : nodes)
            p.fillRect(QRectF(n.x * s, n.y * s + 10, n.width * s, n.height * s), Qt::gray);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

// Arguments: node count, device pixel ratio.
BENCHMARK(BM_Minimap)
    ->Name("minimap")
    ->ArgsProduct({{1000, 10000}, {1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerMinimap)
    ->Name("peer_minimap")
    ->ArgsProduct({{1000, 10000}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
