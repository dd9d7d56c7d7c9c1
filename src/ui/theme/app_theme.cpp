/*
 * Turns a settings record into a theme and derives from it the colours and card shadows that views
 * draw with. Both onAccentColor and accentTint go through effectiveAccentColor, so the replacement
 * made there for a light palette reaches text and tints alike. Nothing is cached: each function
 * computes its result from its arguments.
 */
#include "ui/theme/app_theme.h"

#include "model/records/user_settings.h"
#include "ui/theme/colors.h"

namespace tav::ui {

AppTheme AppTheme::lerp(const std::optional<AppTheme> &other, double t) const
{
    if (!other)
        return *this;
    return AppTheme {t < 0.5 ? palette : other->palette, mix(accent, other->accent, t)};
}

QList<BoxShadow> AppTheme::cardShadows() const
{
    if (palette.isDark)
        return {};
    return {BoxShadow {argb(0x33000000), QPointF(0, 2), 4, 0},
        BoxShadow {argb(0x1F000000), QPointF(0, 16), 40, 0}};
}

QColor effectiveAccentColor(const AppTheme &theme)
{
    if (!theme.palette.isDark && argbValue(theme.accent) == 0xFFD4D4D4u)
        return argb(0xFF4D4D4D);
    return theme.accent;
}

QColor onAccentColor(const AppTheme &theme)
{
    return relativeLuminance(effectiveAccentColor(theme)) > 0.5 ? argb(0xFF111111)
                                                                : argb(0xFFFFFFFF);
}

QColor accentTint(const AppTheme &theme)
{
    return withOpacity(effectiveAccentColor(theme), 0.12);
}

AppTheme appThemeFromSettings(const model::UserSettings &settings)
{
    std::optional<ThemePalette> palette;
    if (settings.themeId && *settings.themeId == QLatin1String(kCustomPaletteId))
        palette = parseCustomPalette(settings.customPalette);
    // The palette is still empty here for a non-custom id and for custom text that failed to
    // parse. In the second case no preset carries the custom id, so darkMode decides.
    if (!palette)
        palette = presetPalette(settings.themeId, settings.darkMode);
    return AppTheme {*palette, argb(static_cast<quint32>(settings.accentColor & 0xFFFFFFFF))};
}

AppTheme defaultAppTheme()
{
    return AppTheme {presetPalette(QStringLiteral("dunkel"), true), argb(0xFF8B5CF6)};
}

} // namespace tav::ui
