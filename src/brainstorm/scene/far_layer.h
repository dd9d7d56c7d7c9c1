#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <span>

class QPainter;

namespace tav::brainstorm {

class NodeItem;

// Far out (below kFarNodeZoom) a node is a plain box in its colour, with a thin ring around it
// while it is selected among several. The canvas draws these boxes itself, in stacking order,
// from a few numbers per node, instead of thousands of scene items drawing themselves.
struct FarBox
{
    NodeItem *view = nullptr;
    QPointF at; // the view's place in the scene (where its own coordinates start)
    double width = 0, height = 0; // the node body
    QColor color;
    quint32 pixel = 0; // the colour premultiplied, as the painter puts it into pixels
    bool shown = false; // drawn here: visible, and without a picture of its own
    bool selected = false;
    bool turned = false; // drawn with the view's own transform, antialiased
    bool framed = false; // the view has been on screen
};

// The pixels of a far box that is not turned, with this transform from the view's own
// coordinates to the device: each edge on a whole pixel (see pixelFill, pixelRing).
void fillFarBox(QPainter &painter, const QTransform &toDevice, double width, double height,
    const QColor &color);
void fillFarRing(QPainter &painter, const QTransform &toDevice, double width, double height,
    const QColor &accent);
// A turned node's ring far out, in the view's own coordinates: four thin bars, antialiased.
void paintTurnedFarRing(QPainter &painter, double width, double height, const QColor &accent);

// Draws far boxes in stacking order over what a frame holds so far: through a painter (any
// device, any scale), or straight into the pixels of an image (ARGB32 premultiplied at a whole
// device pixel ratio), which gives the same pixels as the painter on that image at a fraction of
// its cost. A box's first time on screen is told to its view (its label's height is fitted
// after its first frame).
class FarBoxPainter
{
public:
    // The painter's transform is reset (view coordinates) and its hints kept for turned boxes.
    FarBoxPainter(
        QPainter &painter, const QTransform &view, const QRectF &box, const QColor &accent);
    FarBoxPainter(QImage &image, const QTransform &view, const QRectF &box, const QColor &accent,
        bool antialiased);
    ~FarBoxPainter();
    FarBoxPainter(const FarBoxPainter &) = delete;
    FarBoxPainter &operator=(const FarBoxPainter &) = delete;

    void draw(std::span<FarBox> boxes);

private:
    void drawTurned(FarBox &box);
    void fillPixels(const QRect &rect, quint32 pixel);

    QPainter *m_painter = nullptr; // the painter drawn through, or the one opened for turned boxes
    QImage *m_image = nullptr;
    uchar *m_bits = nullptr;
    bool m_ownsPainter = false;
    QTransform m_view;
    QRectF m_box;
    QColor m_accent;
    bool m_antialiased = true;
    int m_dpr = 1;
    QRect m_pixels; // of the image
    // The rings' colour for the last coverage.
    double m_ringCoverage = -1;
    quint32 m_ringPixel = 0;
};

// How long the canvas draws no frame before it does the far frame's one-time work ahead (see
// FarFrame): long enough to fall between a gesture's frames, not within them.
inline constexpr int kFarPrepareIdleMs = 200;

// The image a far frame is put together in: a copy of the layer beneath the node views with the
// boxes filled into it. It is kept between frames, and it can be made ahead of the first far
// frame: a fresh image of the box's size is megabytes of pages touched for the first time, which
// the frame that made it would pay for on the person's first step out.
class FarFrame
{
public:
    // Makes the image for this size in device pixels and pixel ratio unless it has it, and writes
    // every pixel once. Whether it made one.
    bool prepare(QSize pixels, qreal dpr);
    bool preparedFor(QSize pixels, qreal dpr) const;
    // The image holding a copy of the picture (made first if its size differs).
    QImage &copyOf(const QImage &picture);

private:
    QImage m_image;
};

// x × a / 255 for each of the four 8-bit channels of a pixel, rounded as the raster painter
// rounds when it lays a colour over a pixel.
inline quint32 scaledPixel(quint32 x, quint32 a)
{
    quint32 redBlue = (x & 0xff00ff) * a;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 alphaGreen = ((x >> 8) & 0xff00ff) * a;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return alphaGreen | redBlue;
}

// A colour as the painter puts it into the pixels of an ARGB32 premultiplied image for a plain
// fill: premultiplied at 16 bits a channel, then 8.
quint32 premultipliedPixel(const QColor &color);

} // namespace tav::brainstorm
