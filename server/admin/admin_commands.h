#pragma once

#include <QTextStream>

namespace tav::server {

struct CommandLine;

// Runs one administration command against the database the server uses and tells running
// instances what they must pass on (a removed member hears "removed"). Returns the exit code.
int runAdminCommand(const CommandLine &commandLine, QTextStream &out, QTextStream &err);

} // namespace tav::server
