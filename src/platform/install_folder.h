#pragma once

// Where the running application is installed and whether it may replace itself there. On this
// platform an installed copy is the folder that holds bin/tavrino and assets/, marked by the
// manifest tavrino-install.json ({"version": "<version>"}) that scripts/package writes; a build
// tree has no manifest and is never replaced.

#include <QString>

#include <optional>

namespace tav::platform {

inline constexpr const char *kInstallManifestName = "tavrino-install.json";
inline constexpr const char *kInstalledExecutable = "bin/tavrino";

// True for /usr, /opt, /bin, /sbin, /lib, /snap and what lies below them: folders the
// system's package manager keeps.
bool isSystemPath(const QString &path);

// The version a manifest names, or none when the folder has no readable manifest.
std::optional<QString> readInstallManifest(const QString &folder);

struct InstallFolder
{
    bool replaceable = false;
    QString folder; // the installed folder (set when replaceable)
    QString workshop; // where a new folder is unpacked: ".tavrino-update" beside it
    QString reason; // why it cannot be replaced (set when not replaceable)
};

// The install folder of an executable: the folder above its bin/, when that holds a manifest,
// lies outside the system paths (/usr, /opt, /bin, /sbin, /lib, /snap and below) and the
// folder beside it takes a write probe (.tavrino-schreibprobe-<pid>).
InstallFolder detectInstallFolder(const QString &executablePath);

// The same for the running process (/proc/self/exe).
InstallFolder detectRunningInstallFolder();

// The running executable's resolved path.
QString runningExecutablePath();

// The swap script moves the installed folder aside as "<folder>.alt-<pid>" before it moves the
// new one in. Killed between the two moves, it leaves no installed folder. A copy started from
// such a moved-aside folder while "<folder>" is missing moves itself back (its executable keeps
// running from the new path).
struct SwapRecovery
{
    enum class Outcome { none, restored, failed };
    Outcome outcome = Outcome::none;
    QString from; // the moved-aside folder
    QString to; // the installed folder it belongs at
    QString error; // when failed
};
SwapRecovery restoreInterruptedSwap(const QString &executablePath);

} // namespace tav::platform
