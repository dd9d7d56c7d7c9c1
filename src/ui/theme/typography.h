#pragma once

#include "ui/theme/app_theme.h"

#include <QChar>
#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace tav::ui {

// The families of the application's bundled fonts; nothing else is drawn with.
inline constexpr char kBodyFontFamily[] = "IBM Plex Mono";
inline constexpr char kHeadingFontFamily[] = "JetBrains Mono";
inline constexpr char kIconFontFamily[] = "lucide";

// Sizes are logical pixels; weights on the 100 to 900 scale.
QFont bodyFont(double pixels, int weight = 400);
QFont headingFont(double pixels, int weight = 400);
QFont iconFont(double pixels);

// Sets a size in logical pixels, fractional sizes included.
void setFontPixels(QFont &font, double pixels);

// A glyph of the icon font by its code point (see icons.h).
inline QString iconGlyph(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

// Draws an icon glyph centred in the rectangle.
void drawGlyph(
    QPainter &painter, const QRectF &rect, char32_t codePoint, double pixels, const QColor &color);

// The text styles of the toolkit theme.
enum class TextStyle {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineMedium,
    titleLarge,
    titleMedium,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
};

QFont textStyleFont(TextStyle style);
QColor textStyleColor(const AppTheme &theme, TextStyle style);

// The application's default font (the toolkit theme makes it the application font).
QFont applicationFont();

} // namespace tav::ui
