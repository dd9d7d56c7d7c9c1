// The shadows under nodes co-workers drag, drawn from kept pictures: the same pixels as the
// shadow drawn layer by layer, over a backdrop where every pixel differs.

#include "brainstorm/scene/presence_boxes_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tav::brainstorm {
namespace {

QImage backdrop()
{
    QImage image(420, 300, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + 3 * y) % 256));
    return image;
}

model::BrainstormNode node(const QString &id, double x, double y, double w, double h)
{
    model::BrainstormNode n;
    n.id = id;
    n.x = x;
    n.y = y;
    n.width = w;
    n.height = h;
    return n;
}

QImage painted(PresenceBoxesPainter painter, KeptShadows *shadows)
{
    painter.shadows = shadows;
    QImage image = backdrop();
    QPainter p(&image);
    painter.paint(p);
    return image;
}

TEST(PresenceBoxesPainterTest, KeptShadowsDrawThePixelsOfTheLayersDrawnInPlace)
{
    struct Case
    {
        const char *what;
        Viewport viewport;
        QList<model::BrainstormNode> nodes;
    };
    // (Boxes on whole pixels: the kept pictures are copied onto whole pixels.)
    const QList<Case> cases {
        {"zoom 1", {{0, 0}, 1}, {node("a", 100, 80, 140, 60)}},
        {"two of the same size, one selected only", {{-20, 10}, 1},
            {node("a", 60, 40, 140, 60), node("b", 230, 120, 140, 60),
                node("c", 250, 20, 100, 40)}},
        {"zoomed in, a size in fractions", {{12, -30}, 1.5}, {node("a", 40, 60, 141, 61)}},
        {"zoomed out: the inner layers turn inside out", {{0, 0}, 0.3},
            {node("a", 100, 80, 140, 60)}},
    };
    KeptShadows kept; // kept across the cases, as across frames
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PresenceBoxesPainter painter;
        painter.nodes = c.nodes;
        painter.viewport = c.viewport;
        painter.boxColor = QColor(0x94, 0xA3, 0xB8);
        painter.activeItems = {{"a", {QColor(0xF4, 0x72, 0xB6), true}},
            {"b", {QColor(0x22, 0xD3, 0xEE), true}}, {"c", {QColor(0xA3, 0xE6, 0x35), false}}};
        const QImage direct = painted(painter, nullptr);
        ASSERT_NE(direct, backdrop());
        EXPECT_EQ(painted(painter, &kept), direct);
        EXPECT_EQ(painted(painter, &kept), direct); // and again from the kept pictures
    }
}

} // namespace
} // namespace tav::brainstorm
