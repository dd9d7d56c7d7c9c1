/*
 * Wires one in-memory settings record, plain notifiers and recording callbacks into the services
 * that settings windows take. A setter called by a page goes through the settings notifier into
 * the record, and the resulting change signal refreshes the shortcut bindings, so a test can check
 * either end.
 */
#pragma once

// What the settings window's tests stand on: the record in memory (a save can be told to fail),
// the notifiers the window reads, and the services filled with them.

#include "accounts/auth_state.h"
#include "base/notifier.h"
#include "model/records/space.h"
#include "services/sync/sync_state.h"
#include "settings/logic/settings_notifier.h"
#include "settings/window/settings_services.h"
#include "ui/shortcuts/shortcut_registry.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace tav::settings::test {

// The services hold pointers to the members, so the harness has to outlive every window built from
// them.
class SettingsHarness
{
public:
    SettingsHarness()
        : settings(SettingsStore([this] { return stored; },
            [this](const model::UserSettings &next) {
                // Asked on each save, so a test can let a window open normally and make a later
                // save fail.
                if (failing)
                    throw std::runtime_error("disk full");
                ++writes;
                stored = next;
            }))
    {
        services.settings = &settings;
        services.bindings = &bindings;
        services.auth = &auth;
        services.sync = &sync;
        services.spaces = &spaces;
        services.signOut = [this] { calls << QStringLiteral("signOut"); };
        services.changelogUrl = QStringLiteral("http://127.0.0.1:1/changelog.php");
        services.appVersion = [] {
            return platform::AppVersion {QStringLiteral("1.4.2"), QStringLiteral("57")};
        };
        // Keeps the bindings in step with the record. Without it a recorded shortcut would be
        // stored, but the bindings would still hold the old keys.
        QObject::connect(&settings, &NotifierBase::changed, &settings,
            [this] { bindings.set(ui::effectiveShortcutBindings(settings.value())); });
    }

    // Publishes a signed-in account. Call it before opening a page that should be built with one.
    void signIn()
    {
        accounts::AuthState state;
        state.status = model::AuthStatus::signedIn;
        // The account has to exist before its fields are filled in.
        state.account = accounts::Account {};
        state.account->id = QStringLiteral("u1");
        state.account->name = QStringLiteral("Mira Holt");
        state.account->email = QStringLiteral("mira@example.org");
        auth.set(state);
    }

    // Declared before the notifier because members are built in this order and the notifier reads
    // the record while it is being built.
    model::UserSettings stored;
    int writes = 0;
    bool failing = false;
    SettingsNotifier settings;
    // Starts with the shortcuts of a default record; the connection made in the constructor
    // replaces them after each change.
    ui::ShortcutBindingsNotifier bindings {ui::effectiveShortcutBindings(model::UserSettings {})};
    Notifier<accounts::AuthState> auth;
    Notifier<sync::SyncState> sync;
    Notifier<QList<model::Space>> spaces;
    SettingsServices services;
    // What the services were asked to do, in order.
    QStringList calls;
};

} // namespace tav::settings::test
