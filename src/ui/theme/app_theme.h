#pragma once

#include "base/notifier.h"
#include "ui/theme/theme_palette.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPointF>

#include <optional>

namespace tav::model {
struct UserSettings;
}

namespace tav::ui {

// One shadow of a floating box.
struct BoxShadow
{
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spreadRadius = 0;

    friend bool operator==(const BoxShadow &, const BoxShadow &) = default;
};

// The application theme: a palette and the accent colour. Views colour with
// effectiveAccentColor, never with the raw accent.
struct AppTheme
{
    ThemePalette palette;
    QColor accent;

    // The blend towards another theme at fraction t: the palette switches in one step at 0.5,
    // the accent fades. Without another theme, this theme.
    AppTheme lerp(const std::optional<AppTheme> &other, double t) const;

    // Two shadows on a light palette, none on a dark one.
    QList<BoxShadow> cardShadows() const;

    friend bool operator==(const AppTheme &, const AppTheme &) = default;
};

// The accent every view draws with: the light grey FFD4D4D4 becomes FF4D4D4D on a light palette.
QColor effectiveAccentColor(const AppTheme &theme);

// FF111111 when the effective accent's relative luminance is above 0.5, else white.
QColor onAccentColor(const AppTheme &theme);

// The effective accent at 12 % opacity.
QColor accentTint(const AppTheme &theme);

// The theme of the settings record: the custom palette when the theme id selects it and its
// text is usable, else the preset of the theme id and dark mode; the accent of the record.
AppTheme appThemeFromSettings(const model::UserSettings &settings);

// The theme views use when none is installed: Dark with the violet accent FF8B5CF6.
AppTheme defaultAppTheme();

// The current theme for whoever watches it; its owner sets appThemeFromSettings of every new
// settings record (and installs it with installToolkitTheme).
using AppThemeNotifier = Notifier<AppTheme>;

} // namespace tav::ui

Q_DECLARE_METATYPE(tav::ui::AppTheme)
