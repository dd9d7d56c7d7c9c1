/*
 * Produces updated settings from a full copy, taking over the values the change set gives.
 */
#include "model/records/user_settings.h"

namespace tav::model {

UserSettings UserSettings::copyUserSettings(const UserSettingsChanges &changes) const
{
    UserSettings s = *this;
    s.darkMode = changes.darkMode.value_or(darkMode);
    s.accentColor = changes.accentColor.value_or(accentColor);
    if (changes.shortcutOverrides)
        s.shortcutOverrides = *changes.shortcutOverrides;
    // An unset themeId or customPalette keeps the current one, so this copy can replace them but
    // not clear them.
    if (changes.themeId)
        s.themeId = changes.themeId;
    if (changes.customPalette)
        s.customPalette = changes.customPalette;
    return s;
}

} // namespace tav::model
