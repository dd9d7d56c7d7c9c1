#include "app/app_state.h"

#include "accounts/auth_controller.h"
#include "accounts/ui/account_operations.h"
#include "accounts/ui/controller_auth_actions.h"
#include "app/app_router.h"
#include "app/sidebar_state.h"
#include "base/log.h"
#include "brainstorm/library/library_dialogs.h"
#include "model/user_settings.h"
#include "services/sync/sync_controller.h"
#include "store/box.h"
#include "store/value.h"
#include "ui/recent_colors.h"
#include "ui/sidebar_rows.h"
#include "week/logic/week_planner_state.h"

#include <QApplication>
#include <QWidget>

namespace tav::app {

namespace {

std::optional<model::UserSettings> storedSettings(store::Zell &engine)
{
    try {
        const std::shared_ptr<store::Box> box = engine.findOpenBox("settings");
        if (!box)
            return std::nullopt;
        const store::Value value = box->get(std::string(model::kUserSettingsKey));
        if (const auto *settings = value.asRecord<model::UserSettings>())
            return *settings;
    } catch (const std::exception &error) {
        logError(QStringLiteral("Einstellungen nicht lesbar"), error);
    }
    return std::nullopt;
}

} // namespace

AppState::AppState(const QString &dataDirectory, bool checkSessionAtStart, QObject *parent)
    : QObject(parent)
    , m_profiles(m_engine)
    , m_stores(std::make_unique<model::Stores>(m_engine, m_clock))
    , m_accounts(dataDirectory, m_clock)
    , m_sync(std::make_unique<sync::SyncController>(*m_stores))
    , m_router(new AppRouter(this))
    , m_sidebar(new SidebarState(this))
    , m_theme(ui::defaultAppTheme())
    , m_bindings(ui::effectiveShortcutBindings(model::UserSettings {}))
    , m_recentColors(ui::RecentColors::forStores(*m_stores, this))
{
    m_router->setUsageCounter([this](const QString &event) { m_stores->countUsage(event); });
    m_weekPlanner = std::make_unique<week::WeekPlannerState>(*m_stores, m_clock);
    m_auth = std::make_unique<accounts::AuthController>(
        accounts::AuthController::Services {m_accounts, m_profiles, *m_stores, *m_sync, m_clock},
        checkSessionAtStart);
    m_accountOperations
        = std::make_unique<accounts::ui::AccountOperations>(*m_auth, m_accounts, *m_sync);
    m_authActions
        = std::make_unique<accounts::ui::ControllerAuthActions>(*m_auth, *m_accountOperations);
    // A profile opened on sign-in brings its own theme and shortcuts; signing out returns to
    // the defaults.
    connect(&m_auth->state(), &NotifierBase::changed, this, [this] {
        const bool signedIn = m_auth->state().value().status == model::AuthStatus::signedIn;
        if (signedIn != m_profileSettingsLoaded) {
            m_profileSettingsLoaded = signedIn;
            reloadSettings();
            // The open board was the account's; the next one starts without.
            if (!signedIn)
                m_selectedBoardId.set(std::nullopt);
        }
    });
}

AppState::~AppState()
{
    // The screens' adapters go before the controller they point at.
    m_authActions.reset();
    m_accountOperations.reset();
    m_auth.reset();
}

void AppState::setTheme(const ui::AppTheme &theme)
{
    if (theme == m_theme.value())
        return;
    m_theme.set(theme);
    emit themeChanged();
}

void AppState::reloadSettings()
{
    const model::UserSettings settings = storedSettings(m_engine).value_or(model::UserSettings {});
    setTheme(ui::appThemeFromSettings(settings));
    m_bindings.set(ui::effectiveShortcutBindings(settings));
}

void AppState::newItemRequested(const QString &value, QWidget *context)
{
    if (!m_stores->canEdit())
        return;
    if (value == QLatin1String("brainstorm")) {
        brainstorm::openNewBrainstormDialog(context, *m_stores);
    } else if (value == QLatin1String("board")) {
        ui::promptForName(context, QStringLiteral("Create"), QStringLiteral("New board"), QString(),
            [this](std::optional<QString> name) {
                if (!name || name->isEmpty())
                    return;
                m_stores->boards().createBoard(*name);
                m_router->go(QStringLiteral("/tasks"));
            });
    }
}

} // namespace tav::app
