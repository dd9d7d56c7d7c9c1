#pragma once

#include <QString>

#include <optional>

namespace tav::server {

class Database;

// Facts a running server keeps in its database for the administration commands, which run as
// processes of their own against the same storage.

// The base of invite links the server uses: its --public-url, else the address and the port it
// really listens on. With several instances over one database the last one started is recorded;
// they are meant to share one --public-url.
void recordPublicUrl(Database &db, const QString &url);
std::optional<QString> recordedPublicUrl(Database &db);

} // namespace tav::server
