#pragma once

#include "accounts/account_store.h"
#include "base/clock.h"
#include "base/notifier.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "settings/logic/search_item.h"
#include "settings/window/settings_services.h"
#include "store/zell.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/app_theme.h"

#include <QObject>

#include <memory>
#include <optional>

class QWidget;

namespace tav::accounts {
class AuthController;
}
namespace tav::api {
class ApiServer;
}
namespace tav::accounts::ui {
class AccountOperations;
class AuthActions;
} // namespace tav::accounts::ui
namespace tav::ui {
class RecentColors;
}
namespace tav::sync {
class SyncController;
}
namespace tav::settings {
class QuickSearchState;
class SettingsNotifier;
} // namespace tav::settings
namespace tav::week {
class WeekPlannerState;
}

namespace tav::app {

class AppRouter;
class FileExchangeServices;
class SidebarState;

// The long-lived objects of the application, made once at start and passed by reference to
// whoever needs them: the engine and the profile's stores, the router, the sidebar state, the
// theme and the shortcut bindings. Nothing here is a global.
class AppState : public QObject
{
    Q_OBJECT
public:
    // Starts the sign-in check of the stored session at once unless told not to (tests).
    explicit AppState(
        const QString &dataDirectory, bool checkSessionAtStart = true, QObject *parent = nullptr);
    ~AppState() override;

    store::Zell &engine() { return m_engine; }
    const Clock &clock() const { return m_clock; }
    model::ProfileStorage &profiles() { return m_profiles; }
    model::Stores &stores() { return *m_stores; }
    accounts::AccountStore &accounts() { return m_accounts; }
    sync::SyncController &syncController() { return *m_sync; }
    accounts::AuthController &auth() { return *m_auth; }
    // The local HTTP API: made here, not listening; the sign-in flow switches it.
    api::ApiServer &apiServer() { return *m_api; }
    // The account screens' view of the controller and the account operations.
    accounts::ui::AuthActions &authActions() { return *m_authActions; }
    // Raised by synchronisation: the server refused the session, or removed the user from the
    // named team space. The shell turns each into a notice.
    Notifier<bool> &sessionRejectedFlag();
    Notifier<std::optional<QString>> &removedSpaceName();
    AppRouter &router() { return *m_router; }
    SidebarState &sidebar() { return *m_sidebar; }

    // Raised by the search shortcut; the quick switcher takes the focus on every rise.
    const Notifier<int> &searchFocusRequests() const { return m_searchFocusRequests; }
    void requestSearchFocus() { m_searchFocusRequests.set(m_searchFocusRequests.value() + 1); }

    // The board open on the board page.
    const Notifier<std::optional<QString>> &selectedBoardId() const { return m_selectedBoardId; }
    void setSelectedBoardId(std::optional<QString> id) { m_selectedBoardId.set(std::move(id)); }

    // The theme every view draws with, and the effective shortcut bindings.
    const Notifier<ui::AppTheme> &theme() const { return m_theme; }
    void setTheme(const ui::AppTheme &theme);
    const ui::ShortcutBindingsNotifier &shortcutBindings() const { return m_bindings; }
    // The colours picked last, shared by every colour picker; each profile keeps its own.
    ui::RecentColors &recentColors() { return *m_recentColors; }
    // The week planner's state that outlives its page (week, selection, clipboard, undo).
    week::WeekPlannerState &weekPlanner() { return *m_weekPlanner; }
    // Reads the settings record of the open profile again (theme and shortcut overrides);
    // without a profile the defaults apply.
    void reloadSettings();
    // The settings record of the open profile with its writers; the theme and the bindings
    // follow it.
    settings::SettingsNotifier &settings() { return *m_settings; }
    // What the settings window reads and calls.
    settings::SettingsServices &settingsServices() { return m_settingsServices; }
    // The quick switcher's index and recent items.
    settings::QuickSearchState &quickSearch() { return *m_quickSearch; }
    // Opens a result of the quick switcher: switches to its space when needed, then shows the
    // board, brainstorm or folder (a space is the switch alone).
    void openSearchItem(const settings::SearchItem &item);
    // The feedback dialog over the window of the context, posting through the sync server with
    // the stored token (none when sent without a name).
    void openFeedbackDialog(QWidget *context);
    // Puts what the page shows first among the recent items: the selected board on "/tasks",
    // the selected brainstorm on "/brainstorm".
    void rememberShownItem();

    // A choice of the New menus: "brainstorm" opens the library's new-brainstorm dialog, "board"
    // asks for a name and makes the board in the current space (both only while the current
    // space may be edited); "join" opens the dialog that joins a team space by its invite link,
    // "space" the one that makes a team space on this computer.
    void newItemRequested(const QString &value, QWidget *context);

    // The image store, export and import, and the files handed over by the desktop.
    FileExchangeServices &fileExchange() { return *m_fileExchange; }

signals:
    void themeChanged();

private:
    store::Zell m_engine;
    SystemClock m_clock;
    model::ProfileStorage m_profiles;
    std::unique_ptr<model::Stores> m_stores;
    accounts::AccountStore m_accounts;
    std::unique_ptr<sync::SyncController> m_sync;
    std::unique_ptr<api::ApiServer> m_api;
    std::unique_ptr<accounts::AuthController> m_auth;
    std::unique_ptr<accounts::ui::AccountOperations> m_accountOperations;
    std::unique_ptr<accounts::ui::AuthActions> m_authActions;
    AppRouter *m_router;
    SidebarState *m_sidebar;
    Notifier<int> m_searchFocusRequests {0};
    Notifier<std::optional<QString>> m_selectedBoardId;
    Notifier<ui::AppTheme> m_theme;
    ui::ShortcutBindingsNotifier m_bindings;
    ui::RecentColors *m_recentColors;
    settings::SettingsNotifier *m_settings;
    settings::SettingsServices m_settingsServices;
    settings::QuickSearchState *m_quickSearch;
    int m_settingsRevision = 0;
    std::unique_ptr<week::WeekPlannerState> m_weekPlanner;
    bool m_profileSettingsLoaded = false;
    std::unique_ptr<FileExchangeServices> m_fileExchange;
};

} // namespace tav::app
