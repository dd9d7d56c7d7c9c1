#pragma once

#include <QColor>

namespace tav::ui {

// The colour of a 32-bit ARGB value (alpha in the top byte).
inline QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// The 32-bit ARGB value of a colour.
inline quint32 argbValue(const QColor &color)
{
    return color.rgba();
}

// Each channel (alpha, red, green, blue as fractions) moved from a towards b by t and clamped
// to 0..1; t above 1 extrapolates beyond b. Channels are rounded to the nearest byte.
QColor mix(const QColor &a, const QColor &b, double t);

// The colour with its alpha replaced (not multiplied) by round(255 × opacity).
QColor withOpacity(const QColor &color, double opacity);

// WCAG 2.0 relative luminance of the colour's red, green and blue; alpha is ignored.
double relativeLuminance(const QColor &color);

// 0xFF111111 on a background whose relative luminance is above 0.5, white otherwise.
QColor readableTextColor(const QColor &background);

// WCAG contrast ratio (lighter + 0.05) / (darker + 0.05), from 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);

} // namespace tav::ui
