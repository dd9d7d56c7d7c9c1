#pragma once

// The rules of the settings window: its size, its sections, and what the Appearance page marks
// as chosen.

#include "model/records/enums.h"
#include "model/records/user_settings.h"
#include "ui/theme/theme_palette.h"

#include <QList>
#include <QSize>

#include <optional>

namespace tav::settings {

// The smaller of 90 % of the window and 1000 × 680.
QSize settingsDialogSize(const QSize &window);

// The page a section shows: `space` shows the Appearance page.
model::SettingsSection pageOfSection(model::SettingsSection section);

// The custom palette of the stored text, when it is usable.
std::optional<ui::ThemePalette> storedCustomPalette(const model::UserSettings &settings);

// Whether a theme card shows as chosen. The active palette is the custom one when the theme id
// selects it and its text is usable, else the preset of the theme id (else Dark or Light by the
// dark flag); the custom card is chosen whenever the theme id selects it.
bool presetCardSelected(const ui::ThemePalette &preset, const model::UserSettings &settings);
bool customCardSelected(const model::UserSettings &settings);

// The five accent swatches, violet (the default accent) first.
const QList<qint64> &accentSwatches();

} // namespace tav::settings
