/*
 * Builds and reads the JSON text frames of the live channel with free functions that keep no
 * state. Going out, each builder starts from an object with its "type" and adds the fields of one
 * message, writing absent values as null in most cases. Coming in, a frame passes the size checks,
 * the JSON limits and the parser before dispatch picks a reader by "type". The readers below
 * dispatch report bad input by throwing, and readLiveMessage turns that into an empty result, so a
 * caller gets a complete message or none.
 */
#include "services/sync/live/live_protocol.h"

#include "base/errors.h"
#include "services/sync/client/reply_limits.h"
#include "services/sync/client/service_endpoints.h"

namespace tav::sync {

QUrl liveUrl(const QString &serverUrl)
{
    QString text = serverUrl.trimmed();
    if (text.startsWith(QLatin1String("http")))
        text = QStringLiteral("ws") + text.mid(4);
    QUrl url(text);
    QString path = url.path();
    // A loop, because several slashes may trail: "/api//" shrinks to "/api", and a bare "/" to an
    // empty path, which then gives "/live".
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/live"));
    return url;
}

bool liveUrlMayCarryToken(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("wss"))
        return true;
    if (scheme != QLatin1String("ws"))
        return false;
    // The copy goes to the credentials check under the scheme "http", so plain ws follows the same
    // host rule as plain http requests.
    QUrl http(url);
    http.setScheme(QStringLiteral("http"));
    return mayCarryCredentials(http);
}

namespace {

// Keeps the key in the message when there is no value. An empty string stays an empty string and
// does not become null.
Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

Json typed(const char *type)
{
    Json out = Json::object();
    out["type"] = type;
    return out;
}

// Sends the size, not the far corner: a box from (10, 20) to (110, 70) goes out as x 10, y 20, w
// 100, h 50.
Json rectObject(const QRectF &r)
{
    Json out = Json::object();
    out["x"] = r.x();
    out["y"] = r.y();
    out["w"] = r.width();
    out["h"] = r.height();
    return out;
}

} // namespace

Json helloMessage(const QString &token)
{
    Json out = typed("hello");
    out["token"] = token.toStdString();
    return out;
}

Json watchMessage(const QStringList &spaceIds)
{
    Json out = typed("watch");
    // Created as an array up front, so that no spaces give an empty list and not null.
    Json spaces = Json::array();
    for (const QString &id : spaceIds)
        spaces.push_back(id.toStdString());
    out["spaces"] = std::move(spaces);
    return out;
}

Json pingMessage()
{
    return typed("ping");
}

// Writes every field each time, null when unset. sameJsonMap looks only at the keys of its first
// argument, so a cleared field that was left out here would not count as a change.
Json presenceMessage(const QStringList &activeItemIds,
    const std::optional<model::PeerActivity> &activity, const std::optional<QString> &area,
    const std::optional<QString> &docId, const std::optional<QString> &spaceId)
{
    Json out = typed("presence");
    out["spaceId"] = textOrNull(spaceId);
    out["area"] = textOrNull(area);
    out["docId"] = textOrNull(docId);
    Json ids = Json::array();
    for (const QString &id : activeItemIds)
        ids.push_back(id.toStdString());
    out["activeItemIds"] = std::move(ids);
    out["activity"] = activity ? Json(model::enumName(*activity).toStdString()) : Json(nullptr);
    return out;
}

Json cursorMessage(
    const std::optional<QPointF> &position, const std::optional<QRectF> &viewport, double zoom)
{
    Json out = typed("cursor");
    out["x"] = position ? Json(position->x()) : Json(nullptr);
    out["y"] = position ? Json(position->y()) : Json(nullptr);
    // Without a viewport the zoom argument is dropped, since it has no place of its own in the
    // message.
    if (viewport) {
        Json v = rectObject(*viewport);
        v["zoom"] = zoom;
        out["viewport"] = std::move(v);
    } else {
        out["viewport"] = nullptr;
    }
    return out;
}

Json linkMessage(const std::optional<LinkPreview> &preview)
{
    Json out = typed("link");
    if (preview) {
        const Json fields = linkPreviewToJson(*preview);
        // The fields go beside "type", not into a nested object, so a field that was itself called
        // "type" would replace the message type.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            out[it.key()] = *it;
    }
    return out;
}

Json marqueeMessage(const std::optional<QRectF> &box)
{
    Json out = typed("marquee");
    out["box"] = box ? rectObject(*box) : Json(nullptr);
    return out;
}

Json draftMessage(const ItemDraft &draft)
{
    Json out = typed("draft");
    // Kept in a local because the loop's iterators point into it. The flat layout matches
    // dispatch, which hands the whole message to itemDraftFromJson.
    const Json fields = itemDraftToJson(draft);
    for (auto it = fields.begin(); it != fields.end(); ++it)
        out[it.key()] = *it;
    return out;
}

// The comparison runs one way: next {a: 1} against last {a: 1, b: 2} is true, while the two
// swapped give false.
bool sameJsonMap(const Json &next, const std::optional<Json> &last)
{
    if (!last || !last->is_object() || !next.is_object())
        return false;
    for (auto it = next.begin(); it != next.end(); ++it) {
        const auto found = last->find(it.key());
        if (found == last->end() || *found != *it)
            return false;
    }
    return true;
}

namespace {

QString requiredSpace(const Json &message, const std::function<bool(const QString &)> &known)
{
    const std::optional<QString> space = readText(message, "spaceId");
    // An empty callback counts as knowing no space, so it is tested before it is called.
    if (!space || !known || !known(*space))
        throw FormatError("live message: no known space");
    return *space;
}

qint64 requiredClient(const Json &message)
{
    const std::optional<qint64> client = readInteger(message, "clientId");
    if (!client)
        throw FormatError("live message: no client id");
    return *client;
}

// Picks the reader by "type" and fails by throwing, so a half-filled message is not returned. The
// braced initialisers run from left to right, which checks the space before the client id and the
// other fields.
LiveMessage dispatch(
    const Json &message, const std::function<bool(const QString &)> &known, DateTime now)
{
    const std::optional<QString> type = readText(message, "type");
    if (!type)
        throw FormatError("live message: no type");
    if (*type == QLatin1String("changed"))
        return LiveChanged {requiredSpace(message, known)};
    if (*type == QLatin1String("removed"))
        return LiveRemoved {requiredSpace(message, known)};
    if (*type == QLatin1String("presence")) {
        LivePresence presence {requiredSpace(message, known), {}};
        const auto it = message.find("peers");
        // A missing or null list means no peers. Another kind of value rejects the message, and
        // the count is checked before the first peer is read.
        if (it != message.end() && !it->is_null()) {
            if (!it->is_array())
                throw FormatError("live message: peers is not a list");
            if (it->size() > kPresenceLimits.maxPeers)
                throw FormatError("live message: too many peers");
            for (const Json &peer : *it)
                presence.peers.append(presencePeerFromJson(peer, now));
        }
        return presence;
    }
    if (*type == QLatin1String("cursor")) {
        LiveCursor cursor {requiredSpace(message, known), requiredClient(message), {}, {}, 1};
        const auto x = readCoordinate(message, "x");
        const auto y = readCoordinate(message, "y");
        // A position needs both coordinates; with only one of them the cursor has none, as when
        // both are null.
        if (x && y)
            cursor.position = QPointF(*x, *y);
        const auto it = message.find("viewport");
        // Anything but an object leaves the viewport empty and the zoom at its starting value of
        // 1.
        if (it != message.end() && it->is_object()) {
            cursor.viewport = readViewportRect(*it);
            cursor.zoom = readViewportZoom(*it);
        }
        return cursor;
    }
    if (*type == QLatin1String("draft"))
        return LiveDraft {
            requiredSpace(message, known), requiredClient(message), itemDraftFromJson(message)};
    if (*type == QLatin1String("marquee")) {
        LiveMarquee marquee {requiredSpace(message, known), requiredClient(message), {}};
        const auto it = message.find("box");
        if (it != message.end())
            marquee.box = readViewportRect(*it);
        return marquee;
    }
    if (*type == QLatin1String("link")) {
        LiveLink link {requiredSpace(message, known), requiredClient(message), {}};
        // "fromId" tells a running preview from an ended one, because linkMessage sends nothing
        // but the type when the preview ends.
        if (readText(message, "fromId"))
            link.preview = linkPreviewFromJson(message);
        return link;
    }
    throw FormatError("live message: unknown type");
}

} // namespace

std::optional<LiveMessage> readLiveMessage(
    const QString &text, const std::function<bool(const QString &)> &isKnownSpace, DateTime now)
{
    // A UTF-16 text of more than the limit in code units is more than the limit in UTF-8 too.
    if (size_t(text.size()) > kPresenceLimits.maxFrameBytes)
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    // The check is repeated on the bytes because one UTF-16 unit can take three in UTF-8:
    // 6,000,000 euro signs pass the first check but make 18,000,000 bytes, over the 16 MiB limit.
    if (size_t(utf8.size()) > kPresenceLimits.maxFrameBytes)
        return std::nullopt;
    try {
        JsonLimits limits;
        limits.maxDepth = kPresenceLimits.maxDepth;
        // A single string may be as long as the whole frame, so the frame size is what bounds it.
        limits.maxStringBytes = kPresenceLimits.maxFrameBytes;
        const std::string_view view(utf8.constData(), size_t(utf8.size()));
        // Runs on the raw bytes before parseJson, so that text nested too deeply is refused before
        // a tree is built from it. The view only borrows from utf8, which has to live until
        // parsing is done.
        checkJsonLimits(view, limits);
        const Json message = parseJson(view);
        if (!message.is_object())
            return std::nullopt;
        return dispatch(message, isKnownSpace, now);
    } catch (const std::exception &) {
        // Failures of the limits, the parser and the readers all end here, so a bad frame costs
        // only itself.
        return std::nullopt;
    }
}

} // namespace tav::sync
