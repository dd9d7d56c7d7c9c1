#pragma once

// The image view of an image node, drawn into the node's body: the picture with cover fit, an
// empty inset box while it loads, and the placeholder frame (the broken-image icon, with the
// text of a picture that is not here) when it cannot be shown.

#include "brainstorm/scene/canvas_colors.h"
#include "brainstorm/scene/node/node_images.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace tav::brainstorm {

// The broken-image icon of the placeholder frame.
inline constexpr char32_t kBrokenImageIcon = 0xF367;

struct NodeImagePainter
{
    NodeImageLook look;
    QString imagePath;
    CanvasColors colors;
    // Screen pixels per canvas unit: text too small to read is left out.
    double levelOfDetail = 1.0;

    void paint(QPainter &painter, const QRectF &body) const;
};

// The placeholder frame: the inset colour and, centred, the icon (28 units) and, when there is
// a text, a 6-unit gap and the text (10.5 units) with 8 units of space left and right.
void paintImagePlaceholder(QPainter &painter, const QRectF &box, const CanvasColors &colors,
    char32_t icon, const QString &text, double levelOfDetail);

} // namespace tav::brainstorm
