#pragma once

#include <QImage>
#include <QRectF>

#include <functional>

class QPainter;

namespace tav::brainstorm {

// Keeps the picture of an opaque layer between frames. A frame whose layer has the same inputs
// as the frame before (a repaint for a new selection, a hover or a rubber band's move, where the
// view stays where it is) copies the picture instead of drawing it again: the second such frame
// draws into the kept picture and copies it, the ones after only copy. A frame with new inputs
// draws directly, as without the cache, so a pan or a zoom pays nothing for it.
//
// The copy is the drawing pixel for pixel: the layer covers the box with opaque paint first, and
// the picture is copied only where the painter maps it onto whole device pixels.
class LayerCache
{
public:
    using Draw = std::function<void(QPainter &painter)>;

    // Paints the layer over the box (view coordinates, the painter's transform reset): copies
    // the kept picture when sameInputs says the inputs are those of the last call.
    void paint(QPainter &painter, const QRectF &box, bool sameInputs, const Draw &draw);
    // Whether the kept picture lands on the painter's device pixels (see above).
    static bool copyable(const QPainter &painter, const QRectF &box);
    // The picture of the layer over the box for a copyable painter, drawn into the kept image
    // unless sameInputs says that it holds it: for a frame that draws more over a copy of it.
    const QImage &picture(
        const QPainter &painter, const QRectF &box, bool sameInputs, const Draw &draw);

    // Makes the kept picture's buffer for this size in device pixels and pixel ratio ahead of the
    // frame that needs it, every pixel written once (see FarFrame); holds no picture yet. Whether
    // it made one.
    bool prepare(QSize pixels, qreal dpr);
    bool preparedFor(QSize pixels, qreal dpr) const;

private:
    void makeImage(QSize pixels, qreal dpr);
    void drawInto(const QPainter &painter, const QRectF &box, const Draw &draw);

    QImage m_image;
    bool m_holds = false; // the image holds the picture of the last inputs
};

} // namespace tav::brainstorm
