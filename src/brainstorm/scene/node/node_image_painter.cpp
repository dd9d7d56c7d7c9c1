/*
 * Draws what an image node shows in its body from a ready-made look, without loading anything
 * itself. A decoded picture fills the body, loading leaves just the inset colour, and broken and
 * missing share one placeholder routine that differs only in its text. The placeholder drops its
 * text and then its icon as the view is zoomed out.
 */
#include "brainstorm/scene/node/node_image_painter.h"

#include "brainstorm/logic/geometry/image_node_rules.h"
#include "ui/theme/typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tav::brainstorm {

void NodeImagePainter::paint(QPainter &p, const QRectF &body) const
{
    switch (look.state) {
    case NodeImageLook::State::picture: {
        const QRectF source = coverSourceRect(look.picture.size(), body.size());
        // The smoothing hint must not leak into whatever the caller draws next with this painter.
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(body, look.picture, source);
        p.restore();
        return;
    }
    case NodeImageLook::State::loading:
        p.fillRect(body, colors.inset);
        return;
    case NodeImageLook::State::broken:
        paintImagePlaceholder(p, body, colors, kBrokenImageIcon, {}, levelOfDetail);
        return;
    case NodeImageLook::State::missing:
        paintImagePlaceholder(
            p, body, colors, kBrokenImageIcon, missingImageText(imagePath), levelOfDetail);
        return;
    }
}

void paintImagePlaceholder(QPainter &p, const QRectF &box, const CanvasColors &colors,
    char32_t icon, const QString &text, double levelOfDetail)
{
    p.fillRect(box, colors.inset);
    constexpr double kIcon = 28, kGap = 6, kText = 10.5, kSide = 8;
    // The icon goes below about 0.143 pixels per unit (4 / 28), the text already at about 0.286 (3
    // / 10.5); the fill stays.
    if (levelOfDetail * kIcon < 4)
        return;
    const QFont iconFont = ui::iconFont(kIcon);
    const double iconH = QFontMetricsF(iconFont).height();
    const bool withText = !text.isEmpty() && levelOfDetail * kText > 3;
    const QFont textFont = ui::bodyFont(kText);
    const QRectF textBox(box.left() + kSide, 0, std::max(0.0, box.width() - 2 * kSide), 0);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // The wrapped text is measured in a practically endless height, so the column can be centred
    // before anything is drawn.
    const double textH = withText
        ? QFontMetricsF(textFont)
              .boundingRect(QRectF(0, 0, textBox.width(), 1e6), flags, text)
              .height()
        : 0;
    const double columnH = iconH + (withText ? kGap + textH : 0);
    // With a box 100 high, an icon line of 30 and text of 14, the column is 50 and starts 25 below
    // the top.
    const double top = box.top() + (box.height() - columnH) / 2;
    p.save();
    p.setPen(colors.textMuted);
    p.setFont(iconFont);
    p.drawText(QRectF(box.left(), top, box.width(), iconH), Qt::AlignCenter, ui::iconGlyph(icon));
    if (withText) {
        p.setFont(textFont);
        p.drawText(QRectF(textBox.left(), top + iconH + kGap, textBox.width(), textH), flags, text);
    }
    p.restore();
}

} // namespace tav::brainstorm
