#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace tav::ui {

// The id under which the settings select the custom palette.
inline constexpr char kCustomPaletteId[] = "eigenes";

// The seventeen colours every view is drawn with, and whether they make a dark palette.
struct ThemePalette
{
    QString id;
    QString label;
    bool isDark = true;
    QColor page; // page background
    QColor panel; // panels and columns, between page and card
    QColor card; // cards
    QColor bar; // bars, title strips, menus, dialogs, snack bars
    QColor raised; // raised fills, chips, skeleton blocks
    QColor inputFill; // fill of text fields
    QColor hover; // hover background
    QColor highlight; // hairline along the top edge of floating boxes
    QColor faint; // faint foreground
    QColor faintFill; // faint fill
    QColor text; // primary text
    QColor textSecondary; // secondary text
    QColor textMuted; // muted text
    QColor border; // borders and dividers
    QColor borderStrong; // checkbox frames, outlined controls
    QColor dot; // the canvas's dot grid
    QColor emphasis; // emphasis outlines
    bool isCustom = false;

    friend bool operator==(const ThemePalette &, const ThemePalette &) = default;
};

// The five presets in the order the settings show them: Dark, Midnight, Nord, Light, Paper.
const QList<ThemePalette> &themePresets();

// The preset whose id equals the id exactly; without one, Dark when darkMode is set, else Light.
ThemePalette presetPalette(const std::optional<QString> &id, bool darkMode);

// The custom palette of its stored text "<page>,<card>,<text>" (unsigned decimal ARGB values,
// blanks around them allowed); none when the text is missing or unusable.
std::optional<ThemePalette> parseCustomPalette(const std::optional<QString> &text);

// The custom palette derived from its three colours.
ThemePalette buildCustomPalette(const QColor &page, const QColor &card, const QColor &text);

// The stored text of a custom palette.
QString customPaletteText(const QColor &page, const QColor &card, const QColor &text);

} // namespace tav::ui
