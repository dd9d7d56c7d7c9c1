/*
 * Draws the translucent image that hangs at the pointer while events are dragged. dragFeedbackText
 * chooses the texts, and renderDragFeedback measures them, sizes a pixmap to fit and paints chip
 * after chip downwards. Both walk the payload from its front in the same order, so chip i belongs
 * to payload[i].
 */
#include "week/cards/event_drag_feedback.h"

#include "ui/theme/typography.h"
#include "week/cards/event_card_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tav::week {

namespace {

constexpr double kChipPadding = 10;
constexpr double kChipGap = 4;

} // namespace

// Seven events give five chips and "+ 2 more"; an empty payload gives neither.
DragFeedbackText dragFeedbackText(const QList<Event> &payload)
{
    DragFeedbackText text;
    for (qsizetype i = 0; i < payload.size() && i < kDragFeedbackChips; ++i) {
        const Event &event = payload[i];
        text.chips.append(
            event.startTime ? *event.startTime + QStringLiteral("  ") + event.title : event.title);
    }
    if (payload.size() > kDragFeedbackChips)
        text.more = QStringLiteral("+ %1 more").arg(payload.size() - kDragFeedbackChips);
    return text;
}

QPixmap renderDragFeedback(const QList<Event> &payload,
    const QHash<QString, qint64> &categoryColors, const ui::AppTheme &theme, double pixelRatio)
{
    const DragFeedbackText text = dragFeedbackText(payload);
    const QFont chipFont = ui::bodyFont(12, 500);
    const QFont moreFont = ui::bodyFont(10);
    const QFontMetricsF chipMetrics(chipFont);
    const QFontMetricsF moreMetrics(moreFont);
    const double chipHeight = std::ceil(chipMetrics.height() + 2 * kChipPadding);
    // Gaps lie only between chips: three chips take 3 * chipHeight + 8. The max keeps an empty
    // list from counting minus one gap.
    double height
        = text.chips.size() * chipHeight + std::max<qsizetype>(0, text.chips.size() - 1) * kChipGap;
    if (!text.more.isEmpty())
        height += kChipGap + moreMetrics.height();
    QPixmap pixmap(
        QSize(int(kDragFeedbackWidth * pixelRatio), int(std::ceil(height * pixelRatio))));
    // From here on the painter works in logical pixels; at ratio 1.5 the 180 wide column covers
    // 270 device pixels.
    pixmap.setDevicePixelRatio(pixelRatio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(kDragFeedbackOpacity);
    double y = 0;
    for (qsizetype i = 0; i < text.chips.size(); ++i) {
        // The half pixel inset centres the 1 px outline on a pixel row, so that it is neither
        // blurred nor cut off.
        const QRectF box(0.5, y + 0.5, kDragFeedbackWidth - 1, chipHeight - 1);
        QPainterPath path;
        path.addRoundedRect(box, kCardRadius, kCardRadius);
        painter.fillPath(path, theme.palette.card);
        painter.setPen(QPen(eventCategoryColor(payload[i], categoryColors, theme), 1));
        painter.drawPath(path);
        painter.setFont(chipFont);
        painter.setPen(theme.palette.text);
        const QRectF inner = box.adjusted(kChipPadding, 0, -kChipPadding, 0);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            chipMetrics.elidedText(text.chips[i], Qt::ElideRight, inner.width()));
        // After the last chip y already includes the gap counted above the more line.
        y += chipHeight + kChipGap;
    }
    if (!text.more.isEmpty()) {
        painter.setFont(moreFont);
        painter.setPen(theme.palette.textSecondary);
        painter.drawText(QRectF(0, y, kDragFeedbackWidth, moreMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text.more);
    }
    return pixmap;
}

} // namespace tav::week
