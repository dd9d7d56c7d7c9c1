/*
 * Supplies the editor's starting colours and measures the contrast of what those colours lead to.
 * The editor calls contrastChecks again after each change.
 */
#include "ui/theme_editor/custom_theme_rules.h"

#include "ui/theme/colors.h"
#include "ui/theme/theme_palette.h"

namespace tav::ui {

CustomColors defaultCustomColors()
{
    return CustomColors {
        argb(kDefaultCustomPage), argb(kDefaultCustomCard), argb(kDefaultCustomText)};
}

CustomColors initialCustomColors(const std::optional<QString> &storedPalette)
{
    // A missing result from the parser leads to the defaults; otherwise only three colours are
    // taken over from the palette.
    if (const std::optional<ThemePalette> palette = parseCustomPalette(storedPalette))
        return CustomColors {palette->page, palette->card, palette->text};
    return defaultCustomColors();
}

QString ContrastCheck::text() const
{
    return label + QStringLiteral("  ") + QString::number(ratio, 'f', 1) + QStringLiteral(":1");
}

QString ContrastCheck::hint() const
{
    // One decimal is always shown, so a minimum of 3 reads "3.0".
    return QStringLiteral("hard to read — ") + QString::number(minimum, 'f', 1)
        + QStringLiteral(" recommended");
}

QList<ContrastCheck> contrastChecks(const CustomColors &colors)
{
    // The ratios are taken from the derived palette because the secondary text colour exists only
    // there.
    const ThemePalette p = buildCustomPalette(colors.page, colors.card, colors.text);
    return {
        ContrastCheck {QStringLiteral("Text on card"), contrastRatio(p.text, p.card), 4.5},
        ContrastCheck {
            QStringLiteral("Secondary text on card"), contrastRatio(p.textSecondary, p.card), 3},
        ContrastCheck {QStringLiteral("Card on page"), contrastRatio(p.card, p.page), 1.1},
    };
}

} // namespace tav::ui
