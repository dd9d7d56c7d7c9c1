/*
 * Builds the fonts for text and icons and maps each text style to a font and a colour. The text
 * fonts pass through one helper that sets families, weight and smoothing, and both text and icon
 * fonts get their size from setFontPixels. Text style colours come from the theme's palette, while
 * their fonts don't depend on the theme.
 */
#include "ui/theme/typography.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace tav::ui {
namespace {

QFont familyFont(const char *family, double pixels, int weight)
{
    QFont font;
    // The other bundled text family stands in for glyphs the first one lacks.
    const QString first = QString::fromLatin1(family);
    const QString second = first == QLatin1String(kBodyFontFamily)
        ? QString::fromLatin1(kHeadingFontFamily)
        : QString::fromLatin1(kBodyFontFamily);
    font.setFamilies({first, second});
    // The cast passes the number straight through, so callers must give a weight on QFont's own
    // scale.
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setStyleStrategy(QFont::PreferAntialias);
    setFontPixels(font, pixels);
    return font;
}

} // namespace

void setFontPixels(QFont &font, double pixels)
{
    // QFont takes pixel sizes only as integers. The tolerance lets a computed size such as
    // 13.9999999999 still count as 14.
    if (std::abs(pixels - std::round(pixels)) < 1e-9) {
        font.setPixelSize(static_cast<int>(std::lround(pixels)));
        return;
    }
    // Fractional sizes go through points, 72 to the inch, using the primary screen's logical
    // density: 12.5 pixels at 96 dpi gives 9.375 points. Without a GUI application or a screen, 96
    // is assumed.
    double dpi = 96.0;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (QScreen *screen = app->primaryScreen())
            dpi = screen->logicalDotsPerInchY();
    font.setPointSizeF(pixels * 72.0 / dpi);
}

QFont bodyFont(double pixels, int weight)
{
    return familyFont(kBodyFontFamily, pixels, weight);
}

QFont headingFont(double pixels, int weight)
{
    return familyFont(kHeadingFontFamily, pixels, weight);
}

QFont iconFont(double pixels)
{
    QFont font;
    // The icon family stands alone, with no text family listed behind it.
    font.setFamilies({QString::fromLatin1(kIconFontFamily)});
    setFontPixels(font, pixels);
    return font;
}

void drawGlyph(
    QPainter &painter, const QRectF &rect, char32_t codePoint, double pixels, const QColor &color)
{
    // Saving and restoring keeps the icon font and pen from leaking into the caller's later
    // drawing.
    painter.save();
    painter.setFont(iconFont(pixels));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, iconGlyph(codePoint));
    painter.restore();
}

QFont textStyleFont(TextStyle style)
{
    // There is no default case, so compilers can warn about a style missing here; the return after
    // the switch covers values outside the enumeration.
    switch (style) {
    case TextStyle::displayLarge:
        return headingFont(32, 700);
    case TextStyle::displayMedium:
        return headingFont(24, 700);
    case TextStyle::displaySmall:
        return headingFont(20, 700);
    case TextStyle::headlineMedium:
        return headingFont(18, 700);
    case TextStyle::titleLarge:
        return headingFont(16, 600);
    case TextStyle::titleMedium:
        return bodyFont(14, 500);
    case TextStyle::bodyLarge:
        return bodyFont(14);
    case TextStyle::bodyMedium:
        return bodyFont(12);
    case TextStyle::bodySmall:
        return bodyFont(11);
    case TextStyle::labelLarge:
        return headingFont(14, 600);
    case TextStyle::labelMedium:
        return bodyFont(12);
    }
    return bodyFont(14);
}

QColor textStyleColor(const AppTheme &theme, TextStyle style)
{
    switch (style) {
    case TextStyle::bodyMedium:
        return theme.palette.textSecondary;
    case TextStyle::bodySmall:
    case TextStyle::labelMedium:
        return theme.palette.textMuted;
    // Styles not named above, including ones added later, get the main text colour.
    default:
        return theme.palette.text;
    }
}

QFont applicationFont()
{
    return bodyFont(13);
}

} // namespace tav::ui
