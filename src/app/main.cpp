#include "app/fonts.h"
#include "base/log.h"
#include "base/paths.h"
#include "ui/app_theme.h"
#include "ui/toolkit_theme.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrino"));

    // The log opens first so that a font that fails to load is recorded; the toolkit theme then
    // makes the bundled fonts the application's fonts.
    tav::openLogFile(tav::dataDirectory());
    tav::app::registerBundledFonts(tav::app::assetDirectory());
    tav::ui::installToolkitTheme(app, tav::ui::defaultAppTheme());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tavrino"));
    auto *label = new QLabel(QStringLiteral("Tavrino"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
