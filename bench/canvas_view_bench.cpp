// The brainstorm canvas on screen: a brainstorm of 1,000 and 10,000 nodes with connections is
// opened offscreen at 1400 × 900, then panned and zoomed frame by frame.
//
//   canvas_view_bench [Google Benchmark flags]
//
// open/N: from making the canvas screen to its first rendered frame (the scene built, every
//   node an item, the first paint done).
// frame/N/zoom1 and frame/N/fit: one frame each after a pan of 3 px (zoom 1) or a small zoom
//   step about the middle (fit to view, where every node is on screen); median and p95 of 200
//   frames are reported as counters. frame/N/zoom03: pans of 3 px at zoom 0.3, where about 900
//   nodes are on screen, each drawn afresh (no kept picture), its label as bars. frame/N/3:
//   the zoom steps at fit on a screen of pixel ratio 2 (2800 × 1800 device pixels, where a
//   connection's one-unit line is two pixels wide), 40 frames.
// frame_move/N: one frame each of dragging the selection frame around a block of 100 selected
//   nodes (zoom 1, the block in the middle of the box) by a pointer move of 3 px: the move event
//   through the view and the scene to the frame, the nodes shown at their new place, the paint.
// peer_frame/N/*: the peer, the same frame drawn by a bare QPainter loop over the nodes (body,
//   border, label and connection curves, no scene, no items), so the cost of the scene and its
//   items reads as a ratio.
// drag/N/node: one node dragged by its body with real mouse events, 3 px per frame: the move
//   event and everything it queued, the view's repaint included (paints_per_frame counts the
//   view's paints).
// drag/N/selection100: 100 selected nodes (a 10 × 10 block) moved together, 3 px per frame,
//   shown at their new places through replaceNodesInState as a drag of the selection frame does
//   (the start copies moved, the shown list and the nodes' views updated, the paint).
// hover/N/zoom1 and hover/N/fit: the pointer moved without a button, the move event alone (the
//   scene's look-up of the item under the pointer and the hover it hands out).
// cross_far/N: a zoom step across the zoom below which node views are drawn by their groups,
//   one way and back, with the frame, from a canvas that was left idle after it opened as a
//   person looks at it before zooming (its idle work done: see idle()); the first step out is
//   timed with the others.
// band/N/zoom1 and band/N/fit: a Shift rubber band dragged with real mouse events over the
//   visible part of the grid (zoom 1) or over every node (fit to view, all N selected); frames
//   of the band's moves, release_ms: the release with its paint (the newly selected nodes shown
//   with their outlines), and rebuild_ms: from the release to the end of the canvas's rebuild
//   (selection worked out and handed to the node views; the rebuild hands the scene's changes to
//   the view at its end, so the repaint asked for comes within it).
#include "base/clock.h"
#include "base/log.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "brainstorm/logic/geometry/connection_rules.h"
#include "brainstorm/logic/view/viewport.h"
#include "brainstorm/panels/selection_frame.h"
#include "brainstorm/scene/canvas_view.h"
#include "brainstorm/scene/far_layer.h"
#include "brainstorm/scene/node/node_item.h"
#include "model/repositories/list_notifiers.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace tav;

constexpr QSize kBox(1400, 900);

// A profile with one brainstorm of n nodes in a grid, each connected to its left neighbour.
struct Fixture
{
    QTemporaryDir dir;
    store::Zell engine;
    FakeClock clock;
    std::unique_ptr<model::ProfileStorage> profiles;
    std::unique_ptr<model::Stores> stores;
    QString brainstorm;

    explicit Fixture(int n)
    {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        profiles = std::make_unique<model::ProfileStorage>(engine);
        profiles->open(QStringLiteral("1000"));
        stores = std::make_unique<model::Stores>(engine, clock);
        stores->raiseStorageRevision();
        brainstorm = stores->brainstorms().createBrainstorm(QStringLiteral("Bench"))->id;
        const int columns = 100;
        QString previous;
        for (int i = 0; i < n; ++i) {
            model::NewNode v;
            v.mindmapId = brainstorm;
            v.x = (i % columns) * 200.0;
            v.y = (i / columns) * 120.0;
            v.label = QStringLiteral("Node %1 with a label").arg(i);
            v.colorIndex = i % 12;
            if (!previous.isEmpty() && i % columns != 0)
                v.connections = QStringList {previous + QStringLiteral(":left:right")};
            const QString id = QStringLiteral("n%1").arg(i, 6, 10, QLatin1Char('0'));
            stores->nodeRepository().insertMindMapNode(v, id);
            previous = id;
        }
        stores->nodes().reloadNodes();
        stores->setSelectedBrainstormId(brainstorm);
    }
    ~Fixture()
    {
        stores.reset();
        profiles->close();
    }
};

QApplication &app()
{
    static int argc = 1;
    static char name[] = "canvas_view_bench";
    static char *argv[] = {name, nullptr};
    static QApplication *a = new QApplication(argc, argv);
    return *a;
}

std::unique_ptr<brainstorm::BrainstormCanvas> openCanvas(model::Stores &stores)
{
    auto canvas = std::make_unique<brainstorm::BrainstormCanvas>(stores);
    canvas->resize(kBox);
    // Laid out and painted only when rendered: one paint per measured frame.
    canvas->setAttribute(Qt::WA_DontShowOnScreen);
    canvas->show();
    QCoreApplication::processEvents();
    canvas->rebuildNow();
    return canvas;
}

// The pan that shows the middle of the grid of n nodes at zoom 1.
QPointF middleOfGrid(int n)
{
    const double rows = std::ceil(n / 100.0);
    return {700 - 100 * 200 / 2.0, 450 - rows * 120 / 2.0};
}

void report(benchmark::State &state, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(ms.size() * 0.95))];
    state.counters["max_ms"] = ms.back();
}

// The event loop left running with nothing to do for a moment, as after a person opened the canvas
// and looked at it: the canvas's idle work (timers that wait for no frame to come) is done.
void idle()
{
    QEventLoop loop;
    QTimer::singleShot(3 * brainstorm::kFarPrepareIdleMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// One measured step per iteration, after the work the previous step queued (timers, posted
// events) is done outside the clock: `step(i)` alone is timed, for i = 0, 1, …
template <typename Step> void timeSteps(benchmark::State &state, Step &&step)
{
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        step(i++);
        const double elapsed = t.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    report(state, ms);
}

void BM_Open(benchmark::State &state)
{
    app();
    Fixture f(int(state.range(0)));
    QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto canvas = openCanvas(*f.stores);
        canvas->render(&image);
        const double elapsed = t.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
        canvas.reset();
        QCoreApplication::processEvents();
    }
    report(state, ms);
}

enum Mode { zoom1 = 0, fit = 1, zoom03 = 2, fit2x = 3 };

// The frame's image: the box at the pixel ratio of the mode's screen.
QImage frameImage(int mode)
{
    const int dpr = mode == fit2x ? 2 : 1;
    QImage image(kBox * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    return image;
}

void BM_Frame(benchmark::State &state)
{
    app();
    Fixture f(int(state.range(0)));
    auto canvas = openCanvas(*f.stores);
    QImage image = frameImage(int(state.range(1)));
    const bool zoomSteps = state.range(1) == fit || state.range(1) == fit2x;
    if (zoomSteps)
        canvas->viewportControl().fitToView();
    else
        canvas->viewportControl().setViewport(
            brainstorm::zoomedAround({middleOfGrid(int(state.range(0))), 1.0}, {700, 450},
                state.range(1) == zoom03 ? 0.3 : 1.0));
    QCoreApplication::processEvents();
    canvas->render(&image); // warm the label layouts of what is on screen
    timeSteps(state, [&](int i) {
        brainstorm::Viewport v = canvas->viewportControl().viewport();
        if (zoomSteps)
            v = brainstorm::zoomedAround(v, {700, 450}, v.zoom * (i % 2 ? 1.01 : 1 / 1.01));
        else
            v.pan += QPointF(i % 40 < 20 ? -3 : 3, 0);
        canvas->viewportControl().setViewport(v);
        canvas->render(&image);
    });
}

// Dragging the frame of 100 selected nodes (10 × 10 in the middle of the grid).
void BM_FrameMove(benchmark::State &state)
{
    app();
    const int n = int(state.range(0));
    Fixture f(n);
    auto canvas = openCanvas(*f.stores);
    canvas->viewportControl().setViewport({middleOfGrid(n), 1.0});
    const int rows = (n + 99) / 100;
    const int firstRow = rows / 2 - 5, firstColumn = 45;
    QStringList ids;
    for (int r = firstRow; r < firstRow + 10; ++r)
        for (int c = firstColumn; c < firstColumn + 10; ++c)
            ids << QStringLiteral("n%1").arg(r * 100 + c, 6, 10, QLatin1Char('0'));
    canvas->selection().setIds(ids);
    canvas->rebuildNow();
    QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
    canvas->render(&image);
    QWidget *viewport = canvas->canvasView()->viewport();
    auto send = [viewport](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, viewport->mapToGlobal(pos), Qt::LeftButton, buttons, {});
        QCoreApplication::sendEvent(viewport, &e);
    };
    // Inside the frame, on the node in the middle of the block (the block is larger than the box).
    const QPointF start = brainstorm::Viewport {middleOfGrid(n), 1.0}.toScreen(
        QPointF((firstColumn + 5) * 200.0 + 70, (firstRow + 5) * 120.0 + 30));
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    if (!canvas->commands().multiEditStart()) {
        state.SkipWithError("the press did not start a frame drag");
        return;
    }
    timeSteps(state, [&](int i) {
        send(QEvent::MouseMove, start + QPointF((i % 40 < 20 ? i % 20 : 20 - i % 20) * 3.0, i % 7),
            Qt::LeftButton);
        canvas->render(&image);
    });
    send(QEvent::MouseButtonRelease, start, Qt::NoButton);
}

// The peer: the same frame drawn straight with QPainter, no scene and no items.
void BM_PeerFrame(benchmark::State &state)
{
    app();
    Fixture f(int(state.range(0)));
    QList<model::BrainstormNode> nodes = f.stores->nodes().value();
    QHash<QString, qsizetype> byId;
    for (qsizetype i = 0; i < nodes.size(); ++i)
        byId.insert(nodes[i].id, i);
    brainstorm::Viewport v {middleOfGrid(int(state.range(0))), 1.0};
    const bool zoomSteps = state.range(1) == fit || state.range(1) == fit2x;
    if (zoomSteps)
        v = *brainstorm::fitToView(nodes);
    QImage image = frameImage(int(state.range(1)));
    QFont font(QStringLiteral("IBM Plex Mono"));
    font.setPixelSize(12);
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        if (zoomSteps)
            v = brainstorm::zoomedAround(v, {700, 450}, v.zoom * (i % 2 ? 1.01 : 1 / 1.01));
        else
            v.pan += QPointF(i % 40 < 20 ? -3 : 3, 0);
        ++i;
        QElapsedTimer t;
        t.start();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRect(QPoint(0, 0), kBox), QColor(0xFF0A0A0A));
        const QRectF box(QPointF(0, 0), QSizeF(kBox));
        for (const auto &n : nodes)
            for (const QString &text : n.connections) {
                const auto c = brainstorm::parseConnection(text);
                if (!c || !byId.contains(c->targetId))
                    continue;
                const QPointF s = v.toScreen(brainstorm::sideAnchor(n, c->fromSide));
                const QPointF e
                    = v.toScreen(brainstorm::sideAnchor(nodes[byId[c->targetId]], c->toSide));
                if (!QRectF(s, e).normalized().adjusted(-60, -60, 60, 60).intersects(box))
                    continue;
                QPainterPath path(s);
                path.cubicTo(s - QPointF(60, 0), e + QPointF(60, 0), e);
                p.setPen(QPen(QColor(0xFFB3B3B3), 2));
                p.drawPath(path);
            }
        p.setFont(font);
        for (const auto &n : nodes) {
            const QRectF r = v.toScreen(QRectF(n.x, n.y, n.width, n.height));
            if (!r.intersects(box))
                continue;
            p.setPen(QPen(QColor(0xFF8B5CF6), 2 * v.zoom));
            p.setBrush(QColor(0xFF1F1F1F));
            p.drawRoundedRect(r, 12 * v.zoom, 12 * v.zoom);
            if (v.zoom * 12 > 3) {
                p.setPen(QColor(0xFFF2F2F2));
                p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, n.label);
            }
        }
        p.end();
        const double elapsed = t.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    report(state, ms);
}

void mouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
    Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
{
    QMouseEvent e(type, pos, pos, w->mapToGlobal(pos), button, buttons, mods);
    QCoreApplication::sendEvent(w, &e);
}

// Counts the paints of the canvas view.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// One frame of input as the application sees it: the event, then everything it queued (the
// canvas's rebuild, the scene's updates) up to and including the repaint of the view.
template <typename Input> double frame(Input &&input)
{
    QElapsedTimer t;
    t.start();
    input();
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

enum Drag { oneNode = 0, selection100 = 1 };

void BM_Drag(benchmark::State &state)
{
    app();
    const int n = int(state.range(0));
    Fixture f(n);
    auto canvas = openCanvas(*f.stores);
    QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
    canvas->viewportControl().setViewport({middleOfGrid(n), 1.0});
    QCoreApplication::processEvents();
    canvas->render(&image);
    QWidget *vp = canvas->canvasView()->viewport();
    // The node nearest the middle of the box, and the 10 × 10 block around it.
    const QPointF middle = canvas->viewportControl().viewport().toCanvas({700, 450});
    const int col = std::clamp(int(middle.x() / 200), 5, 94);
    const int row = std::clamp(int(middle.y() / 120), 5, int(std::ceil(n / 100.0)) - 6);
    auto idOf = [](int c, int r) {
        return QStringLiteral("n%1").arg(r * 100 + c, 6, 10, QLatin1Char('0'));
    };
    QStringList block;
    for (int r = row - 5; r < row + 5; ++r)
        for (int c = col - 5; c < col + 5; ++c)
            block.append(idOf(c, r));
    const QPointF grab
        = canvas->viewportControl().viewport().toScreen(QPointF(col * 200 + 70, row * 120 + 30));
    QList<model::BrainstormNode> start; // the block's nodes when the drag began
    if (state.range(1) == selection100) {
        canvas->selection().setIds(block);
        QCoreApplication::processEvents();
        canvas->render(&image);
        for (const auto &node : canvas->shownNodes().nodes())
            if (block.contains(node.id))
                start.append(node);
    } else {
        mouse(vp, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    }
    QCoreApplication::processEvents();
    PaintCounter paints;
    vp->installEventFilter(&paints);
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        ++i;
        const double dx = 3.0 * (i % 200 < 100 ? i % 100 : 100 - i % 100);
        double elapsed = 0;
        if (state.range(1) == oneNode) {
            elapsed = frame([&] {
                mouse(vp, QEvent::MouseMove, grab + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton);
            });
        } else {
            elapsed = frame([&] {
                QList<model::BrainstormNode> shown = start;
                for (auto &node : shown)
                    node.x += dx;
                canvas->replaceNodesInState(shown);
            });
        }
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    vp->removeEventFilter(&paints);
    if (state.range(1) == oneNode)
        mouse(vp, QEvent::MouseButtonRelease, grab, Qt::LeftButton, Qt::NoButton);
    report(state, ms);
    state.counters["paints_per_frame"] = double(paints.paints) / double(ms.size());
}

void BM_Band(benchmark::State &state)
{
    app();
    const int n = int(state.range(0));
    Fixture f(n);
    auto canvas = openCanvas(*f.stores);
    QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
    QPointF from(50, 75), to(1350, 850); // from an empty spot at zoom 1
    if (state.range(1) == fit) {
        canvas->viewportControl().fitToView();
        from = {100, 20};
        to = {1000, 600}; // every node
    } else {
        canvas->viewportControl().setViewport({middleOfGrid(n), 1.0});
    }
    QCoreApplication::processEvents();
    canvas->render(&image);
    QWidget *vp = canvas->canvasView()->viewport();
    std::vector<double> moves, releases, rebuilds;
    // The selection's share of the release: from the release to the end of the rebuild.
    QElapsedTimer sinceRelease;
    QObject::connect(canvas.get(), &brainstorm::BrainstormCanvas::rebuilt, canvas.get(), [&] {
        if (sinceRelease.isValid())
            rebuilds.push_back(sinceRelease.nsecsElapsed() / 1e6);
        sinceRelease.invalidate();
    });
    qsizetype selected = 0;
    for (auto _ : state) {
        // The previous band's selection is cleared and repainted before this band begins.
        canvas->selection().setIds({});
        for (int k = 0; k < 3; ++k)
            QCoreApplication::processEvents();
        mouse(
            vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        for (int k = 0; k < 3; ++k)
            QCoreApplication::processEvents();
        double total = 0;
        for (int k = 1; k <= 10; ++k) {
            const double e = frame([&] {
                mouse(vp, QEvent::MouseMove, from + (to - from) * k / 10, Qt::NoButton,
                    Qt::LeftButton, Qt::ShiftModifier);
            });
            moves.push_back(e);
            total += e;
        }
        const double e = frame([&] {
            sinceRelease.start();
            mouse(vp, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton,
                Qt::ShiftModifier);
        });
        releases.push_back(e);
        selected = canvas->selection().ids().size();
        state.SetIterationTime((total + e) / 1e3);
    }
    report(state, moves);
    std::sort(releases.begin(), releases.end());
    state.counters["release_ms"] = releases[releases.size() / 2];
    state.counters["release_max_ms"] = releases.back();
    state.counters["selected"] = double(selected);
    std::sort(rebuilds.begin(), rebuilds.end());
    state.counters["rebuild_ms"] = rebuilds.empty() ? 0.0 : rebuilds[rebuilds.size() / 2];
}

// A pointer moved without a button across the grid: the scene's look-up of the item under it
// and the hover it hands out, the event alone (the repaint a hover asks for is not waited for).
void BM_Hover(benchmark::State &state)
{
    app();
    const int n = int(state.range(0));
    Fixture f(n);
    auto canvas = openCanvas(*f.stores);
    QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
    if (state.range(1) == fit)
        canvas->viewportControl().fitToView();
    else
        canvas->viewportControl().setViewport({middleOfGrid(n), 1.0});
    QCoreApplication::processEvents();
    canvas->render(&image);
    QWidget *vp = canvas->canvasView()->viewport();
    timeSteps(state, [&](int i) {
        mouse(vp, QEvent::MouseMove, QPointF(100 + (i * 37) % 1200, 100 + (i * 23) % 700),
            Qt::NoButton, Qt::NoButton);
    });
}

// A zoom step across the zoom below which node views are drawn by their groups, one way and
// back, from the middle of the grid: the groups taking over or handing back their views'
// drawing, with the frame.
void BM_CrossFar(benchmark::State &state)
{
    app();
    const int n = int(state.range(0));
    Fixture f(n);
    auto canvas = openCanvas(*f.stores);
    QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
    const brainstorm::Viewport nearIn = brainstorm::zoomedAround(
        {middleOfGrid(n), 1.0}, {700, 450}, brainstorm::kFarNodeZoom * 1.05);
    const brainstorm::Viewport farOut
        = brainstorm::zoomedAround(nearIn, {700, 450}, brainstorm::kFarNodeZoom / 1.05);
    canvas->viewportControl().setViewport(nearIn);
    QCoreApplication::processEvents();
    canvas->render(&image);
    idle();
    timeSteps(state, [&](int i) {
        canvas->viewportControl().setViewport(i % 2 ? nearIn : farOut);
        canvas->render(&image);
    });
}

} // namespace

BENCHMARK(BM_Open)->Name("open")->Arg(1000)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Frame)
    ->Name("frame")
    ->ArgsProduct({{1000, 10000}, {zoom1, fit, zoom03}})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// (Fewer frames at pixel ratio 2, where the peer's frame at fit takes about a second.)
BENCHMARK(BM_Frame)
    ->Name("frame")
    ->ArgsProduct({{1000, 10000}, {fit2x}})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameMove)
    ->Name("frame_move")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerFrame)
    ->Name("peer_frame")
    ->ArgsProduct({{1000, 10000}, {zoom1, fit}})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerFrame)
    ->Name("peer_frame")
    ->ArgsProduct({{1000, 10000}, {fit2x}})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Drag)
    ->Name("drag")
    ->ArgsProduct({{10000}, {oneNode, selection100}})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hover)
    ->Name("hover")
    ->ArgsProduct({{10000}, {zoom1, fit}})
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossFar)
    ->Name("cross_far")
    ->Arg(10000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Band)
    ->Name("band")
    ->ArgsProduct({{10000}, {zoom1, fit}})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
