#pragma once

#include <QtGlobal>

namespace tav::app {

// Routes the toolkit's own messages into the log: warnings become WARN lines, critical and
// fatal messages ERROR lines; debug and info messages are left to the console. Every message
// is also passed on to the toolkit's default handler unchanged.
void installToolkitMessageHandler();

// The log line a toolkit message becomes, or nothing for levels that are not logged.
void logToolkitMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

} // namespace tav::app
