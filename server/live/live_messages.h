#pragma once

// The messages of the live channel that the server passes on. Nothing a client sends is passed
// on as it came: only the known keys of a kind, each of the kind of value the application
// writes, make it into the relayed message; a message with a key of the wrong kind is dropped.

#include "base/json.h"

#include <QString>

#include <optional>

namespace tav::server {

// What a connection says about itself in a "presence" message.
// (Moving the JSON members never throws; clang-tidy cannot see that.)
struct PresenceReport // NOLINT(bugprone-exception-escape)
{
    std::optional<QString> spaceId; // none: in no team space (the personal space)
    Json area; // text or null
    Json docId; // text or null
    Json activeItemIds; // array of text
    Json activity; // "selected", "dragging", "editing" or null
};

std::optional<PresenceReport> readPresence(const Json &message);

// The message sent to the other connections of the space for a "cursor", "link", "marquee" or
// "draft" message: type, spaceId, clientId, then the message's own keys; none for a message of
// another type or of the wrong form.
std::optional<Json> relayMessage(const Json &message, const QString &spaceId, qint64 clientId);

} // namespace tav::server
