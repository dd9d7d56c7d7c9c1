#include "app/fonts.h"
#include "base/log.h"
#include "base/paths.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrino"));

    tav::app::registerBundledFonts(tav::app::assetDirectory());
    const std::optional<QString> dataDirectoryWarning = tav::secureDataDirectory();
    tav::openLogFile(tav::dataDirectory());
    if (dataDirectoryWarning)
        tav::logWarn(*dataDirectoryWarning);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tavrino"));
    auto *label = new QLabel(QStringLiteral("Tavrino"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
