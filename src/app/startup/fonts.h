#pragma once

#include <QString>
#include <QStringList>

namespace tav::app {

// The folder of the application's own assets: "assets" beside the folder of the executable.
QString assetDirectory();

// Registers every font file in <assets>/fonts with the toolkit and returns the families that
// were added. The application draws only with these families.
QStringList registerBundledFonts(const QString &assetDirectory);

} // namespace tav::app
