/*
 * Builds the application's long-lived objects, connects them, and carries out the choices that
 * touch several of them, such as opening a search result or an entry of the New menus. Sign-in
 * changes and newly opened storage lead to reloadSettings(); the settings notifier's change then
 * sets the theme and the bindings. The settings window gets its actions as lambdas that call back
 * into these objects. Construction order matters, because later objects take references to earlier
 * ones, and the destructor releases some of them by hand, users before what they use.
 */
#include "app/app_state.h"

#include "app/file_exchange_services.h"

#include "accounts/auth_controller.h"
#include "accounts/ui/account/account_dialog.h"
#include "accounts/ui/account/account_operations.h"
#include "accounts/ui/account/controller_auth_actions.h"
#include "accounts/ui/spaces/join_space_dialog.h"
#include "accounts/ui/spaces/new_space_dialog.h"
#include "app/shell/app_router.h"
#include "app/shell/sidebar_state.h"
#include "base/log.h"
#include "boards/dialogs/new_board_dialog.h"
#include "brainstorm/library/library_dialogs.h"
#include "model/records/user_settings.h"
#include "model/repositories/collapsed_folders_notifier.h"
#include "platform/app_version.h"
#include "services/api/api_server.h"
#include "services/sync/client/http_transport.h"
#include "services/sync/client/service_endpoints.h"
#include "services/sync/sync_controller.h"
#include "services/update/feedback_sender.h"
#include "services/update/ui/feedback_dialog.h"
#include "settings/logic/quick_search_state.h"
#include "settings/logic/settings_notifier.h"
#include "ui/color/recent_colors.h"
#include "ui/navigation/sidebar_rows.h"
#include "week/logic/week_planner_state.h"

#include <QApplication>
#include <QFileDialog>
#include <QSet>
#include <QWidget>

namespace tav::app {

// The members are initialised in the order of their declaration: the stores need the engine and
// the clock, and the synchronisation, recent colours and quick search need the stores. Theme and
// bindings start with the defaults until a settings change replaces them.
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
    , m_settings(new settings::SettingsNotifier(settings::SettingsStore::forEngine(m_engine), this))
    , m_quickSearch(new settings::QuickSearchState(*m_stores, this))
{
    m_router->setUsageCounter([this](const QString &event) { m_stores->countUsage(event); });
    m_weekPlanner = std::make_unique<week::WeekPlannerState>(*m_stores, m_clock);
    m_api = std::make_unique<api::ApiServer>(m_profiles, *m_stores);
    accounts::AuthController::Services services {
        m_accounts, m_profiles, *m_stores, *m_sync, m_clock};
    // Both callbacks go through m_api, so the server has to exist before the controller, which may
    // begin its session check while it is being constructed.
    services.applyHttpApiSetting = [this] { m_api->applySetting(); };
    services.stopApiServer = [this] { m_api->stop(); };
    m_auth = std::make_unique<accounts::AuthController>(std::move(services), checkSessionAtStart);
    m_accountOperations
        = std::make_unique<accounts::ui::AccountOperations>(*m_auth, m_accounts, *m_sync);
    m_authActions
        = std::make_unique<accounts::ui::ControllerAuthActions>(*m_auth, *m_accountOperations);
    // A profile opened on sign-in brings its own theme and shortcuts; signing out returns to
    // the defaults.
    connect(&m_auth->state(), &NotifierBase::changed, this, [this] {
        const bool signedIn = m_auth->state().value().status == model::AuthStatus::signedIn;
        // The sign-in state can change without crossing between signed in and not signed in.
        // Comparing with the remembered flag, which starts as false, limits the reload to real
        // crossings: signed out to signed in reloads once, and a further change while signed in
        // does nothing here.
        if (signedIn != m_profileSettingsLoaded) {
            m_profileSettingsLoaded = signedIn;
            reloadSettings();
            // The open board was the account's; the next one starts without.
            if (!signedIn)
                m_selectedBoardId.set(std::nullopt);
        }
    });
    // Every opening of a profile's storage reads its settings record; the theme and the
    // bindings follow the record.
    m_settingsRevision = m_stores->storageRevision();
    connect(&m_stores->currentSpaceId(), &NotifierBase::changed, this, [this] {
        // An equal revision means the settings were already read for this storage, so a mere
        // switch of space keeps them. reloadSettings() notes the new revision, which stops the
        // next switch from reading again.
        if (m_stores->storageRevision() != m_settingsRevision)
            reloadSettings();
    });
    // Theme and bindings are both compared with their present value, the theme inside setTheme(),
    // so a change to some other setting does not make every view redraw or rebind its shortcuts.
    connect(m_settings, &NotifierBase::changed, this, [this] {
        const model::UserSettings &settings = m_settings->value();
        setTheme(ui::appThemeFromSettings(settings));
        ui::ShortcutBindings bindings = ui::effectiveShortcutBindings(settings);
        if (bindings != m_bindings.value())
            m_bindings.set(std::move(bindings));
    });

    m_settingsServices.settings = m_settings;
    m_settingsServices.bindings = &m_bindings;
    m_settingsServices.auth = &m_auth->state();
    m_settingsServices.sync = &m_sync->state();
    m_settingsServices.spaces = &m_stores->spaces();
    m_settingsServices.pictureUpload.client = [this]() -> std::optional<sync::SyncHttpClient> {
        // Checked at each call rather than once here, because the token can come and go while the
        // settings services live on. Without one the upload gets no client.
        if (!m_sync->state().value().token)
            return std::nullopt;
        return m_sync->createServerClient();
    };
    // The new picture reaches the page through the members' records of the space list.
    m_settingsServices.pictureUpload.refreshSpaces
        = [this](settings::UploadDone done) { m_sync->refreshSpaces(std::move(done)); };
    m_settingsServices.choosePictureFile = [](QWidget *context) -> std::optional<QString> {
        const QString path
            = QFileDialog::getOpenFileName(context, QStringLiteral("Choose a picture"), QString(),
                QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
        // The file dialog returns an empty path when it is cancelled; callers see that as no
        // choice.
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    m_settingsServices.signOut = [this] { m_auth->signOut(); };
    m_settingsServices.openChangePassword = [this](QWidget *context) {
        accounts::ui::AccountDialog::open(
            context, *m_authActions, accounts::ui::AccountDialogMode::changePassword);
    };
    m_settingsServices.openDeleteAccount = [this](QWidget *context) {
        accounts::ui::AccountDialog::open(
            context, *m_authActions, accounts::ui::AccountDialogMode::deleteAccount);
    };
    m_settingsServices.openFeedback = [this](QWidget *context) { openFeedbackDialog(context); };
    m_settingsServices.changelogUrl = sync::vendorSiteUrl() + QStringLiteral("/changelog.php");
    m_settingsServices.appVersion = [] { return platform::appVersion(); };
    // Made last, since its constructor already asks this object for the stores and its callbacks
    // reach the sync controller.
    m_fileExchange = std::make_unique<FileExchangeServices>(*this, dataDirectory);
}

AppState::~AppState()
{
    // The screens' adapters go before the controller they point at.
    m_fileExchange.reset();
    // The actions were built on the controller and the operations, the operations on the
    // controller, and the controller's callbacks use m_api. Each therefore goes before what it
    // uses, while the stores and the sync controller, needed by all of them, are left to the
    // member destructors.
    m_authActions.reset();
    m_accountOperations.reset();
    m_auth.reset();
    m_api.reset();
}

void AppState::setTheme(const ui::AppTheme &theme)
{
    // Returning on an equal theme keeps both the notifier and themeChanged() quiet. Otherwise the
    // value is set first, so that slots of the signal read the new theme.
    if (theme == m_theme.value())
        return;
    m_theme.set(theme);
    emit themeChanged();
}

void AppState::reloadSettings()
{
    // Noted before the rebuild, so a change of the current space raised during it finds the
    // revisions equal and does not start a second reload.
    m_settingsRevision = m_stores->storageRevision();
    m_settings->rebuild();
}

void AppState::openSearchItem(const settings::SearchItem &item)
{
    // The switch comes first so that the selections, the folder lookup and the page change below
    // act in the item's own space.
    if (item.spaceId != m_stores->currentSpaceId().value())
        m_stores->setCurrentSpace(item.spaceId);
    switch (item.kind) {
    case model::HitKind::board:
        m_selectedBoardId.set(item.id);
        m_quickSearch->recents().rememberRecent(model::HitKind::board, item.id);
        m_sidebar->setArea(model::SidebarArea::boards);
        m_router->go(QStringLiteral("/tasks"));
        break;
    case model::HitKind::brainstorm:
        m_stores->setSelectedBrainstormId(item.id);
        m_quickSearch->recents().rememberRecent(model::HitKind::brainstorm, item.id);
        m_sidebar->setArea(model::SidebarArea::brainstorm);
        m_router->go(QStringLiteral("/brainstorm"));
        break;
    case model::HitKind::folder: {
        // The folder shows in its own area, with every collapsed folder above it opened.
        const std::optional<model::Folder> folder = m_stores->folderRepository().find(item.id);
        // A folder that is no longer found counts as not a board folder: the loop below is skipped
        // and the brainstorm area opens.
        const bool boardFolder = folder && folder->area == QLatin1String("board");
        model::CollapsedFoldersNotifier &collapsed = model::CollapsedFoldersNotifier::of(*m_stores);
        std::optional<model::Folder> at = folder;
        QSet<QString> seen;
        // Walks from the folder up through its parents and ends at a folder without one or at a
        // parent that is not found. The set guards against a circle: with A under B and B under A,
        // both are expanded once, and meeting A again ends the walk.
        while (at && !seen.contains(at->id)) {
            seen.insert(at->id);
            collapsed.expandBrainstormFolder(at->id);
            at = at->parentFolderId ? m_stores->folderRepository().find(*at->parentFolderId)
                                    : std::nullopt;
        }
        m_sidebar->setArea(
            boardFolder ? model::SidebarArea::boards : model::SidebarArea::brainstorm);
        // In a collapsed sidebar the folder just uncovered would stay out of sight.
        m_sidebar->setExpanded(true);
        m_router->go(boardFolder ? QStringLiteral("/tasks") : QStringLiteral("/brainstorm"));
        break;
    }
    case model::HitKind::space:
        break;
    }
}

void AppState::openFeedbackDialog(QWidget *context)
{
    if (!context)
        return;
    update::ui::FeedbackSending sending;
    // The address is copied when the dialog opens, whereas the server and the token are read only
    // on sending.
    sending.accountEmail = m_sync->state().value().accountEmail;
    sending.send = [this](bool reply, const QString &text, std::function<void(bool)> done) {
        // The sync state as it is when the message goes.
        const sync::SyncState &state = m_sync->state().value();
        update::sendFeedback(sync::makeNetworkTransport(), state.serverUrl, state.token,
            {text, reply, platform::appVersion().version}, std::move(done));
    };
    update::ui::openFeedbackDialog(context, std::move(sending));
}

void AppState::rememberShownItem()
{
    const QString path = m_router->currentPath();
    // The selection is tested together with the path, so a page with nothing selected, like every
    // other page, leaves the recent items as they are.
    if (path == QLatin1String("/tasks") && m_selectedBoardId.value())
        m_quickSearch->recents().rememberRecent(model::HitKind::board, *m_selectedBoardId.value());
    else if (path == QLatin1String("/brainstorm") && m_stores->selectedBrainstormId().value())
        m_quickSearch->recents().rememberRecent(
            model::HitKind::brainstorm, *m_stores->selectedBrainstormId().value());
}

Notifier<bool> &AppState::sessionRejectedFlag()
{
    return m_sync->sessionRejectedFlag();
}

Notifier<std::optional<QString>> &AppState::removedSpaceName()
{
    return m_sync->removedSpaceName();
}

void AppState::newItemRequested(const QString &value, QWidget *context)
{
    // Team spaces are joined and made whatever the role in the current space.
    if (value == QLatin1String("join")) {
        accounts::ui::JoinSpaceDialog::open(context, *m_sync, *m_stores, *m_authActions);
        return;
    }
    if (value == QLatin1String("space")) {
        accounts::ui::NewSpaceDialog::open(context, *m_stores);
        return;
    }
    // The choices below add to the current space, so without the right to edit it they end here
    // silently. An unknown value also passes through without effect.
    if (!m_stores->canEdit())
        return;
    if (value == QLatin1String("brainstorm")) {
        brainstorm::openNewBrainstormDialog(context, *m_stores);
    } else if (value == QLatin1String("board")) {
        boards::NewBoardDialog::open(context, *m_stores);
    }
}

} // namespace tav::app
