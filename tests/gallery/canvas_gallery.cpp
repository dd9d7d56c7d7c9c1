// The canvas screen rendered offscreen in the Dark and Light presets to PNG files under
// <build>/gallery/canvas/: the space without a brainstorm (at rest, hovered, short), an empty
// brainstorm with its hint, a mind map of every shape with coloured connections, a selected
// node with handles and anchors, a rotated node, a node in editing, the dot grid at several zooms,
// a marquee and a pen stroke of each kind, the pen layer at work: shapes drawn by hand and
// recognised, a held shape, a live stroke, curve handles and the eraser cursor, the panels over the
// canvas: toolbar, pen toolbar, node and connection inspectors and the minimap, connection drags
// and the file drop overlay.
#include "../brainstorm/fake_pen_time.h"
#include "base/clock.h"
#include "base/log.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "brainstorm/logic/editing/canvas_editing.h"
#include "brainstorm/logic/pen/stroke_geometry.h"
#include "brainstorm/panels/empty_canvas_hint.h"
#include "brainstorm/panels/minimap_view.h"
#include "brainstorm/panels/node_panel.h"
#include "brainstorm/panels/node_style_toolbar.h"
#include "brainstorm/panels/zoom_badge.h"
#include "brainstorm/pen/pen_layer.h"
#include "brainstorm/scene/canvas_scene.h"
#include "brainstorm/scene/canvas_view.h"
#include "brainstorm/scene/node/node_item.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"
#include "test_paths.h"
#include "ui/theme/theme_palette.h"
#include "ui/theme/view_context.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QGraphicsSceneHoverEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>

namespace tav::brainstorm {
namespace {

QApplication &galleryApp()
{
    static int argc = 1;
    static char name[] = "canvas_gallery";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        auto *a = QApplication::instance() ? static_cast<QApplication *>(QApplication::instance())
                                           : new QApplication(argc, argv);
        const QDir fonts(tav::testing::buildAssetDir() + QStringLiteral("/fonts"));
        for (const QString &f : fonts.entryList(QDir::Files))
            QFontDatabase::addApplicationFont(fonts.filePath(f));
        return a;
    }();
    return *app;
}

ui::AppTheme themeOf(const QString &id)
{
    ui::AppTheme t = ui::defaultAppTheme();
    t.palette = ui::presetPalette(id, id == QLatin1String("dunkel"));
    return t;
}

class CanvasGallery : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        galleryApp();
        ASSERT_TRUE(m_tmp.isValid());
        ::setenv("TAVRINO_DATA_DIR", m_tmp.path().toUtf8().constData(), 1);
        m_profiles = std::make_unique<model::ProfileStorage>(m_engine);
        m_profiles->open(QStringLiteral("1000"));
        m_stores = std::make_unique<model::Stores>(m_engine, m_clock);
        m_stores->setIdGenerator([this] { return QStringLiteral("n%1").arg(++m_nextId); });
        m_stores->raiseStorageRevision();
        QDir().mkpath(outDir());
    }
    void TearDown() override
    {
        m_canvas.reset();
        m_stores.reset();
        m_profiles->close();
        ::unsetenv("TAVRINO_DATA_DIR");
    }

    QString outDir() const { return tav::testing::galleryDir() + QStringLiteral("/canvas"); }
    model::Stores &stores() { return *m_stores; }

    model::BrainstormNode node(const QString &b, double x, double y, const QString &label,
        std::function<void(model::NodeChanges &)> style = {})
    {
        model::NewNode v;
        v.mindmapId = b;
        v.x = x;
        v.y = y;
        v.label = label;
        auto n = *stores().nodes().createMindMapNode(v);
        if (style) {
            model::NodeChanges c;
            style(c);
            n = n.copyNode(c);
            stores().nodes().updateMindMapNode(n);
        }
        return n;
    }

    BrainstormCanvas &open(QSize size = {900, 560})
    {
        m_canvas = std::make_unique<BrainstormCanvas>(stores());
        m_canvas->setTheme(themeOf(GetParam()));
        m_canvas->resize(size);
        m_canvas->show();
        settle();
        return *m_canvas;
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        m_canvas->rebuildNow();
        QCoreApplication::processEvents();
    }
    // Running animations (the style bar growing, a badge lighting up) jump to their end.
    static void finishAnimations(QObject *root)
    {
        for (QAbstractAnimation *a : root->findChildren<QAbstractAnimation *>())
            if (a->state() == QAbstractAnimation::Running && a->totalDuration() > 0)
                a->setCurrentTime(a->totalDuration());
    }
    void shoot(const QString &name)
    {
        settle();
        // A still picture shows the node views as their short animations end.
        for (QGraphicsItem *item : m_canvas->canvasScene()->items())
            if (auto *node = dynamic_cast<NodeItem *>(item))
                node->finishAnimations();
        finishAnimations(m_canvas.get());
        QCoreApplication::processEvents();
        QImage image(m_canvas->size(), QImage::Format_ARGB32_Premultiplied);
        m_canvas->render(&image);
        const QString path = outDir() + QStringLiteral("/%1-%2.png").arg(name, GetParam());
        ASSERT_TRUE(image.save(path)) << path.toStdString();
    }

    QTemporaryDir m_tmp;
    store::Zell m_engine;
    FakeClock m_clock;
    std::unique_ptr<model::ProfileStorage> m_profiles;
    std::unique_ptr<model::Stores> m_stores;
    std::unique_ptr<BrainstormCanvas> m_canvas;
    int m_nextId = 0;
};

TEST_P(CanvasGallery, EmptyStates)
{
    open();
    shoot(QStringLiteral("no-brainstorm"));
    // The pointer over the hint brightens its picture and text.
    auto *hint = m_canvas->findChild<EmptyCanvasHint *>();
    ASSERT_TRUE(hint);
    QEnterEvent enter(QPointF(450, 280), QPointF(450, 280), QPointF(450, 280));
    QApplication::sendEvent(hint, &enter);
    shoot(QStringLiteral("no-brainstorm-hovered"));
    // 400 px tall or less: only the text.
    m_canvas.reset();
    open({900, 400});
    shoot(QStringLiteral("no-brainstorm-short"));
    stores().brainstorms().createBrainstorm(QStringLiteral("Ideas"));
    m_canvas.reset();
    open();
    shoot(QStringLiteral("empty-brainstorm"));
}

TEST_P(CanvasGallery, MindMapOfEveryShape)
{
    const QString b = stores().brainstorms().createBrainstorm(QStringLiteral("Map"))->id;
    const auto centre = node(b, 380, 240, QStringLiteral("Launch plan"), [](auto &c) {
        c.fillColorIndex = 0;
        c.colorIndex = 0;
        c.shape = QStringLiteral("pill");
        c.fontSize = 15;
    });
    const QStringList shapes {"rounded", "rectangle", "circle", "pill", "hexagon", "diamond"};
    const QList<QPointF> spots {{60, 60}, {380, 40}, {680, 60}, {700, 240}, {680, 430}, {380, 440},
        {60, 430}, {40, 240}, {200, 150}, {560, 150}, {200, 340}};
    const QStringList labels {"Research", "Design", "Build", "Test the beta", "Ship",
        "Tell everyone", "Budget", "Risks and open questions", "https://example.com docs", "Team",
        "Notes"};
    for (int i = 0; i < spots.size(); ++i) {
        const QString shape = shapes[i % shapes.size()];
        auto n = node(b, spots[i].x(), spots[i].y(), labels[i], [&](auto &c) {
            c.shape = shape;
            c.colorIndex = i % 3 == 0 ? -1 : i;
            if (i % 4 == 1)
                c.fillColorIndex = i + 1;
            if (i == 10)
                c.description = QStringLiteral("a description under the label");
        });
        static const char *sides[][2]
            = {{"left", "right"}, {"top", "bottom"}, {"right", "left"}, {"bottom", "top"}};
        const auto *s = sides[i % 4];
        model::NodeChanges link;
        link.connections = QStringList {
            n.id + ":" + s[0] + ":" + s[1] + (i % 2 ? QStringLiteral(":%1").arg(i) : QString())};
        auto stored = std::find_if(stores().nodes().value().begin(), stores().nodes().value().end(),
            [&](const auto &x) { return x.id == centre.id; });
        auto c = stored->copyNode(link);
        c.connections = stored->connections + link.connections.value();
        stores().nodes().updateMindMapNode(c);
    }
    auto &canvas = open({900, 560});
    // A selected connection and a plain link.
    const auto nodes = canvas.shownNodes().nodes();
    canvas.selection().setConnection(ConnectionRef {
        centre.id, model::ConnectionSide::left, nodes[1].id, model::ConnectionSide::right});
    shoot(QStringLiteral("mind-map"));
}

TEST_P(CanvasGallery, SelectedRotatedAndEditingNodes)
{
    const QString b = stores().brainstorms().createBrainstorm(QStringLiteral("Nodes"))->id;
    const auto a
        = node(b, 80, 120, QStringLiteral("Selected node"), [](auto &c) { c.colorIndex = 1; });
    const auto r = node(b, 380, 120, QStringLiteral("Turned a little"), [](auto &c) {
        c.rotation = std::numbers::pi / 9;
        c.fillColorIndex = 2;
    });
    const auto e = node(b, 640, 120, QStringLiteral("Editing"), [](auto &c) { c.colorIndex = 3; });
    auto &canvas = open({900, 360});
    canvas.selection().setIds({a.id});
    settle();
    // The pointer near the right side of the selected node shows that anchor.
    NodeItem *item = canvas.nodeItem(a.id);
    for (auto type : {QEvent::GraphicsSceneHoverEnter, QEvent::GraphicsSceneHoverMove}) {
        QGraphicsSceneHoverEvent hover(type);
        hover.setPos(anchorPoints(140, 60)[1] + QPointF(-14, -30));
        hover.setScenePos(item->mapToScene(hover.pos()));
        canvas.canvasScene()->sendEvent(item, &hover);
    }
    canvas.nodeItem(e.id)->startLabelEdit();
    shoot(QStringLiteral("nodes"));
    (void)r;
}

TEST_P(CanvasGallery, DotGridAtSeveralZooms)
{
    stores().brainstorms().createBrainstorm(QStringLiteral("Grid"));
    auto &canvas = open({360, 240});
    for (double zoom : {0.4, 1.0, 2.0, 4.0}) {
        canvas.viewportControl().setViewport({{-7, 13}, zoom});
        shoot(QStringLiteral("grid-%1").arg(zoom));
    }
}

TEST_P(CanvasGallery, FarOutNodesAndSelection)
{
    // Far out every node is a box in its colour; a block of them is selected among several,
    // one is turned.
    const QString b = stores().brainstorms().createBrainstorm(QStringLiteral("Far"))->id;
    QStringList selected;
    for (int i = 0; i < 24 * 14; ++i) {
        const int col = i % 24, row = i / 24;
        const auto n
            = node(b, col * 200.0, row * 120.0, QStringLiteral("Node %1").arg(i), [&](auto &c) {
                  c.colorIndex = i % 7 == 0 ? -1 : i % 12;
                  if (i == 100)
                      c.rotation = std::numbers::pi / 7;
              });
        if (col >= 4 && col < 12 && row >= 3 && row < 9)
            selected.append(n.id);
    }
    auto &canvas = open({900, 560});
    canvas.selection().setIds(selected);
    for (const Viewport vp : {Viewport {{200, 160}, 0.1}, Viewport {{40, 90}, 0.2}}) {
        canvas.viewportControl().setViewport(vp);
        settle();
        shoot(QStringLiteral("far-out-%1").arg(vp.zoom));
    }
}

TEST_P(CanvasGallery, MarqueeAndPenStrokes)
{
    const QString b = stores().brainstorms().createBrainstorm(QStringLiteral("Ink"))->id;
    struct Stroke
    {
        const char *kind;
        const char *points;
        double x, y, w, h;
    } strokes[] = {
        {"linie", "0,0 1,1", 40, 40, 120, 60},
        {"ellipse", "0,0 1,1", 200, 40, 120, 80},
        {"rechteck", "0,0 1,1", 360, 40, 120, 80},
        {"dreieck", "0.5,0 1,1 0,1", 520, 40, 120, 90},
        {"vieleck", "0.5,0 1,0.4 0.8,1 0.2,1 0,0.4", 680, 40, 110, 100},
        {"bogen", "0,1 0.5,0 1,1", 40, 200, 140, 70},
        {"kurve", "0,0.5 0.2,0 0.4,1 0.6,0 0.8,1 1,0.5", 220, 200, 200, 80},
    };
    int i = 0;
    for (const auto &s : strokes) {
        model::NewNode v;
        v.mindmapId = b;
        v.shape = QStringLiteral("pen");
        v.size = QString::fromLatin1(s.kind);
        v.penPoints = QString::fromLatin1(s.points);
        v.x = s.x;
        v.y = s.y;
        v.width = s.w;
        v.height = s.h;
        v.colorIndex = i++;
        v.strokeWidth = 3;
        stores().nodes().createMindMapNode(v);
    }
    node(b, 520, 220, QStringLiteral("Inside the band"));
    auto &canvas = open({900, 360});
    // The free curve selected shows its handles; the rubber band over the right part.
    QString curveId;
    for (const auto &n : canvas.shownNodes().nodes())
        if (n.size == QLatin1String("kurve"))
            curveId = n.id;
    canvas.selection().setIds({curveId});
    canvas.pointerInput().machine().setMarquee(QPointF(480, 180), QPointF(760, 330));
    canvas.pen().setLiveStroke(QList<QPointF> {{800, 200}, {820, 260}, {840, 230}, {870, 300}});
    canvas.pen().setStyle(5, 4);
    shoot(QStringLiteral("ink-and-marquee"));
}

// Strokes drawn by hand through the pen layer (with a hand-driven clock): each rests until its
// shape is recognised and held, then is released and stored.
TEST_P(CanvasGallery, PenLayerAtWork)
{
    stores().brainstorms().createBrainstorm(QStringLiteral("Pen"));
    auto &canvas = open({900, 420});
    auto time = std::make_unique<testing::FakePenTime>();
    testing::FakePenTime *clock = time.get();
    PenLayer &pen = canvas.pen().layer();
    pen.setTime(std::move(time));
    canvas.pen().setMode(true);
    canvas.pen().setStyle(1, 3);
    const auto stroke = [&](const QList<QPointF> &points, bool release) {
        pen.startPenStroke(points.first());
        for (qsizetype i = 1; i < points.size(); ++i) {
            clock->advanceMs(8);
            pen.appendPenPoint(points[i]);
        }
        clock->advanceMs(PenLayer::kIdleMs + PenLayer::kMorphMs + 100);
        if (release)
            pen.commitPenStroke();
    };
    const auto ring = [](QPointF c, double rx, double ry, int n) {
        QList<QPointF> out;
        for (int i = 0; i <= n; ++i) {
            const double a = -std::numbers::pi / 2 + 2 * std::numbers::pi * i / n;
            out.append(
                c + QPointF(rx * std::cos(a) * (1 + 0.04 * std::sin(5.0 * a)), ry * std::sin(a)));
        }
        return out;
    };
    // Slowing into each corner and lingering there a little, as a hand does.
    const auto path = [](const QList<QPointF> &corners, int perSide) {
        QList<QPointF> out;
        for (qsizetype s = 0; s + 1 < corners.size(); ++s) {
            for (int i = 0; s > 0 && i < 12; ++i)
                out.append(corners[s] + QPointF(i % 2, 0));
            for (int i = 0; i < perSide; ++i) {
                const double t = double(i) / perSide;
                out.append(corners[s] + (corners[s + 1] - corners[s]) * (t * t * (3 - 2 * t))
                    + QPointF(0, (i % 3) - 1.0));
            }
        }
        out.append(corners.last());
        return out;
    };
    // A line, a circle, a rectangle, a triangle, a pentagon and an arc, all wobbly by hand.
    stroke(path({{40, 60}, {180, 150}}, 30), true);
    stroke(ring({290, 105}, 60, 55, 60), true);
    stroke(path({{390, 50}, {560, 50}, {560, 160}, {390, 160}, {390, 50}}, 20), true);
    stroke(path({{670, 45}, {750, 165}, {590, 165}, {670, 45}}, 20), true);
    stroke(path({{820, 40}, {870, 80}, {850, 150}, {790, 150}, {770, 80}, {820, 40}}, 14), true);
    QList<QPointF> arc;
    for (int i = 0; i <= 40; ++i) {
        const double a = std::numbers::pi * (1 + i / 40.0);
        arc.append(QPointF(120, 330) + QPointF(80 * std::cos(a), 80 * std::sin(a)));
    }
    stroke(arc, true);
    // A free curve, selected: its handles.
    QList<QPointF> wave;
    for (int i = 0; i <= 80; ++i)
        wave.append(QPointF(250 + i * 3.5, 320 + 40 * std::sin(i / 8.0)));
    pen.startPenStroke(wave.first());
    for (qsizetype i = 1; i < wave.size(); ++i)
        pen.appendPenPoint(wave[i]);
    pen.commitPenStroke();
    settle();
    QStringList kinds;
    QString curveId;
    for (const auto &n : canvas.shownNodes().nodes()) {
        kinds << n.size;
        if (n.size == QLatin1String("kurve"))
            curveId = n.id;
    }
    kinds.sort();
    EXPECT_EQ(kinds,
        (QStringList {"bogen", "dreieck", "ellipse", "kurve", "linie", "rechteck", "vieleck"}));
    canvas.selection().setIds({curveId});
    // A held rectangle under the pen, in the pen colour, and the pen cursor on it.
    canvas.pen().setStyle(3, 4);
    stroke(path({{600, 250}, {700, 250}, {700, 380}, {600, 380}, {600, 250}}, 16), false);
    EXPECT_TRUE(pen.shapeHeld());
    pen.updatePenCursor(QPointF(600, 250));
    shoot(QStringLiteral("pen-shapes"));
    pen.commitPenStroke();

    // A live stroke in progress and, apart, the eraser's cursor.
    canvas.selection().setIds({});
    pen.startPenStroke({760, 250});
    for (int i = 1; i <= 30; ++i)
        pen.appendPenPoint(QPointF(760 + i * 3, 250 + 50 * std::sin(i / 5.0) + i * 2));
    pen.updatePenCursor(QPointF(850, 315));
    shoot(QStringLiteral("pen-live-stroke"));
    pen.commitPenStroke();
    canvas.pen().setEraser(true);
    pen.updatePenCursor(QPointF(180, 150));
    shoot(QStringLiteral("pen-eraser"));
}

TEST_P(CanvasGallery, PastedCopiesAndTheCanvasMessage)
{
    const QString b = stores().brainstorms().createBrainstorm(QStringLiteral("Paste"))->id;
    const auto one = node(b, 60, 60, QStringLiteral("Copied"), [](auto &c) { c.colorIndex = 2; });
    const auto two = node(b, 280, 60, QStringLiteral("And linked"), [&](auto &c) {
        c.fillColorIndex = 4;
        c.colorIndex = -1;
    });
    model::NodeChanges link;
    link.connections = QStringList {two.id + ":right:left"};
    stores().nodes().updateMindMapNode(one.copyNode(link));
    auto &canvas = open({900, 360});
    // Copy both and paste them lower right: the copies are selected and keep their link.
    canvas.selection().setIds({one.id, two.id});
    settle();
    canvas.commands().copyNodes();
    canvas.commands().pasteNodes(canvas.commands().editing().clipboardNodes(), QPointF(380, 180));
    canvas.showCanvasMessage(
        QStringLiteral("Tidy up: select nodes first – one node tidies up its whole branch"));
    shoot(QStringLiteral("paste-and-message"));
}

// A pen stroke of the kind over the box, in palette colour `colour`.
model::BrainstormNode addStroke(model::Stores &stores, const QString &b, const char *kind,
    const char *points, QRectF box, qint64 colour)
{
    model::NewNode v;
    v.mindmapId = b;
    v.shape = QStringLiteral("pen");
    v.size = QString::fromLatin1(kind);
    v.penPoints = QString::fromLatin1(points);
    v.x = box.x();
    v.y = box.y();
    v.width = box.width();
    v.height = box.height();
    v.colorIndex = colour;
    v.strokeWidth = 3;
    return *stores.nodes().createMindMapNode(v);
}

TEST_P(CanvasGallery, SelectionFrameAndStyleToolbar)
{
    const QString b = stores().brainstorms().createBrainstorm(QStringLiteral("Frame"))->id;
    const auto n1
        = node(b, 120, 400, QStringLiteral("Research"), [](auto &c) { c.colorIndex = 1; });
    const auto n2 = node(b, 360, 380, QStringLiteral("Design"), [](auto &c) {
        c.fillColorIndex = 2;
        c.colorIndex = -1;
    });
    const auto n3 = node(b, 240, 500, QStringLiteral("Build"));
    const auto s1 = addStroke(stores(), b, "ellipse", "0,0 1,1", {560, 400, 120, 80}, 4);
    const auto s2 = addStroke(
        stores(), b, "kurve", "0,0.5 0.2,0 0.4,1 0.6,0 0.8,1 1,0.5", {540, 510, 180, 60}, 6);
    node(b, 700, 120, QStringLiteral("Not selected"));
    auto &canvas = open({900, 640});
    canvas.selection().setIds({n1.id, n2.id, n3.id, s1.id, s2.id});
    shoot(QStringLiteral("selection-frame"));

    // One node with its fill panel open above it.
    canvas.selection().setIds({n2.id});
    settle();
    canvas.panels().styleToolbar()->pressSwatch(true);
    shoot(QStringLiteral("style-toolbar-fill"));
    // Its border panel: "No border" is the current value.
    canvas.panels().styleToolbar()->pressSwatch(false);
    shoot(QStringLiteral("style-toolbar-border"));
}

TEST_P(CanvasGallery, StyleToolbarOfAStrokeBelow)
{
    const QString b = stores().brainstorms().createBrainstorm(QStringLiteral("Ink"))->id;
    const auto s = addStroke(stores(), b, "rechteck", "0,0 1,1", {300, 60, 160, 90}, 5);
    auto &canvas = open({900, 560});
    canvas.selection().setIds({s.id});
    settle();
    shoot(QStringLiteral("style-toolbar-stroke"));
    canvas.panels().styleToolbar()->pressSwatch(false);
    shoot(QStringLiteral("style-toolbar-stroke-open"));
}

TEST_P(CanvasGallery, ZoomBadge)
{
    // On its own, as the toolbar holds it: at 100 %, at 35 % and under the pointer.
    QWidget host;
    ui::setAppThemeContext(&host, themeOf(GetParam()));
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, themeOf(GetParam()).palette.bar);
    host.setPalette(pal);
    auto *row = new QHBoxLayout(&host);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto *normal = new ZoomBadge({}, &host);
    auto *small = new ZoomBadge({}, &host);
    small->setZoom(0.347);
    auto *hovered = new ZoomBadge({}, &host);
    hovered->setZoom(1.5);
    row->addWidget(normal);
    row->addWidget(small);
    row->addWidget(hovered);
    row->addStretch();
    host.resize(240, 52);
    host.show();
    QCoreApplication::processEvents();
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(hovered, &enter);
    finishAnimations(&host);
    QCoreApplication::processEvents();
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    host.render(&image);
    const QString path = outDir() + QStringLiteral("/zoom-badge-%1.png").arg(GetParam());
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

TEST_P(CanvasGallery, PanelsOverTheCanvas)
{
    const QString b = stores().brainstorms().createBrainstorm(QStringLiteral("Panels"))->id;
    const auto hub = node(b, 420, 260, QStringLiteral("Roadmap"), [](auto &c) {
        c.colorIndex = 0;
        c.fillColorIndex = 0;
    });
    QList<model::BrainstormNode> around;
    const QList<QPointF> spots {
        {160, 200}, {700, 200}, {420, 420}, {180, 420}, {700, 420}, {1400, 900}, {-300, 600}};
    for (int i = 0; i < spots.size(); ++i)
        around << node(b, spots[i].x(), spots[i].y(), QStringLiteral("Idea %1").arg(i + 1),
            [i](auto &c) { c.colorIndex = i == 3 ? -1 : i + 1; });
    model::NodeChanges link;
    link.connections = QStringList {around[1].id + QStringLiteral(":right:left:5"),
        around[2].id + QStringLiteral(":bottom:top")};
    auto stored = std::find_if(stores().nodes().value().begin(), stores().nodes().value().end(),
        [&](const auto &x) { return x.id == hub.id; });
    stores().nodes().updateMindMapNode(stored->copyNode(link));
    model::NewNode stroke;
    stroke.mindmapId = b;
    stroke.shape = QStringLiteral("pen");
    stroke.size = QStringLiteral("kurve");
    stroke.penPoints = QStringLiteral("0,0.5 0.3,0 0.6,1 1,0.4");
    stroke.x = 200;
    stroke.y = 520;
    stroke.width = 260;
    stroke.height = 70;
    stroke.colorIndex = 0xFFFFFFFF;
    stroke.strokeWidth = 4;
    const auto pen = *stores().nodes().createMindMapNode(stroke);

    auto &canvas = open({1200, 720});
    canvas.viewportControl().setViewport({{-40, -60}, 0.9});
    // Nothing selected in pen mode: the toolbar with the pen button on and the pen toolbar.
    canvas.pen().setMode(true);
    canvas.pen().setStyle(5, 9.96);
    shoot(QStringLiteral("panels-toolbars"));
    // One node selected: the node inspector over the top.
    canvas.selection().setIds({hub.id});
    shoot(QStringLiteral("panels-node-inspector"));

    // A pen stroke selected, the eraser on, a free pen colour, the sidebar expanded.
    canvas.setSidebarExpanded(true);
    canvas.selection().setIds({pen.id});
    canvas.pen().setStyle(0xFFFFB020, 12);
    canvas.pen().setEraser(true);
    canvas.findChild<QVariantAnimation *>(QStringLiteral("toolbarMove"))->setCurrentTime(180);
    shoot(QStringLiteral("panels-pen-inspector"));

    // A connection selected: the connection inspector; pen mode off.
    canvas.pen().setMode(false);
    canvas.selection().setIds({});
    canvas.selection().setConnection(ConnectionRef {
        hub.id, model::ConnectionSide::right, around[1].id, model::ConnectionSide::left});
    shoot(QStringLiteral("panels-connection-inspector"));

    // The minimap on its own, twice the size, to see its frame and corners.
    canvas.selection().setConnection(std::nullopt);
    settle();
    MinimapView *minimap = canvas.panels().minimapView();
    QImage image(minimap->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(themeOf(GetParam()).palette.page);
    minimap->render(&image);
    ASSERT_TRUE(image.save(outDir() + QStringLiteral("/panels-minimap-%1.png").arg(GetParam())));
}

// Pointer input: a connection drag snapped to another node's anchor (the highlight fully in),
// a hovered connection, a drag over empty canvas, and the drop overlay of dragged files.
TEST_P(CanvasGallery, ConnectionDragAndFileDrop)
{
    const QString b = stores().brainstorms().createBrainstorm(QStringLiteral("Links"))->id;
    const auto source = node(b, 80, 120, QStringLiteral("Source"));
    const auto target = node(b, 460, 60, QStringLiteral("Snap target"));
    const auto other = node(b, 460, 300, QStringLiteral("Linked"));
    model::NodeChanges link;
    link.connections = QStringList {other.id + QStringLiteral(":bottom:left")};
    stores().nodes().updateMindMapNode(source.copyNode(link));
    auto &canvas = open({900, 460});
    CanvasPointer &pointer = canvas.pointerInput().machine();
    // From the source's right anchor towards the target's left anchor, 8 px short of it.
    const QPointF from(80 + 140, 120 + 30);
    pointer.onCanvasHover(from);
    canvas.nodeAnchorPressed(source.id, int(model::ConnectionSide::right));
    PointerInput press;
    press.pos = from;
    press.buttons = Qt::LeftButton;
    press.onNodeView = true;
    pointer.onCanvasPointerDown(press);
    PointerInput move = press;
    move.onNodeView = false;
    for (const QPointF p : {QPointF(300, 120), QPointF(452, 90)}) {
        move.pos = p;
        pointer.onCanvasPointerMove(move);
    }
    canvas.pointerInput().machine().setHoveredConnection(ConnectionRef {
        source.id, model::ConnectionSide::bottom, other.id, model::ConnectionSide::left});
    settle();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return canvas.pointerInput().anchorHighlight() >= 1.0; }, 2000));
    shoot(QStringLiteral("connection-drag-snapped"));

    // Away from every anchor the drag ends at the pointer and the highlight fades out.
    move.pos = QPointF(700, 250);
    pointer.onCanvasPointerMove(move);
    settle();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return canvas.pointerInput().anchorHighlight() <= 0.0; }, 2000));
    shoot(QStringLiteral("connection-drag-free"));

    pointer.cancelConnectionDrag();
    canvas.pointerInput().machine().setHoveredConnection(std::nullopt);
    canvas.setFileDragOver(true);
    shoot(QStringLiteral("file-drop-overlay"));
}

// Links in a label and under a "/link" node, the pointer over a link, labels and descriptions
// longer than their nodes (cut with an ellipsis), and a size typed into the inspector.
TEST_P(CanvasGallery, LinksLongLabelsAndTypedSize)
{
    const QString b = stores().brainstorms().createBrainstorm(QStringLiteral("Links"))->id;
    const auto linked = node(b, 60, 60, QStringLiteral("notes at https://example.com/plan today"),
        [](auto &c) { c.width = 200; });
    // As the "/link" command leaves it.
    node(b, 330, 60, QStringLiteral("example.com"), [](auto &c) {
        c.description = QStringLiteral("https://example.com");
        c.colorIndex = 1;
    });
    // Longer than the greatest height a label grows its node to.
    QString words;
    for (int i = 0; i < 300; ++i)
        words += QStringLiteral("idea%1 ").arg(i);
    node(b, 600, 40, words.trimmed(), [](auto &c) {
        c.width = 260;
        c.fillColorIndex = 4;
    });
    node(b, 60, 200, QStringLiteral("Long description"), [&](auto &c) {
        c.width = 200;
        c.description = words.trimmed();
    });
    auto &canvas = open({900, 720});
    canvas.viewportControl().setViewport({{0, 130}, 0.7});
    canvas.selection().setIds({linked.id});
    settle();
    // The pointer over the link.
    NodeItem *item = canvas.nodeItem(linked.id);
    std::optional<QPointF> over;
    for (double y = 40; y < 120 && !over; y += 2)
        for (double x = 40; x < 240 && !over; x += 2)
            if (item->linkAt({x, y}))
                over = QPointF(x, y);
    ASSERT_TRUE(over);
    for (auto type : {QEvent::GraphicsSceneHoverEnter, QEvent::GraphicsSceneHoverMove}) {
        QGraphicsSceneHoverEvent hover(type);
        hover.setPos(*over);
        hover.setScenePos(item->mapToScene(*over));
        canvas.canvasScene()->sendEvent(item, &hover);
    }
    SizeStepper *w = canvas.panels().nodeInspector()->stepper(QStringLiteral("W"));
    ASSERT_TRUE(w);
    w->startTyping();
    w->field()->setText(QStringLiteral("24"));
    shoot(QStringLiteral("links-and-long-labels"));
}

TEST_P(CanvasGallery, NodesZoomedOut)
{
    // Between the zoom where node views keep pictures and the one where they are plain boxes:
    // labels of one to three lines, descriptions, every shape, fills and borders, a block
    // selected among several, connections between neighbours.
    const QString b = stores().brainstorms().createBrainstorm(QStringLiteral("Zoomed out"))->id;
    const QStringList shapes {"rounded", "rectangle", "circle", "pill", "hexagon", "diamond"};
    const QStringList labels {"Plan", "Node with a label", "A longer label that wraps to lines",
        "Risks and open questions for the next quarter", "Team", "https://example.com docs"};
    QStringList selected;
    QString previous;
    for (int i = 0; i < 16 * 16; ++i) {
        const int col = i % 16, row = i / 16;
        const auto n = node(
            b, col * 200.0, row * 120.0, labels[(i * 7 + row) % labels.size()], [&](auto &c) {
                c.shape = shapes[(i / 5) % shapes.size()];
                c.colorIndex = i % 7 == 0 ? -1 : i % 12;
                if (i % 5 == 2)
                    c.fillColorIndex = i % 12;
                if (i % 9 == 4)
                    c.description = QStringLiteral("a description under the label");
                if (i % 11 == 6)
                    c.fontSize = 18;
                if (!previous.isEmpty() && col != 0)
                    c.connections = QStringList {previous + QStringLiteral(":left:right")};
            });
        if (col >= 2 && col < 5 && row >= 2 && row < 5)
            selected.append(n.id);
        previous = n.id;
    }
    auto &canvas = open({900, 560});
    canvas.selection().setIds(selected);
    for (double zoom : {0.3, 0.4, 0.45}) {
        canvas.viewportControl().setViewport({{20, 30}, zoom});
        settle();
        shoot(QStringLiteral("zoomed-out-%1").arg(zoom));
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, CanvasGallery, ::testing::Values("dunkel", "hell"));

} // namespace
} // namespace tav::brainstorm
