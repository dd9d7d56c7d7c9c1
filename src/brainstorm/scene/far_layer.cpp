/*
 * Draws nodes as plain coloured boxes with optional rings, either through a QPainter or by writing
 * premultiplied pixels into an image. Both ways take the rectangles of upright boxes from the same
 * two helpers, so they cover the same pixels. Turned boxes need a painter in either case; for an
 * image it is opened at the first such box and kept until the box painter is destroyed. A separate
 * reusable image can hold the copy of a picture that boxes are then filled into.
 */
#include "brainstorm/scene/far_layer.h"

#include "brainstorm/logic/geometry/node_geometry.h"
#include "brainstorm/logic/geometry/painter_geometry.h"
#include "brainstorm/scene/node/node_item.h"

#include <QImage>
#include <QPainter>
#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tav::brainstorm {

namespace {

// The ring of the outline near in lies 11 units off the body and is 2 units wide; far out the
// zoom is the same both ways, so its bars have one thickness.
QRectF ringRect(double width, double height)
{
    // The outer edge of the ring: 11 units of gap and 2 of bar make 13 on each side, so a body 100
    // wide has a ring 126 wide.
    return {kNodeMargin - 13, kNodeMargin - 13, width + 26, height + 26};
}

// The pixels of a box's body and of its ring with this transform to the device.
PixelFill bodyPixels(const QTransform &toDevice, double width, double height)
{
    return pixelFill(toDevice.mapRect(QRectF(kNodeMargin, kNodeMargin, width, height)));
}

PixelRing ringPixels(const QTransform &toDevice, double width, double height)
{
    // The bar's 2 units in device pixels: at a scale of 0.25 that is half a pixel. The coverage
    // that comes with the ring is applied to its colour by the callers.
    return pixelRing(toDevice.mapRect(ringRect(width, height)), 2 * std::abs(toDevice.m11()));
}

// The colour of a fill that covers only part of its pixels.
QColor weakened(QColor color, double coverage)
{
    // Alpha 0.8 at coverage 0.5 becomes 0.4; full coverage leaves the colour untouched.
    if (coverage < 1)
        color.setAlphaF(float(color.alphaF() * coverage));
    return color;
}

} // namespace

bool FarFrame::prepare(QSize pixels, qreal dpr)
{
    // False means that nothing was made, be it because the image already fits or because the size
    // is empty.
    if (preparedFor(pixels, dpr) || pixels.isEmpty())
        return false;
    m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(dpr);
    // A new QImage's pixels are uninitialised; the fill defines them and is what touches the
    // memory ahead of time.
    m_image.fill(Qt::transparent);
    return true;
}

bool FarFrame::preparedFor(QSize pixels, qreal dpr) const
{
    return m_image.size() == pixels && m_image.devicePixelRatio() == dpr;
}

QImage &FarFrame::copyOf(const QImage &picture)
{
    // A new buffer is made when size, format or pixel ratio differs; otherwise the old one is
    // overwritten in place.
    if (m_image.size() != picture.size() || m_image.format() != picture.format()
        || m_image.devicePixelRatio() != picture.devicePixelRatio()) {
        m_image = QImage(picture.size(), picture.format());
        m_image.setDevicePixelRatio(picture.devicePixelRatio());
    }
    // A single memcpy over all rows is right only while both images have rows of the same length
    // in bytes.
    Q_ASSERT(m_image.bytesPerLine() == picture.bytesPerLine());
    std::memcpy(m_image.bits(), picture.constBits(), size_t(picture.sizeInBytes()));
    return m_image;
}

quint32 premultipliedPixel(const QColor &color)
{
    return qPremultiply(color.rgba64()).toArgb32();
}

void fillFarBox(
    QPainter &painter, const QTransform &toDevice, double width, double height, const QColor &color)
{
    const PixelFill fill = bodyPixels(toDevice, width, height);
    painter.fillRect(fill.rect, weakened(color, fill.coverage));
}

void fillFarRing(QPainter &painter, const QTransform &toDevice, double width, double height,
    const QColor &accent)
{
    const PixelRing ring = ringPixels(toDevice, width, height);
    // One call for the bars: with thousands of selected nodes the calls cost more than the
    // pixels. The brush stays for the next ring.
    const QColor color = weakened(accent, ring.coverage);
    if (painter.pen().style() != Qt::NoPen)
        painter.setPen(Qt::NoPen);
    // Compared first because setting a brush has a cost of its own, and successive rings often
    // share the colour.
    if (painter.brush().style() != Qt::SolidPattern || painter.brush().color() != color)
        painter.setBrush(color);
    painter.drawRects(ring.bars.data(), ring.count);
}

void paintTurnedFarRing(QPainter &painter, double width, double height, const QColor &accent)
{
    const QRectF r = ringRect(width, height);
    const double w = r.width(), h = r.height();
    painter.fillRect(QRectF(r.left(), r.top(), w, 2), accent);
    painter.fillRect(QRectF(r.left(), r.top() + h - 2, w, 2), accent);
    // The side bars start below the top bar and end above the bottom one, so no corner is painted
    // twice, which would show with a translucent accent.
    painter.fillRect(QRectF(r.left(), r.top() + 2, 2, h - 4), accent);
    painter.fillRect(QRectF(r.left() + w - 2, r.top() + 2, 2, h - 4), accent);
}

FarBoxPainter::FarBoxPainter(
    QPainter &painter, const QTransform &view, const QRectF &box, const QColor &accent)
    : m_painter(&painter)
    , m_view(view)
    , m_box(box.adjusted(-2, -2, 2, 2))
    , m_accent(accent)
    , m_antialiased(painter.testRenderHint(QPainter::Antialiasing))
{
    // Balanced by the restore in the destructor, so the painter must outlive this object.
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
}

FarBoxPainter::FarBoxPainter(QImage &image, const QTransform &view, const QRectF &box,
    const QColor &accent, bool antialiased)
    : m_image(&image)
    , m_view(view)
    , m_box(box.adjusted(-2, -2, 2, 2))
    , m_accent(accent)
    , m_antialiased(antialiased)
    , m_dpr(int(std::lround(image.devicePixelRatio())))
{
    Q_ASSERT(image.format() == QImage::Format_ARGB32_Premultiplied);
    // The ratio must be whole, as fillPixels multiplies integer rectangles by it.
    Q_ASSERT(image.devicePixelRatio() == m_dpr);
    // (Taken once: a painter opened on the image later for turned boxes paints into the same
    // pixels.)
    m_bits = image.bits();
    m_pixels = image.rect();
}

FarBoxPainter::~FarBoxPainter()
{
    // A painter opened for turned boxes is deleted, which ends its painting on the image; one
    // passed in gets its state back. Without either there is nothing to undo.
    if (m_ownsPainter)
        delete m_painter;
    else if (m_painter)
        m_painter->restore();
}

void FarBoxPainter::draw(std::span<FarBox> boxes)
{
    for (FarBox &b : boxes) {
        if (!b.shown)
            continue;
        if (b.turned) {
            drawTurned(b);
            continue;
        }
        // An upright box needs just its place, so the transform is built from the stored numbers
        // and the scene item is not asked.
        const QTransform t = QTransform::fromTranslate(b.at.x(), b.at.y()) * m_view;
        if (!t.mapRect(QRectF(0, 0, b.width + 2 * kNodeMargin, b.height + 2 * kNodeMargin))
                 .intersects(m_box))
            continue;
        // The flag is set with the first call, so the view is told once however many frames
        // follow.
        if (!b.framed) {
            b.framed = true;
            b.view->noteShown();
        }
        if (m_image) {
            if (b.selected) {
                const PixelRing ring = ringPixels(t, b.width, b.height);
                // Converting the colour is skipped while the coverage equals that of the last
                // ring.
                if (ring.coverage != m_ringCoverage) {
                    m_ringCoverage = ring.coverage;
                    m_ringPixel = premultipliedPixel(weakened(m_accent, ring.coverage));
                }
                for (int i = 0; i < ring.count; ++i)
                    fillPixels(ring.bars[i], m_ringPixel);
            }
            const PixelFill fill = bodyPixels(t, b.width, b.height);
            // The ready-made pixel serves full coverage only, so it has to be kept in step with
            // the box's colour.
            fillPixels(fill.rect,
                fill.coverage < 1 ? premultipliedPixel(weakened(b.color, fill.coverage)) : b.pixel);
        } else {
            if (b.selected)
                fillFarRing(*m_painter, t, b.width, b.height, m_accent);
            fillFarBox(*m_painter, t, b.width, b.height, b.color);
        }
    }
}

void FarBoxPainter::drawTurned(FarBox &box)
{
    // Rotation comes from the item itself here, so both the transform and the visibility test use
    // the view's own geometry.
    const QTransform t = box.view->sceneTransform() * m_view;
    if (!t.mapRect(box.view->boundingRect()).intersects(m_box))
        return;
    if (!box.framed) {
        box.framed = true;
        box.view->noteShown();
    }
    if (!m_painter) {
        // Pixels put straight into the image so far are there for the painter as well.
        m_painter = new QPainter(m_image);
        m_ownsPainter = true;
    }
    QPainter &p = *m_painter;
    p.save();
    p.setWorldTransform(t);
    if (box.selected) {
        p.setRenderHint(QPainter::Antialiasing);
        paintTurnedFarRing(p, box.width, box.height, m_accent);
    }
    // The ring is smoothed in any case, while the body follows the hint of the painter or caller.
    p.setRenderHint(QPainter::Antialiasing, m_antialiased);
    p.fillRect(QRectF(kNodeMargin, kNodeMargin, box.width, box.height), box.color);
    p.restore();
}

void FarBoxPainter::fillPixels(const QRect &rect, quint32 pixel)
{
    // (In device pixels, within the image.)
    const int left = std::max(rect.left() * m_dpr, 0);
    const int top = std::max(rect.top() * m_dpr, 0);
    // QRect's right edge is its last pixel, so one is added before scaling: pixels 3 to 5 at ratio
    // 2 become 6 up to but not including 12. Clamping to the image keeps the writes inside the
    // buffer.
    const int right = std::min((rect.right() + 1) * m_dpr, m_pixels.width());
    const int bottom = std::min((rect.bottom() + 1) * m_dpr, m_pixels.height());
    const quint32 alpha = pixel >> 24;
    if (left >= right || top >= bottom || alpha == 0)
        return;
    const qsizetype stride = m_image->bytesPerLine();
    uchar *row = m_bits + top * stride + left * qsizetype(sizeof(quint32));
    const int width = right - left;
    for (int y = top; y < bottom; ++y, row += stride) {
        auto *line = reinterpret_cast<quint32 *>(row);
        if (alpha == 255) {
            std::fill_n(line, width, pixel);
        } else {
            // Source-over for premultiplied colours: at alpha 128 the rest is 127, so a channel of
            // 255 beneath keeps 127. A premultiplied channel is at most its alpha, so the sum
            // stays within 255 and does not carry into the next channel.
            const quint32 rest = 255 - alpha;
            for (int x = 0; x < width; ++x)
                line[x] = pixel + scaledPixel(line[x], rest);
        }
    }
}

} // namespace tav::brainstorm
