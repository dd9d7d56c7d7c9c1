#pragma once

#include "ui/theme/app_theme.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace tav::ui {

// The hairline highlight along the top edge of a floating box: painted over the box's content,
// following its rounded corners and fading out downwards.
struct ThemedBorder
{
    QColor color;
    double radius = 0;

    // Paints over a box of the given rectangle; nothing for an empty box.
    void paint(QPainter &painter, const QRectF &box) const;

    friend bool operator==(const ThemedBorder &, const ThemedBorder &) = default;
};

// The palette's highlight at the corner radius of the box it decorates.
ThemedBorder themedBorder(const AppTheme &theme, double radius);

} // namespace tav::ui
