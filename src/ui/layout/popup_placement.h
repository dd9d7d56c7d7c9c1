#pragma once

#include <QRectF>

namespace tav::ui {

// A floating box (a popup, a panel over a page) moved the least so that it lies inside the room;
// its size stays. A box larger than the room on an axis keeps its near edge at the room's (left,
// top), so that its beginning is seen.
QRectF keptInside(const QRectF &box, const QRectF &room);

} // namespace tav::ui
