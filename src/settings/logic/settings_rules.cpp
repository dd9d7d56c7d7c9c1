/*
 * Computes the settings window's size and page, and decides which theme card is marked. Card
 * selection depends on the stored theme id, the dark flag and whether the custom palette text
 * parses.
 */
#include "settings/logic/settings_rules.h"

#include <algorithm>
#include <cmath>

namespace tav::settings {

// A window of 1200 × 605 gives 1000 × 544: 1080 is capped at 1000, and 544.5 is rounded down.
QSize settingsDialogSize(const QSize &window)
{
    const int width = std::min(static_cast<int>(std::floor(window.width() * 0.9)), 1000);
    const int height = std::min(static_cast<int>(std::floor(window.height() * 0.9)), 680);
    return QSize(width, height);
}

model::SettingsSection pageOfSection(model::SettingsSection section)
{
    return section == model::SettingsSection::space ? model::SettingsSection::appearance : section;
}

namespace {

bool selectsCustom(const model::UserSettings &settings)
{
    return settings.themeId && *settings.themeId == QLatin1String(ui::kCustomPaletteId);
}

} // namespace

std::optional<ui::ThemePalette> storedCustomPalette(const model::UserSettings &settings)
{
    return ui::parseCustomPalette(settings.customPalette);
}

bool presetCardSelected(const ui::ThemePalette &preset, const model::UserSettings &settings)
{
    // With the custom id but text that does not parse, the check goes on to the preset that
    // presetPalette picks for these settings.
    if (selectsCustom(settings) && storedCustomPalette(settings))
        return false;
    return ui::presetPalette(settings.themeId, settings.darkMode).id == preset.id;
}

bool customCardSelected(const model::UserSettings &settings)
{
    return selectsCustom(settings);
}

const QList<qint64> &accentSwatches()
{
    // With the alpha byte FF these values exceed a signed 32-bit integer, hence qint64.
    static const QList<qint64> swatches {
        0xFF8B5CF6, 0xFF3B82F6, 0xFF10B981, 0xFFF59E0B, 0xFFEF4444};
    return swatches;
}

} // namespace tav::settings
