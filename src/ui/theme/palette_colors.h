#pragma once

#include <QColor>
#include <QList>

namespace tav::ui {

// Records keep a colour as one integer colour value: below 0 no colour (shown grey), 0 to 999 an
// index into the twelve-colour application palette (taken modulo 12), 1000 and above a 32-bit
// ARGB colour in the low 32 bits.

// The twelve colours of the application palette, by index.
const QList<QColor> &applicationPalette();

// The grey shown for a negative colour value.
QColor noColorGrey();

// The colour of a colour value. Pure and total.
QColor paletteColor(qint64 value);

// The non-negative 32-bit ARGB value of a colour (0 to 4294967295).
qint64 colorValueOf(const QColor &color);

} // namespace tav::ui
