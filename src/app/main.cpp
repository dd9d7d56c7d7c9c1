#include "app/app_root.h"
#include "app/app_state.h"
#include "app/fonts.h"
#include "app/second_instance_screen.h"
#include "app/single_instance_lock.h"
#include "app/toolkit_messages.h"
#include "base/log.h"
#include "base/paths.h"
#include "ui/toolkit_theme.h"
#include "ui/view_context.h"

#include <QApplication>
#include <QLocale>

namespace {

// The version check of a stored deadline comes with the updater; until then every start is
// unlocked.
tav::app::VersionLockStatus evaluateStartupLock()
{
    return tav::app::VersionLockStatus::ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrino"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrino"));

    const QString dataDirectory = tav::dataDirectory();
    tav::openLogFile(dataDirectory);
    tav::app::installToolkitMessageHandler();
    // Fonts come from the application's own assets only, registered once the log is open so
    // that a font that fails to load is logged.
    tav::app::registerBundledFonts(tav::app::assetDirectory());

    if (!tav::app::mayRunAsApplication(tav::app::acquireSingleInstanceLock(dataDirectory))) {
        tav::app::SecondInstanceScreen notice;
        notice.resize(560, 360);
        notice.show();
        return app.exec();
    }

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    tav::app::AppState state(dataDirectory);
    // The local API server, the open-file import and the usage counter start here once they
    // exist.
    const tav::app::VersionLockStatus lock = evaluateStartupLock();

    tav::ui::installToolkitTheme(app, state.theme().value());
    QObject::connect(&state, &tav::app::AppState::themeChanged, &app,
        [&app, &state] { tav::ui::installToolkitTheme(app, state.theme().value()); });
    tav::ui::setShortcutBindingsContext(&app, &state.shortcutBindings());

    tav::app::AppRoot root(state, lock);
    root.resize(1280, 800);
    root.show();
    return app.exec();
}
