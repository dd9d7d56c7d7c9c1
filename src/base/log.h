#pragma once

// The application's log: one text file "tavrino.log" in the data directory, one entry per call,
// "<local ISO time>  <LEVEL>  <message>\n". Best effort: no function here ever throws, and when
// the file could not be prepared at start the whole run logs nothing.

#include <QString>

#include <exception>
#include <optional>

namespace tav {

class Clock;

// Prepares the log file in the data directory: creates the directory, moves a log larger than
// 1,048,576 bytes aside to "tavrino.log.old", creates the file, and writes the start line.
// Called once, by start-up.
void openLogFile(const QString &dataDirectory);

// Appends one entry; does nothing while logging is off.
void writeLogLine(const QString &level, const QString &message);
void logInfo(const QString &message);
void logWarn(const QString &message);
// The message, then the error's text on its own line ("null" when there is none), then the
// stack's lines when a stack is given.
void logError(const QString &message, const std::optional<QString> &error,
    const std::optional<QString> &stack = std::nullopt);
void logError(const QString &message, const std::exception &error,
    const std::optional<QString> &stack = std::nullopt);

// The path of the log file, or none while logging is off.
std::optional<QString> logFilePath();

// The name of the running operating system as written in the start line ("linux", "macos").
QString operatingSystemName();

// Test hooks: the clock the time stamps come from, and turning logging off again.
void setLogClock(const Clock *clock);
void resetLogForTesting();

} // namespace tav
