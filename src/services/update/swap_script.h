#pragma once

// The shell script that replaces the installed folder once the application has ended. The
// script's text is fixed; every path reaches it only as a positional argument, so no name of a
// folder is ever read as shell code.

#include "platform/install_folder.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tav::update {

// A prepared update: the script and its first four arguments (the application's pid, the new
// folder, the installed folder, the update log), and the install folder it replaces.
struct PreparedUpdate
{
    QString script;
    QString pid;
    QString newFolder;
    QString installedFolder;
    QString logPath;
    platform::InstallFolder install;
};

// The script's text. Arguments: PID NEU ZIEL LOG START GRENZE.
QString swapScriptText();

// Writes the script as "swap.sh" into the attempt's private folder, made exclusively and
// executable by its owner only; its path, or none (with the reason in `error`).
std::optional<QString> writeSwapScript(const QString &attemptFolder, QString *error = nullptr);

// The six arguments of a run: the prepared four, START ("ja" when immediate, else "nein") and
// GRENZE ("600" when immediate, else "0").
QStringList swapScriptArguments(const PreparedUpdate &prepared, bool immediate);

// Starts /bin/sh with the script and its arguments, detached; true when it started.
bool runSwapScript(const PreparedUpdate &prepared, bool immediate);

} // namespace tav::update
