/*
 * Clamps each axis separately with the same helper.
 */
#include "ui/layout/popup_placement.h"

#include <algorithm>

namespace tav::ui {

QRectF keptInside(const QRectF &box, const QRectF &room)
{
    const auto along = [](double start, double length, double roomStart, double roomLength) {
        // In a room from 0 to 100, a 30 long box at 90 moves to 70; a 120 long one would go to
        // -20, so the outer max returns it to 0.
        return std::max(roomStart, std::min(start, roomStart + roomLength - length));
    };
    return {along(box.left(), box.width(), room.left(), room.width()),
        along(box.top(), box.height(), room.top(), room.height()), box.width(), box.height()};
}

} // namespace tav::ui
