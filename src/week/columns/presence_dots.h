#pragma once

// The co-viewers of a day, drawn where the day header and the month cell show them: up to three
// overlapping dots in the co-viewers' colours. The live-presence side feeds the plain values;
// until it does, every day has none and nothing is drawn.

#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace tav::week {

struct CoViewer
{
    QString name; // first word shown in the tooltip
    QColor color;
};

// By day link ("tag:YYYY-MM-DD").
using DayCoViewers = QHash<QString, QList<CoViewer>>;

// The width of the dots of n co-viewers (0 for none).
double presenceDotsWidth(qsizetype count);
// Paints the dots with their right end at the box's right edge, centred in its height.
void paintPresenceDots(
    QPainter &painter, const QRectF &box, const QList<CoViewer> &viewers, const QColor &background);
// "Ann, Bob" for the tooltip.
QString presenceTooltip(const QList<CoViewer> &viewers);

} // namespace tav::week
