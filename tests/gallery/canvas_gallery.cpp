// The canvas screen rendered offscreen in the Dark and Light presets to PNG files under
// <build>/gallery/canvas/: an empty brainstorm with its hint, a mind map of every shape with
// coloured connections, a selected node with handles and anchors, a rotated node, a node in
// editing, the dot grid at several zooms, a marquee and a pen stroke of each kind, connection
// drags and the file drop overlay.
#include "base/clock.h"
#include "base/log.h"
#include "brainstorm/brainstorm_canvas.h"
#include "brainstorm/canvas_scene.h"
#include "brainstorm/canvas_view.h"
#include "brainstorm/node_item.h"
#include "brainstorm/stroke_geometry.h"
#include "model/profile_storage.h"
#include "model/stores.h"
#include "store/zell.h"
#include "ui/theme_palette.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGraphicsSceneHoverEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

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
        const QDir fonts(QStringLiteral(TAV_ASSETS_DIR "/fonts"));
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

    QString outDir() const { return QStringLiteral(TAV_GALLERY_DIR "/canvas"); }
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
        m_canvas->setAddNodeShortcutLabel(QStringLiteral("N"));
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
    void shoot(const QString &name)
    {
        settle();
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
    const auto nodes = canvas.canvasNodes();
    canvas.setSelectedConnection(ConnectionRef {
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
    canvas.setSelection({a.id});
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
        canvas.setViewport({{-7, 13}, zoom});
        shoot(QStringLiteral("grid-%1").arg(zoom));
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
    for (const auto &n : canvas.canvasNodes())
        if (n.size == QLatin1String("kurve"))
            curveId = n.id;
    canvas.setSelection({curveId});
    canvas.setMarquee(QPointF(480, 180), QPointF(760, 330));
    canvas.setLiveStroke(QList<QPointF> {{800, 200}, {820, 260}, {840, 230}, {870, 300}});
    canvas.setPenStyle(5, 4);
    shoot(QStringLiteral("ink-and-marquee"));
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
    CanvasPointer &pointer = canvas.pointerMachine();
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
    canvas.setHoveredConnection(ConnectionRef {
        source.id, model::ConnectionSide::bottom, other.id, model::ConnectionSide::left});
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.anchorHighlight() >= 1.0; }, 2000));
    shoot(QStringLiteral("connection-drag-snapped"));

    // Away from every anchor the drag ends at the pointer and the highlight fades out.
    move.pos = QPointF(700, 250);
    pointer.onCanvasPointerMove(move);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.anchorHighlight() <= 0.0; }, 2000));
    shoot(QStringLiteral("connection-drag-free"));

    pointer.cancelConnectionDrag();
    canvas.setHoveredConnection(std::nullopt);
    canvas.setFileDragOver(true);
    shoot(QStringLiteral("file-drop-overlay"));
}

INSTANTIATE_TEST_SUITE_P(Presets, CanvasGallery, ::testing::Values("dunkel", "hell"));

} // namespace
} // namespace tav::brainstorm
