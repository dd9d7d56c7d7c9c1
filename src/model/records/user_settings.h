#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace tav::model {

// The key of the settings record in its box.
inline constexpr char kUserSettingsKey[] = "app_settings";

// The changeable fields of the settings; a field left out (or none given) keeps its value.
struct UserSettingsChanges
{
    std::optional<bool> darkMode {};
    std::optional<qint64> accentColor {};
    std::optional<QMap<QString, QString>> shortcutOverrides {};
    std::optional<QString> themeId {};
    std::optional<QString> customPalette {};
};

// The one settings record of a profile, stored under the key "app_settings".
struct UserSettings
{
    bool darkMode = true;
    qint64 accentColor = 0xFF8B5CF6; // ARGB
    QMap<QString, QString> shortcutOverrides {}; // shortcut id to binding text
    std::optional<QString> themeId {}; // preset id; "eigenes" selects the custom palette
    std::optional<QString> customPalette {}; // text form of the custom palette

    UserSettings copyUserSettings(const UserSettingsChanges &changes = {}) const;

    friend bool operator==(const UserSettings &, const UserSettings &) = default;
};

} // namespace tav::model
