#pragma once

// What follows the pointer while event cards are dragged: a column 180 px wide of one chip for
// each of the first five dragged events and a line "+ <n> more" for the rest, at 55 % opacity.

#include "model/records/event.h"
#include "ui/theme/app_theme.h"

#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace tav::week {

using model::Event;

inline constexpr double kDragFeedbackWidth = 180;
inline constexpr double kDragFeedbackOpacity = 0.55;
inline constexpr int kDragFeedbackChips = 5;

// The chips' texts ("09:00  Title" for a timed event, else the title) and the more line (empty
// for five events or fewer).
struct DragFeedbackText
{
    QStringList chips;
    QString more;
};
DragFeedbackText dragFeedbackText(const QList<Event> &payload);

// The feedback image at the device pixel ratio given.
QPixmap renderDragFeedback(const QList<Event> &payload,
    const QHash<QString, qint64> &categoryColors, const ui::AppTheme &theme, double pixelRatio);

} // namespace tav::week
