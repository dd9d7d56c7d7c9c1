#pragma once

#include "model/records/user_settings.h"

#include <functional>
#include <memory>

namespace tav::store {
class Box;
class Zell;
} // namespace tav::store

namespace tav::settings {

// The box "settings" of the open profile, or none while no profile's storage is open.
std::shared_ptr<store::Box> settingsBoxIfOpen(store::Zell &engine);

// The record stored under "app_settings", or a record with the defaults when the box is not open,
// holds no such record or cannot be read (the failure is logged).
model::UserSettings loadSettings(store::Zell &engine);

// Puts the record under "app_settings"; nothing when the box is not open. A failing write
// throws.
void saveSettings(store::Zell &engine, const model::UserSettings &settings);

// Where the settings record is read from and written to: the open profile's box in the
// application, something else in tests.
class SettingsStore
{
public:
    using Load = std::function<model::UserSettings()>;
    using Save = std::function<void(const model::UserSettings &)>;

    SettingsStore(Load load, Save save);
    // The box "settings" of whatever profile the engine has open at the moment of each call.
    static SettingsStore forEngine(store::Zell &engine);

    model::UserSettings load() const { return m_load(); }
    // Throws when the write fails.
    void save(const model::UserSettings &settings) const { m_save(settings); }

private:
    Load m_load;
    Save m_save;
};

} // namespace tav::settings
