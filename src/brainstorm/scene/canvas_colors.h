#pragma once

#include <QColor>

namespace tav::brainstorm {

// The colours the canvas draws with, taken from the application theme when the theme changes,
// so that painting reads plain values.
struct CanvasColors
{
    bool dark = true;
    QColor page;
    QColor card;
    QColor bar;
    QColor raised;
    QColor inset; // the theme's inputFill
    QColor highlight;
    QColor text;
    QColor textSecondary;
    QColor textMuted;
    QColor border;
    QColor dot;
    QColor accent; // the effective accent colour

    // The colour of a stored colour value: a palette index, an ARGB colour, or grey for none.
    static QColor colorOf(qint64 value);
    // A colour with its alpha replaced by round(255 × opacity).
    static QColor withOpacity(QColor color, double opacity);
};

} // namespace tav::brainstorm
