/*
 * Converts a notice to JSON text and back. The two directions must agree on the key names and on
 * the word for each kind, because the reader refuses words it does not know. Unreadable text gives
 * no notice instead of an exception, so a caller has one result to test.
 */
#include "server/live/notice.h"

#include "base/json.h"

namespace tav::server {

namespace {

// A new kind needs a case here and a branch in fromText; without the case it would be written as
// "changed".
const char *kindName(Notice::Kind kind)
{
    switch (kind) {
    case Notice::Kind::Changed:
        return "changed";
    case Notice::Kind::Removed:
        return "removed";
    case Notice::Kind::UserDeleted:
        return "userDeleted";
    case Notice::Kind::Joined:
        return "joined";
    }
    return "changed";
}

} // namespace

QString Notice::toText() const
{
    Json json = Json::object();
    json["kind"] = kindName(kind);
    json["spaceId"] = spaceId.toStdString();
    json["userId"] = userId.toStdString();
    json["version"] = version;
    // Left out when empty; fromText then keeps the default origin of a new Notice.
    if (!origin.isEmpty())
        json["origin"] = origin.toStdString();
    return QString::fromStdString(dumpJson(json));
}

std::optional<Notice> Notice::fromText(const QString &text)
{
    // A missing required key makes at() throw, which ends in the catch below like text that fails
    // to parse.
    try {
        const Json json = parseJson(text.toStdString());
        if (!json.is_object())
            return std::nullopt;
        Notice notice;
        const std::string kind = jsonString(json.at("kind"));
        if (kind == "changed")
            notice.kind = Kind::Changed;
        else if (kind == "removed")
            notice.kind = Kind::Removed;
        else if (kind == "userDeleted")
            notice.kind = Kind::UserDeleted;
        else if (kind == "joined")
            notice.kind = Kind::Joined;
        else
            return std::nullopt;
        notice.spaceId = QString::fromStdString(jsonString(json.at("spaceId")));
        notice.userId = QString::fromStdString(jsonString(json.at("userId")));
        notice.version = jsonInteger<qint64>(json.at("version"));
        if (json.contains("origin"))
            notice.origin = QString::fromStdString(jsonString(json.at("origin")));
        return notice;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace tav::server
