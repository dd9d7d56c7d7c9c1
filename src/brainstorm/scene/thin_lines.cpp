#include "brainstorm/scene/thin_lines.h"

#include "brainstorm/scene/far_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace tav::brainstorm {

namespace {

// Device pixels in 26.6 fixed point, the fraction cut off as the raster painter cuts it.
int fixed(double v)
{
    return int(v * 64);
}

// The part of the line a-b within the box (Liang–Barsky); false when none is.
bool clipToBox(QPointF &a, QPointF &b, const QRectF &box)
{
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const auto edge = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!edge(-dx, a.x() - box.left()) || !edge(dx, box.right() - a.x())
        || !edge(-dy, a.y() - box.top()) || !edge(dy, box.bottom() - a.y()))
        return false;
    const QPointF start = a;
    if (t1 < 1)
        b = start + QPointF(dx, dy) * t1;
    if (t0 > 0)
        a = start + QPointF(dx, dy) * t0;
    return true;
}

} // namespace

ThinLinePainter::ThinLinePainter(QImage &image)
    : m_bits(image.bits())
    , m_stride(image.bytesPerLine())
    , m_pixels(image.rect())
{
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
}

void ThinLinePainter::setPixel(quint32 pixel)
{
    if (m_tableMade && pixel == m_pixel)
        return;
    m_tableMade = true;
    m_pixel = pixel;
    for (quint32 c = 0; c < 256; ++c) {
        m_colors[c] = c == 255 ? pixel : scaledPixel(pixel, c);
        m_rest[c] = quint8(255 - (m_colors[c] >> 24));
    }
}

void ThinLinePainter::blendInside(int x, int y, int coverage)
{
    if (coverage <= 0)
        return;
    auto *pixel = reinterpret_cast<quint32 *>(m_bits + y * m_stride) + x;
    *pixel = m_colors[coverage] + scaledPixel(*pixel, m_rest[coverage]);
}

void ThinLinePainter::blend(int x, int y, int coverage)
{
    if (m_inside
        || (unsigned(x) < unsigned(m_pixels.width()) && unsigned(y) < unsigned(m_pixels.height())))
        blendInside(x, y, coverage);
}

void ThinLinePainter::drawLine(QPointF a, QPointF b)
{
    drawSegment(a, b, capBegin | capEnd);
}

void ThinLinePainter::drawPolyline(const QPointF *points, qsizetype count)
{
    for (qsizetype i = 1; i < count; ++i)
        drawSegment(
            points[i - 1], points[i], (i == 1 ? capBegin : 0) | (i == count - 1 ? capEnd : 0));
}

void ThinLinePainter::drawSegment(QPointF a, QPointF b, int caps)
{
    // (Cut to the image and a margin: far off, the fixed point would overflow.) A segment whose
    // pixels all lie in the image, the most of them, is drawn without a test per pixel.
    const double left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
    const double top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
    m_inside
        = left >= 2 && top >= 2 && right <= m_pixels.width() - 3 && bottom <= m_pixels.height() - 3;
    if (!m_inside
        && (!std::isfinite(left + right + top + bottom)
            || !clipToBox(a, b, QRectF(m_pixels).adjusted(-1, -1, 1, 1))))
        return;
    int x1 = fixed(a.x()), y1 = fixed(a.y()), x2 = fixed(b.x()), y2 = fixed(b.y());
    const bool steep = std::abs(x2 - x1) < std::abs(y2 - y1);
    // Along the long axis u, across it v; a pixel is (u, v) or (v, u).
    if (steep) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    if (x1 == x2)
        return;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        caps = ((caps & capBegin) ? capEnd : 0) | ((caps & capEnd) ? capBegin : 0);
    }
    const int slope = int((qint64(y2 - y1) << 16) / (x2 - x1)); // 16.16
    // The line's v, in 16.16, at the middle of the first pixel, half a pixel above.
    int v = (y1 - 32) * (1 << 10);
    v -= ((x1 & 63) - 32) * slope >> 6;
    if (caps & capBegin) {
        x1 -= 32;
        v -= slope >> 1;
    }
    if (caps & capEnd)
        x2 += 32;
    int u = x1 >> 6;
    const int last = x2 >> 6;
    const auto plot = [&](int coverage64) {
        const int across = (v >> 8) & 0xff;
        const int near = v >> 16;
        const int first = (255 - across) * coverage64 >> 6;
        const int second = across * coverage64 >> 6;
        if (steep) {
            blend(near, u, first);
            blend(near + 1, u, second);
        } else {
            blend(u, near, first);
            blend(u, near + 1, second);
        }
    };
    if (u == last) {
        plot(x2 - x1);
        return;
    }
    plot(64 - (x1 & 63));
    v += slope;
    for (++u; u < last; ++u, v += slope)
        plot(64);
    if (const int end = x2 & 63)
        plot(end);
}

} // namespace tav::brainstorm
