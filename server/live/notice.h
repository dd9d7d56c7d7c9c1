#pragma once

// What one instance tells the others (and itself) about a change that live connections and
// waiting long polls must learn of.

#include <QString>

#include <optional>

namespace tav::server {

struct Notice
{
    enum class Kind {
        Changed, // a push changed the space; version is its new version
        Removed, // userId is no longer a member of spaceId
        UserDeleted, // the account userId is gone
        Joined, // userId became a member of spaceId
    };

    Kind kind = Kind::Changed;
    QString spaceId;
    QString userId;
    qint64 version = 0;
    QString origin; // the instance that sent it, so that it does not handle it twice

    // One line of compact JSON, and back; fromText gives none for anything malformed.
    QString toText() const;
    static std::optional<Notice> fromText(const QString &text);
};

} // namespace tav::server
