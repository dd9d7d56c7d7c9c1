#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>

#include <array>

namespace tav::brainstorm {

// Draws antialiased lines one device pixel wide, in one colour, straight into the pixels of an
// ARGB32 premultiplied image: the pixels the raster painter gives for such a line (a pen of
// width 1 or less), without its hand-off of every few runs of pixels to the blending threads,
// which for thousands of lines a few pixels long costs more than the pixels. Each line reaches
// half a pixel past its ends; along its long axis each step covers the two pixels nearest the
// line, in proportion to how near they are.
class ThinLinePainter
{
public:
    // Points are in device pixels of the image.
    explicit ThinLinePainter(QImage &image);

    // The colour premultiplied (see premultipliedPixel).
    void setPixel(quint32 pixel);
    void drawLine(QPointF a, QPointF b);
    // Consecutive points joined; the line reaches past the first and last point only.
    void drawPolyline(const QPointF *points, qsizetype count);

private:
    enum Caps { noCaps = 0, capBegin = 1, capEnd = 2 };
    void drawSegment(QPointF a, QPointF b, int caps);
    void blend(int x, int y, int coverage);
    void blendInside(int x, int y, int coverage);

    uchar *m_bits = nullptr;
    qsizetype m_stride = 0;
    QRect m_pixels;
    quint32 m_pixel = 0;
    bool m_tableMade = false;
    bool m_inside = false; // the segment drawn lies within the image with its pixels
    // The colour at each coverage, and what is left of the pixel beneath.
    std::array<quint32, 256> m_colors {};
    std::array<quint8, 256> m_rest {};
};

} // namespace tav::brainstorm
