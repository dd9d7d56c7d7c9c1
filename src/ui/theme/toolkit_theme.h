#pragma once

#include "ui/theme/app_theme.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

namespace tav::ui {

// The look of the toolkit's own controls, derived from the application theme. Accent means the
// effective accent, on-accent onAccentColor.
struct ToolkitTheme
{
    bool dark = true;
    // Colour scheme.
    QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface;
    QColor pageBackground;
    // Elevations of floating surfaces (0 on dark palettes).
    int dialogElevation = 0;
    int menuElevation = 0;
    // Checkbox, radio button and switch colours.
    QColor checkboxFill, checkMark, checkboxFrame;
    QColor radioSelected, radioUnselected;
    QColor switchThumbOn, switchThumbOff, switchTrackOn, switchTrackOff;
    QColor switchOutlineOn, switchOutlineOff;
    // Tooltips.
    QColor tooltipBackground, tooltipText;
    // Text selection.
    QColor cursor, selection;

    friend bool operator==(const ToolkitTheme &, const ToolkitTheme &) = default;
};

ToolkitTheme toolkitTheme(const AppTheme &theme);

// The toolkit palette and style sheet of the theme.
QPalette toolkitPalette(const AppTheme &theme);
QString toolkitStyleSheet(const AppTheme &theme);

// Makes the theme the application's: style, palette, style sheet and the bundled fonts as the
// application font; attaches the theme for appThemeOf. Every widget repaints.
void installToolkitTheme(QApplication &app, const AppTheme &theme);

} // namespace tav::ui
