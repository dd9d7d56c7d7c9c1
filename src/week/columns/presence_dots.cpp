/*
 * Draws up to three overlapping dots for the co-viewers of a day, against the right edge of a box,
 * and joins their first names for a tooltip. The tooltip also names the viewers beyond the third.
 */
#include "week/columns/presence_dots.h"

#include <QPainter>

namespace tav::week {

namespace {

constexpr double kDot = 9;
constexpr double kStep = 6;
constexpr int kShown = 3;

} // namespace

double presenceDotsWidth(qsizetype count)
{
    const qsizetype n = std::min<qsizetype>(count, kShown);
    // Dots overlap by 3 px: one is 9 wide, two 15, three or more 21.
    return n == 0 ? 0 : (n - 1) * kStep + kDot;
}

void paintPresenceDots(
    QPainter &painter, const QRectF &box, const QList<CoViewer> &viewers, const QColor &background)
{
    const double width = presenceDotsWidth(viewers.size());
    if (width == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double left = box.right() - width;
    const double top = box.center().y() - kDot / 2;
    for (int i = 0; i < kShown && i < viewers.size(); ++i) {
        const QRectF dot(left + kStep * i, top, kDot, kDot);
        painter.setPen(Qt::NoPen);
        painter.setBrush(viewers[i].color);
        painter.drawEllipse(dot);
        painter.setPen(QPen(background, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2 px ring is inset by 1 to stay inside the dot, which separates it from the
        // neighbour it overlaps.
        painter.drawEllipse(dot.adjusted(1, 1, -1, -1));
    }
    painter.restore();
}

QString presenceTooltip(const QList<CoViewer> &viewers)
{
    QStringList names;
    for (const CoViewer &viewer : viewers)
        names.append(viewer.name.section(QLatin1Char(' '), 0, 0));
    return names.join(QStringLiteral(", "));
}

} // namespace tav::week
