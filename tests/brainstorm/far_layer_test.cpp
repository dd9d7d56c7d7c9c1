// Far out the canvas fills node boxes straight into the pixels of its frame: the same pixels as
// the painter gives for the same boxes, over any background, at any whole pixel ratio.
#include "brainstorm/scene/far_layer.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace tav::brainstorm {
namespace {

// A background with every kind of pixel the boxes can land on: opaque, half and fully clear.
QImage background(QSize size, qreal dpr)
{
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = y % 3 == 0 ? 255 : y % 3 == 1 ? 128 : 0;
            line[x] = qPremultiply(qRgba(int(random.bounded(256)), int(random.bounded(256)),
                int(random.bounded(256)), alpha));
        }
    }
    return image;
}

// Boxes of a 140 × 60 node in rows, some selected, in colours opaque and not, with two lying
// over others and some reaching out of the frame.
std::vector<FarBox> boxes()
{
    const QColor colors[] = {QColor(0x8B5CF6), QColor(0x22C55E), QColor(240, 80, 60, 200),
        QColor(20, 20, 20, 90), QColor(0xF2F2F2)};
    std::vector<FarBox> out;
    for (int i = 0; i < 40; ++i) {
        FarBox b;
        b.at = {(i % 8) * 190.0 - 150, (i / 8) * 110.0 - 60};
        b.width = 140;
        b.height = i == 9 ? 4 : 60; // one thinner than a pixel far out
        b.color = colors[i % 5];
        b.pixel = premultipliedPixel(b.color);
        b.shown = i != 17;
        b.selected = i % 3 != 0;
        b.framed = true;
        out.push_back(b);
    }
    FarBox over = out[12];
    over.at += QPointF(60, 30);
    over.width = 300;
    over.selected = true;
    out.push_back(over);
    return out;
}

TEST(FarLayerTest, PixelsFilledStraightInAreThePaintersPixels)
{
    const struct
    {
        double zoom;
        QPointF pan;
        qreal dpr;
    } cases[] = {
        {0.1, {20.5, 10.25}, 1},
        {0.2, {3, 7}, 1},
        {0.24, {-11.75, 4.5}, 1},
        {0.13, {5.5, 2.5}, 2},
    };
    const QSize box(180, 120);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zoom);
        const QTransform view
            = QTransform::fromTranslate(c.pan.x(), c.pan.y()).scale(c.zoom, c.zoom);
        const QColor accent(0x7C3AED);
        QImage filled = background(box, c.dpr);
        QImage painted = filled.copy();
        std::vector<FarBox> one = boxes(), two = boxes();
        {
            FarBoxPainter into(filled, view, QRectF(QPointF(), box), accent, true);
            into.draw(one);
        }
        {
            QPainter painter(&painted);
            FarBoxPainter through(painter, view, QRectF(QPointF(), box), accent);
            through.draw(two);
        }
        EXPECT_TRUE(filled == painted);
    }
}

} // namespace
} // namespace tav::brainstorm
