#include "app/startup/startup.h"

#include "app/app_state.h"
#include "app/file_exchange_services.h"
#include "app/shell/app_root.h"
#include "app/startup/exit_hook.h"
#include "app/startup/second_instance_screen.h"
#include "app/startup/single_instance_lock.h"
#include "base/clock.h"
#include "base/log.h"
#include "model/repositories/stores.h"
#include "platform/app_version.h"
#include "platform/install_folder.h"
#include "platform/open_file_channel.h"
#include "services/sync/client/http_transport.h"
#include "services/sync/client/service_endpoints.h"
#include "services/update/update_controller.h"
#include "services/update/update_key.h"
#include "services/update/usage_counter.h"
#include "ui/color/recent_colors.h"
#include "ui/theme/theme_transition.h"
#include "ui/theme/toolkit_theme.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QTimer>

namespace tav::app {

namespace {

constexpr const char *kDismissedKey = "updateWeggeklickt";

// The stored minimum version against the running one, without network.
VersionLockStatus evaluateStartupLock(const QString &dataDirectory)
{
    const QString running = platform::appVersion().version;
    try {
        const VersionLockStatus status = update::evaluateStoredVersionLock(
            running, dataDirectory, update::localToday(systemClock()));
        if (status.isLocked())
            logInfo(QStringLiteral("Fassung %1 ist abgelaufen - gesperrt").arg(running));
        return status;
    } catch (const std::exception &e) {
        logInfo(QStringLiteral("Fassungspruefung beim Start fehlgeschlagen: %1")
                    .arg(QString::fromUtf8(e.what())));
        return VersionLockStatus::ok();
    }
}

// A swap killed between its two moves left the installed folder missing; started from the
// moved-aside copy, the application puts it back before anything else.
void recoverInterruptedSwap()
{
    const platform::SwapRecovery recovery
        = platform::restoreInterruptedSwap(platform::runningExecutablePath());
    if (recovery.outcome == platform::SwapRecovery::Outcome::restored)
        logWarn(QStringLiteral("Unterbrochener Update-Tausch: alte Fassung von %1 nach %2 "
                               "zurueckgestellt")
                    .arg(recovery.from, recovery.to));
    else if (recovery.outcome == platform::SwapRecovery::Outcome::failed)
        logError(QStringLiteral("Unterbrochener Update-Tausch: alte Fassung %1 nicht nach %2 "
                                "zurueckstellbar")
                     .arg(recovery.from, recovery.to),
            recovery.error);
}

update::UpdateSettings updateSettings(AppState &state, const QString &dataDirectory)
{
    update::UpdateSettings settings;
    settings.runningVersion = platform::appVersion().version;
    settings.dataDirectory = dataDirectory;
    settings.vendorSite = QUrl(sync::vendorSiteUrl());
    settings.publicKey = update::builtInUpdateKey();
    settings.pid = QString::number(QCoreApplication::applicationPid());
    model::Stores *stores = &state.stores();
    settings.readDismissed = [stores]() -> std::optional<QString> {
        if (!stores->isUiStateOpen())
            return std::nullopt;
        const store::Value stored = stores->uiStateGet(QLatin1String(kDismissedKey));
        if (stored.kind() != store::Value::Kind::Text)
            return std::nullopt;
        return QString::fromStdString(stored.asText());
    };
    settings.storeDismissed = [stores](const QString &version) {
        if (stores->isUiStateOpen())
            stores->uiStatePut(QLatin1String(kDismissedKey), store::Value(version.toStdString()));
    };
    return settings;
}

} // namespace

Started::Started() = default;
Started::Started(Started &&) noexcept = default;
Started::~Started()
{
    window.reset();
    if (usage)
        update::setProcessUsageCounter(nullptr);
}

Started startApplication(QApplication &app, const QString &dataDirectory)
{
    Started started;
    const QStringList files = platform::OpenFileChannel::filesFromArguments(app.arguments());
    const QString socket = platform::OpenFileChannel::socketNameFor(dataDirectory);
    if (!mayRunAsApplication(acquireSingleInstanceLock(dataDirectory))) {
        started.secondInstance = true;
        // A second start with files hands them to the running copy and ends without a window;
        // the notice shows only without files or when the hand-over failed.
        if (!files.isEmpty() && platform::OpenFileChannel::handOver(socket, files))
            return started;
        auto notice = std::make_unique<SecondInstanceScreen>();
        notice->resize(560, 360);
        started.window = std::move(notice);
        return started;
    }

    recoverInterruptedSwap();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A copy locked at start shows only the update-required screen for the whole run: nothing
    // checks the saved session, so no profile opens, nothing syncs, the local API never listens
    // and handed-over files wait (they need an open profile).
    const VersionLockStatus lock = evaluateStartupLock(dataDirectory);
    started.state = std::make_unique<AppState>(dataDirectory, !lock.isLocked());
    AppState &state = *started.state;
    // The local API server and the open-file import start here once they exist.
    started.usage = std::make_unique<update::UsageCounter>(
        sync::makeNetworkTransport(), sync::initialSyncServerUrl(), systemClock());
    update::UsageCounter *usage = started.usage.get();
    update::setProcessUsageCounter(usage);
    state.stores().setUsageCounter([](const QString &key) { update::countUsage(key); });
    auto *flush = new QTimer(usage);
    flush->setInterval(900 * 1000);
    QObject::connect(flush, &QTimer::timeout, usage, [usage] { usage->flushIfDue(); });
    flush->start();

    // A new theme or accent fades in over 200 ms.
    auto *transition = new ui::ThemeTransition(
        state.theme().value(),
        [&app](const ui::AppTheme &theme) { ui::installToolkitTheme(app, theme); }, &state);
    QObject::connect(&state, &AppState::themeChanged, transition,
        [transition, &state] { transition->setTarget(state.theme().value()); });
    ui::setShortcutBindingsContext(&app, &state.shortcutBindings());
    // Every colour picker, in the window or in a popup of it, remembers into the open profile.
    ui::setRecentColorsContext(&app, &state.recentColors());

    auto root = std::make_unique<AppRoot>(state, lock);
    root->resize(1280, 800);
    // Files from the command line, from later starts and dropped on the window.
    FileExchangeServices &exchange = state.fileExchange();
    exchange.attachWindow(root.get());
    if (!exchange.channel().listen(socket))
        logWarn(QStringLiteral("Dateiübergabe nicht möglich: ") + socket);
    exchange.channel().addPendingFiles(files);
    AppRoot *rootView = root.get();
    started.exitHook = new ExitHook(rootView, usage, rootView);
    started.updates = new update::UpdateController(
        updateSettings(state, dataDirectory), sync::makeNetworkTransport(), rootView);
    update::UpdateController *updates = started.updates;
    QObject::connect(updates, &NotifierBase::changed, rootView,
        [rootView, updates] { rootView->setReportedLock(updates->value().lock); });
    QObject::connect(updates, &update::UpdateController::quitRequested, started.exitHook,
        &ExitHook::requestQuit);
    rootView->setUpdateController(updates);
    updates->checkForUpdate();
    started.window = std::move(root);
    return started;
}

} // namespace tav::app
