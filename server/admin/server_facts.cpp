/*
 * Stores the public URL as one named row, which each recording overwrites, so that another process
 * on the same database can read it back.
 */
#include "server/admin/server_facts.h"

#include "server/storage/database.h"

namespace tav::server {

namespace {

const QString kPublicUrl = QStringLiteral("public_url");

} // namespace

void recordPublicUrl(Database &db, const QString &url)
{
    db.exec(QStringLiteral("INSERT INTO server_facts (name, value) VALUES (?, ?)"
                           " ON CONFLICT (name) DO UPDATE SET value = excluded.value"),
        {kPublicUrl, url});
}

std::optional<QString> recordedPublicUrl(Database &db)
{
    const auto row = db.selectOne(
        QStringLiteral("SELECT value FROM server_facts WHERE name = ?"), {kPublicUrl});
    // A stored empty text counts as nothing recorded, just like a missing row.
    if (!row || (*row)[0].toString().isEmpty())
        return std::nullopt;
    return (*row)[0].toString();
}

} // namespace tav::server
