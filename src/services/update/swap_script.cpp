/*
 * Provides the shell script that swaps the program folder, stores it on disk and starts it. The
 * text is constant; what differs between runs travels in six arguments built from the prepared
 * update and the choice between an immediate and a later swap. The script has to be written before
 * it can be run, since the start hands its path to /bin/sh. From then on it works apart from the
 * application and reports to the update log alone.
 */
#include "services/update/swap_script.h"

#include "base/log.h"
#include "platform/detached_start.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tav::update {

// The old folder is renamed to a sibling of itself, then the new one takes its place; if that
// second move fails, the first is undone. The trap covers just the stretch between the moves: a
// signal during the wait ends the script with both folders untouched. The final rmdir removes the
// new folder's former parent only if it is empty.
QString swapScriptText()
{
    return QStringLiteral(R"SH(#!/bin/sh
# Tauscht den Programmordner von Tavrino aus, sobald das Programm beendet ist.
# Vom Programm selbst gestartet; geschrieben von src/services/update/swap_script.cpp.
set -u
PID=$1
NEU=$2
ZIEL=$3
LOG=$4
START=$5
GRENZE=$6
sag() {
    printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$*" >>"$LOG" 2>/dev/null
}
if [ ! -f "$NEU/bin/tavrino" ] || [ ! -x "$NEU/bin/tavrino" ]; then
    sag "FEHLER: neue Fassung unvollstaendig - nichts angefasst"
    exit 1
fi
sag "warte auf Prozess $PID (Grenze ${GRENZE})"
ZAEHLER=0
while kill -0 "$PID" 2>/dev/null; do
    ZAEHLER=$((ZAEHLER + 1))
    if [ "$GRENZE" != "0" ] && [ "$ZAEHLER" -gt "$GRENZE" ]; then
        sag "laeuft noch - abgebrochen, nichts angefasst"
        rm -rf -- "$NEU"
        exit 1
    fi
    sleep 0.1
done
ALT="$ZIEL.alt-$$"
# Zwischen den beiden Verschiebungen gibt es kein Programm: wer das Skript dort beendet
# (Herunterfahren), bekommt die alte Fassung zurueck. Gegen SIGKILL hilft das nicht; dann
# stellt sich die alte Fassung beim naechsten Start aus $ALT selbst zurueck.
zurueck() {
    if [ ! -e "$ZIEL" ] && [ -d "$ALT" ]; then
        if mv -- "$ALT" "$ZIEL"; then
            sag "alte Fassung zurueckgestellt"
        else
            sag "FEHLER: alte Fassung nicht zurueckstellbar - sie liegt in $ALT"
        fi
    fi
}
trap 'sag "abgebrochen durch Signal"; zurueck; exit 1' HUP INT TERM
if ! mv -- "$ZIEL" "$ALT"; then
    sag "FEHLER: alte Fassung nicht verschiebbar - nichts geaendert"
    exit 1
fi
if ! mv -- "$NEU" "$ZIEL"; then
    sag "FEHLER: neue Fassung nicht einsetzbar - stelle alte zurueck"
    zurueck
    exit 1
fi
trap - HUP INT TERM
sag "getauscht"
rm -rf -- "$ALT" 2>/dev/null
rmdir -- "$(dirname -- "$NEU")" 2>/dev/null
if [ "$START" = "ja" ]; then
    sag "starte neu"
    "$ZIEL/bin/tavrino" >/dev/null 2>&1 &
fi
sag "fertig"
exit 0
)SH");
}

std::optional<QString> writeSwapScript(const QString &attemptFolder, QString *error)
{
    const QString path = attemptFolder + QStringLiteral("/swap.sh");
    const QByteArray text = swapScriptText().toUtf8();
    // O_EXCL refuses an existing swap.sh instead of overwriting it. That file is not this call's
    // own, so the error path below leaves it alone.
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Skript %1 nicht anlegbar").arg(path);
        return std::nullopt;
    }
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    // Closed before the checks, so the descriptor is released on the failure path too.
    const bool closed = ::close(fd) == 0;
    // The mode given to open is reduced by the umask, while chmod sets exactly 0700. If any step
    // fails the file is removed, so no half-written script is left to run.
    if (done != text.size() || !closed || ::chmod(QFile::encodeName(path).constData(), 0700) != 0) {
        QFile::remove(path);
        if (error)
            *error = QStringLiteral("Skript %1 nicht schreibbar").arg(path);
        return std::nullopt;
    }
    return path;
}

QStringList swapScriptArguments(const PreparedUpdate &prepared, bool immediate)
{
    // The order must match $1 to $6 in the script. The limit counts rounds of 0.1 seconds: "600"
    // gives up after about a minute and deletes the new folder, "0" waits without end.
    return {prepared.pid, prepared.newFolder, prepared.installedFolder, prepared.logPath,
        immediate ? QStringLiteral("ja") : QStringLiteral("nein"),
        immediate ? QStringLiteral("600") : QStringLiteral("0")};
}

bool runSwapScript(const PreparedUpdate &prepared, bool immediate)
{
    QString error;
    // The script's path comes first, so sh reads it as the file to run and numbers the rest from
    // $1. Success here means that the shell was started, not that the folders were swapped.
    if (!platform::startDetached(QStringLiteral("/bin/sh"),
            QStringList {prepared.script} + swapScriptArguments(prepared, immediate), &error)) {
        logInfo(QStringLiteral("Update-Skript liess sich nicht starten: %1").arg(error));
        return false;
    }
    logInfo(QStringLiteral("Update-Skript losgeschickt (sofort: %1)")
                .arg(immediate ? QStringLiteral("true") : QStringLiteral("false")));
    return true;
}

} // namespace tav::update
