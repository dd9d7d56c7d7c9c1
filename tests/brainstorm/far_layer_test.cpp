// Far out the canvas fills node boxes straight into the pixels of its frame: the same pixels as
// the painter gives for the same boxes, over any background, at any whole pixel ratio. The
// frame's buffers made ahead are the ones its frames then use.
#include "brainstorm/scene/far_layer.h"
#include "brainstorm/scene/layer_cache.h"
#include "brainstorm/scene/thin_lines.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// The largest difference of a colour channel between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest
                = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

TEST(FarLayerTest, ThinLinesPutStraightInAreThePaintersLines)
{
    // Lines and polylines of a few pixels (as connections far out) and longer, at every slope,
    // from any place within a pixel, over the background's kinds of pixels; some reach out of
    // the image, where the painter cuts them a little differently (a step of at most one).
    const struct
    {
        const char *name;
        double length;
        int points; // 2: a line
        double inset; // how far the first point lies inside the image at least (below 0: outside)
        int tolerance;
    } cases[] = {
        {"short lines", 6, 2, 4, 0},
        {"long lines", 60, 2, 4, 0},
        {"short polylines", 6, 6, 4, 0},
        {"long polylines", 40, 4, 4, 0},
        // Cut at the image's margin, a line's cut end falls a little apart from Qt's own cut:
        // up to 3 levels of 255 along the edge.
        {"lines out of the image", 40, 2, -30, 3},
        {"polylines out of the image", 30, 5, -30, 3},
    };
    QColor color(200, 180, 90);
    color.setAlphaF(0.8f);
    QRandomGenerator random(11);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage own = background({160, 120}, 1);
        QImage painted = own.copy();
        std::vector<std::vector<QPointF>> lines;
        for (int i = 0; i < 300; ++i) {
            std::vector<QPointF> points;
            // x before y, named apart: the order in which a call's arguments are worked out
            // differs between compilers, and so would the lines.
            const double x = random.bounded(own.width() - 2 * c.inset) + c.inset;
            const double y = random.bounded(own.height() - 2 * c.inset) + c.inset;
            QPointF at(x, y);
            for (int k = 0; k < c.points; ++k) {
                points.push_back(at);
                const double dx = random.bounded(c.length) - c.length / 2;
                const double dy = random.bounded(c.length) - c.length / 2;
                at += QPointF(dx, dy);
                if (c.inset > 0)
                    at = QPointF(std::clamp(at.x(), 4.0, own.width() - 4.0),
                        std::clamp(at.y(), 4.0, own.height() - 4.0));
            }
            lines.push_back(points);
        }
        {
            QPainter painter(&painted);
            painter.setRenderHint(QPainter::Antialiasing);
            QPen pen(color, 1);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            for (const auto &points : lines)
                if (points.size() == 2)
                    painter.drawLine(points[0], points[1]);
                else
                    painter.drawPolyline(points.data(), int(points.size()));
        }
        ThinLinePainter thin(own);
        thin.setPixel(premultipliedPixel(color));
        for (const auto &points : lines)
            if (points.size() == 2)
                thin.drawLine(points[0], points[1]);
            else
                thin.drawPolyline(points.data(), qsizetype(points.size()));
        EXPECT_FALSE(own == background({160, 120}, 1)); // (something was drawn)
        EXPECT_LE(largestDifference(own, painted), c.tolerance);
    }
    // A clear colour leaves every pixel as it was.
    QImage clear = background({40, 30}, 1);
    ThinLinePainter none(clear);
    none.setPixel(premultipliedPixel(Qt::transparent));
    none.drawLine({3.5, 4.25}, {30.75, 20.5});
    EXPECT_TRUE(clear == background({40, 30}, 1));
}

// A buffer made ahead is only worth making if the frame that follows draws into it rather than
// making its own; and being made ahead must not pass for holding a picture.
TEST(FarLayerTest, BuffersMadeAheadAreTheOnesTheFramesUse)
{
    const struct
    {
        QSize box;
        qreal dpr;
    } cases[] = {{{180, 120}, 1}, {{90, 60}, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dpr);
        const QSize pixels = c.box * c.dpr;
        QImage screen(pixels, QImage::Format_ARGB32_Premultiplied);
        screen.setDevicePixelRatio(c.dpr);
        QPainter painter(&screen);
        const QRectF whole(QPointF(), QSizeF(c.box));
        int draws = 0;
        const auto draw = [&](QPainter &p) {
            ++draws;
            p.fillRect(whole, QColor(0x203040));
            p.fillRect(QRectF(10, 10, 20, 20), QColor(0xF0A000));
        };

        LayerCache layer;
        EXPECT_TRUE(layer.prepare(pixels, c.dpr));
        EXPECT_TRUE(layer.preparedFor(pixels, c.dpr));
        EXPECT_FALSE(layer.prepare(pixels, c.dpr)); // once
        EXPECT_FALSE(layer.preparedFor(pixels, c.dpr * 2));
        const QImage &picture = layer.picture(painter, whole, true, draw);
        const uchar *const pictureBits = picture.constBits();
        // Drawn, though the inputs are said to be the same: nothing was drawn before.
        EXPECT_EQ(draws, 1);
        EXPECT_EQ(picture.pixel(picture.width() - 1, 0), qRgb(0x20, 0x30, 0x40));
        EXPECT_EQ(picture.pixel(int(15 * c.dpr), int(15 * c.dpr)), qRgb(0xF0, 0xA0, 0x00));
        // Made ahead again for the same size: the picture stays.
        EXPECT_FALSE(layer.prepare(pixels, c.dpr));
        EXPECT_EQ(layer.picture(painter, whole, true, draw).constBits(), pictureBits);
        EXPECT_EQ(draws, 1);

        FarFrame frame;
        EXPECT_TRUE(frame.prepare(pixels, c.dpr));
        EXPECT_TRUE(frame.preparedFor(pixels, c.dpr));
        EXPECT_FALSE(frame.prepare(pixels, c.dpr));
        QImage &first = frame.copyOf(picture);
        const uchar *const frameBits = first.constBits();
        EXPECT_TRUE(first == picture);
        EXPECT_NE(frameBits, pictureBits);
        first.fill(Qt::red); // the boxes filled in
        QImage &second = frame.copyOf(picture);
        EXPECT_EQ(second.constBits(), frameBits);
        EXPECT_TRUE(second == picture);
        EXPECT_EQ(second.devicePixelRatio(), c.dpr);
    }
    // A frame of another size is made for it.
    FarFrame frame;
    frame.prepare({40, 30}, 1);
    QImage other(50, 20, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::blue);
    EXPECT_TRUE(frame.copyOf(other) == other);
    EXPECT_TRUE(frame.preparedFor({50, 20}, 1));
}

} // namespace
} // namespace tav::brainstorm
