#pragma once

#include "accounts/auth_state.h"
#include "base/notifier.h"
#include "model/records/space.h"
#include "platform/app_version.h"
#include "services/sync/sync_state.h"
#include "settings/logic/profile_picture_upload.h"
#include "ui/shortcuts/shortcut_registry.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tav::settings {

class SettingsNotifier;

// What the settings window reads and calls outside itself. The application fills it once; the
// dialogs of the account screens and the sync controller's operations come in as functions, so
// that the settings link no other screen's library.
struct SettingsServices
{
    SettingsNotifier *settings = nullptr;
    const ui::ShortcutBindingsNotifier *bindings = nullptr;
    const Notifier<accounts::AuthState> *auth = nullptr;
    const Notifier<sync::SyncState> *sync = nullptr;
    const Notifier<QList<model::Space>> *spaces = nullptr;

    // The server client with the stored token and the refresh of the space list.
    PictureUpload pictureUpload;
    // The file dialog for one picture; none when nothing was chosen.
    std::function<std::optional<QString>(QWidget *context)> choosePictureFile;

    // Not awaited: the screens follow the sign-in state.
    std::function<void()> signOut;
    // The account dialogs, over the window of the context.
    std::function<void(QWidget *context)> openChangePassword;
    std::function<void(QWidget *context)> openDeleteAccount;

    // The feedback dialog, over the window of the context.
    std::function<void(QWidget *context)> openFeedback;

    // The release notes in the browser.
    QString changelogUrl;
    std::function<platform::AppVersion()> appVersion;
};

} // namespace tav::settings
