#pragma once

// Starting a program that outlives the application: its end is not awaited, its output goes
// nowhere.

#include <QString>
#include <QStringList>

namespace tav::platform {

// Starts the program with the arguments, detached from this process; false (with the reason
// in `error`) when it could not be started.
bool startDetached(const QString &program, const QStringList &arguments, QString *error = nullptr);

} // namespace tav::platform
