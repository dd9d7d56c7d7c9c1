#pragma once

// The rules of the custom theme editor: its starting colours and its three contrast checks.

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace tav::ui {

// The colours the editor starts from without a usable stored palette, and goes back to on
// "Reset": the Dark preset's page, card and text.
inline constexpr quint32 kDefaultCustomPage = 0xFF0A0A0A;
inline constexpr quint32 kDefaultCustomCard = 0xFF1F1F1F;
inline constexpr quint32 kDefaultCustomText = 0xFFF2F2F2;

struct CustomColors
{
    QColor page;
    QColor card;
    QColor text;

    friend bool operator==(const CustomColors &, const CustomColors &) = default;
};

// The stored palette's three colours when its text is usable, else the defaults.
CustomColors initialCustomColors(const std::optional<QString> &storedPalette);
CustomColors defaultCustomColors();

// One WCAG contrast check of the derived palette against its recommended minimum. It passes at
// or above the minimum; the ratio is rounded only for display (4.46 shows 4.5 and fails).
struct ContrastCheck
{
    QString label;
    double ratio = 1;
    double minimum = 1;

    bool passes() const { return ratio >= minimum; }
    // The label, two blanks, the ratio with one decimal and ":1".
    QString text() const;
    // "hard to read — <minimum with one decimal> recommended".
    QString hint() const;
};

// "Text on card" (4.5), "Secondary text on card" (3) and "Card on page" (1.1) of the palette
// derived from the three colours.
QList<ContrastCheck> contrastChecks(const CustomColors &colors);

} // namespace tav::ui
