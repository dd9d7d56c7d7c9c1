#pragma once

// The messages of the live channel: the address, what the application sends (each one JSON
// object in one text frame, keys in a fixed order) and the reading of what the server sends.

#include "base/json.h"
#include "services/sync/presence/presence_records.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <variant>

namespace tav::sync {

// The WebSocket address of a server URL: "http" becomes "ws" ("https" becomes "wss"), the
// path loses its trailing "/" and gains "/live".
QUrl liveUrl(const QString &serverUrl);
// Whether the bearer token may travel to the address: wss, or ws to a loopback host.
bool liveUrlMayCarryToken(const QUrl &url);

// --- Outgoing ----------------------------------------------------------------------------------

Json helloMessage(const QString &token);
Json watchMessage(const QStringList &spaceIds);
Json pingMessage();
Json presenceMessage(const QStringList &activeItemIds,
    const std::optional<model::PeerActivity> &activity, const std::optional<QString> &area,
    const std::optional<QString> &docId, const std::optional<QString> &spaceId);
// x and y null without a position; the zoom goes inside the viewport (none without one).
Json cursorMessage(
    const std::optional<QPointF> &position, const std::optional<QRectF> &viewport, double zoom);
// Only the type when the preview ended.
Json linkMessage(const std::optional<LinkPreview> &preview);
Json marqueeMessage(const std::optional<QRectF> &box);
Json draftMessage(const ItemDraft &draft);

// Whether every key of next holds the same value in last (none: false).
bool sameJsonMap(const Json &next, const std::optional<Json> &last);

// --- Incoming ----------------------------------------------------------------------------------

struct LiveChanged
{
    QString spaceId;
};
struct LivePresence
{
    QString spaceId;
    QList<PresencePeer> peers;
};
struct LiveCursor
{
    QString spaceId;
    qint64 clientId = 0;
    std::optional<QPointF> position;
    std::optional<QRectF> viewport;
    double zoom = 1;
};
struct LiveDraft
{
    QString spaceId;
    qint64 clientId = 0;
    ItemDraft draft;
};
struct LiveMarquee
{
    QString spaceId;
    qint64 clientId = 0;
    std::optional<QRectF> box;
};
struct LiveLink
{
    QString spaceId;
    qint64 clientId = 0;
    std::optional<LinkPreview> preview;
};
struct LiveRemoved
{
    QString spaceId;
};
using LiveMessage = std::variant<LiveChanged, LivePresence, LiveCursor, LiveDraft, LiveMarquee,
    LiveLink, LiveRemoved>;

// Reads one frame of the server. None for a frame that is dropped whole: larger than 16 MiB,
// not JSON, nested deeper than 16, not an object, of an unknown type, without its space or
// client id, for a space that isKnownSpace does not know, or with any value of the wrong kind
// or out of its limits. now is the time a peer's cursor is taken as seen.
std::optional<LiveMessage> readLiveMessage(
    const QString &text, const std::function<bool(const QString &)> &isKnownSpace, DateTime now);

} // namespace tav::sync
