/*
 * Reads and writes the settings record in the engine's settings box, and wraps both operations in
 * a pair of functions. Reading falls back to a default record, while a failing write passes its
 * exception to the caller.
 */
#include "settings/logic/settings_store.h"

#include "base/log.h"
#include "store/box.h"
#include "store/value.h"
#include "store/zell.h"

namespace tav::settings {

namespace {

const char *const kSettingsBox = "settings";

} // namespace

std::shared_ptr<store::Box> settingsBoxIfOpen(store::Zell &engine)
{
    if (!engine.isBoxOpen(kSettingsBox))
        return nullptr;
    return engine.findOpenBox(kSettingsBox);
}

model::UserSettings loadSettings(store::Zell &engine)
{
    try {
        if (const std::shared_ptr<store::Box> box = settingsBoxIfOpen(engine)) {
            const store::Value value = box->get(std::string(model::kUserSettingsKey));
            // The pointer is null when the value holds no such record, and the defaults below are
            // returned.
            if (const auto *settings = value.asRecord<model::UserSettings>())
                return *settings;
        }
    } catch (const std::exception &error) {
        logError(QStringLiteral("Einstellungen nicht lesbar"), error);
    }
    return model::UserSettings {};
}

void saveSettings(store::Zell &engine, const model::UserSettings &settings)
{
    const std::shared_ptr<store::Box> box = settingsBoxIfOpen(engine);
    if (!box)
        return;
    box->put(std::string(model::kUserSettingsKey), store::Value::record(settings));
}

SettingsStore::SettingsStore(Load load, Save save)
    : m_load(std::move(load))
    , m_save(std::move(save))
{ }

SettingsStore SettingsStore::forEngine(store::Zell &engine)
{
    // Both lambdas look the box up on each call, so a switch of profile needs no new store. They
    // hold a reference, so the engine must outlive every copy of this store.
    return SettingsStore([&engine] { return loadSettings(engine); },
        [&engine](const model::UserSettings &settings) { saveSettings(engine, settings); });
}

} // namespace tav::settings
