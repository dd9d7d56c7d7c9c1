#include "app/app_state.h"
#include "app/startup/fonts.h"
#include "app/startup/startup.h"
#include "app/startup/toolkit_messages.h"
#include "base/log.h"
#include "base/paths.h"

#include <QApplication>
#include <QWidget>

#include <optional>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrino"));

    const QString dataDirectory = tav::dataDirectory();
    const std::optional<QString> dataDirectoryWarning = tav::secureDataDirectory();
    tav::openLogFile(dataDirectory);
    if (dataDirectoryWarning)
        tav::logWarn(*dataDirectoryWarning);
    tav::app::installToolkitMessageHandler();
    // Fonts come from the application's own assets only, registered once the log is open so
    // that a font that fails to load is logged.
    tav::app::registerBundledFonts(tav::app::assetDirectory());

    tav::app::Started started = tav::app::startApplication(app, dataDirectory);
    // A second start that handed its files to the running copy has nothing to show.
    if (!started.window)
        return 0;
    started.window->show();
    const int code = app.exec();
    // The window goes before the state it shows.
    started.window.reset();
    return code;
}
