#pragma once

// The co-viewers of a day, shown by the kit's presence badge in the day header of the week view
// and in the day cell of the month view. The live-presence side feeds them by day link; until it
// does, every day has none and no badge shows.

#include "ui/presence/item_presence_badge.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tav::week {

using CoViewer = ui::ItemPresenceBadge::Viewer;

// By day link ("tag:YYYY-MM-DD").
using DayCoViewers = QHash<QString, QList<CoViewer>>;

} // namespace tav::week
