/*
 * Draws a palette as a small window, either straight onto a given painter or through a widget that
 * keeps its own copy of the palette. All sizes except the box are fixed pixels, so a wider box
 * fits more tiles per row instead of scaling them.
 */
#include "ui/theme_editor/palette_preview.h"

#include <QPainter>
#include <QPainterPath>

namespace tav::ui {

void paintPalettePreview(QPainter &painter, const QRectF &box, const ThemePalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(box, 6, 6);
    // Intersecting respects a clip the caller already set; the restore at the end brings it back.
    painter.setClipPath(frame, Qt::IntersectClip);
    painter.fillRect(box, palette.page);
    painter.fillRect(QRectF(box.left(), box.top(), box.width(), 14), palette.bar);

    const QRectF body(box.left() + 7, box.top() + 14 + 7, box.width() - 14, box.height() - 14 - 14);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(palette.bar);
    painter.drawRoundedRect(
        QRectF(body.left(), body.top(), 12, 52).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);

    const QRectF tiles(body.left() + 12 + 10, body.top(), body.width() - 22, body.height());
    painter.setClipRect(tiles, Qt::IntersectClip);
    painter.setBrush(palette.card);
    double x = tiles.left();
    double y = tiles.top();
    for (int i = 0; i < 5; ++i) {
        // The first tile of a row never wraps, however narrow the area. At 154 wide the tiles span
        // x 29 to 147: two fit, the third would end at 175 and wraps. The third row runs from 83
        // to 107 and is clipped at 101.
        if (x > tiles.left() && x + 44 > tiles.right()) {
            x = tiles.left();
            y += 24 + 7;
        }
        painter.drawRoundedRect(QRectF(x, y, 44, 24).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        x += 44 + 7;
    }
    painter.restore();
}

PalettePreview::PalettePreview(const ThemePalette &palette, QWidget *parent)
    : QWidget(parent)
    , m_palette(palette)
{
    setFixedHeight(108);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PalettePreview::setPalette(const ThemePalette &palette)
{
    // An equal palette causes no repaint, so callers may set it freely.
    if (m_palette == palette)
        return;
    m_palette = palette;
    update();
}

void PalettePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPalettePreview(painter, QRectF(rect()), m_palette);
}

} // namespace tav::ui
