#include "app/startup.h"

#include "app/app_root.h"
#include "app/app_state.h"
#include "app/file_exchange_services.h"
#include "app/second_instance_screen.h"
#include "app/single_instance_lock.h"
#include "base/log.h"
#include "platform/open_file_channel.h"
#include "ui/recent_colors.h"
#include "ui/toolkit_theme.h"
#include "ui/view_context.h"

#include <QApplication>
#include <QLocale>

namespace tav::app {

namespace {

// The version check of a stored deadline comes with the updater; until then every start is
// unlocked.
VersionLockStatus evaluateStartupLock()
{
    return VersionLockStatus::ok;
}

} // namespace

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

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    started.state = std::make_unique<AppState>(dataDirectory);
    AppState &state = *started.state;
    // The local API server, the open-file import and the usage counter start here once they
    // exist.
    const VersionLockStatus lock = evaluateStartupLock();

    ui::installToolkitTheme(app, state.theme().value());
    QObject::connect(&state, &AppState::themeChanged, &app,
        [&app, &state] { ui::installToolkitTheme(app, state.theme().value()); });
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
    started.window = std::move(root);
    return started;
}

} // namespace tav::app
