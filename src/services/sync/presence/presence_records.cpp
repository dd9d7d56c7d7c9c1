/*
 * Turns the JSON of live messages into presence records and back. The small helpers settle what
 * counts as missing and which kind a value must have, the public read functions add the range, and
 * the record readers put these together and choose the defaults. The first bad value throws out of
 * the whole record reader, so a caller gets no half-filled record. The writers check nothing and
 * write null for an absent value, which the readers take as missing again. Nothing here keeps
 * state between calls.
 */
#include "services/sync/presence/presence_records.h"

#include "base/errors.h"

#include <cmath>
#include <string>

namespace tav::sync {

namespace {

[[noreturn]] void reject(const char *key, const char *why)
{
    throw FormatError(std::string("live message: ") + key + " " + why);
}

// The value under the key, or nullptr when it is missing or null.
const Json *present(const Json &object, const char *key)
{
    // A value that is not an object counts as one without keys, so the readers built on this give
    // none for it and do not throw. presencePeerFromJson therefore checks its argument itself.
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

double finiteNumber(const Json &value, const char *key)
{
    // The kind is checked first because get on a text would throw the JSON library's own error and
    // not a FormatError.
    if (!value.is_number())
        reject(key, "is not a number");
    const double v = value.get<double>();
    // The range checks of the callers rely on this: NaN compares false with everything, so it
    // would pass both "above the limit" and "not above 0".
    if (!std::isfinite(v))
        reject(key, "is not finite");
    return v;
}

QString limitedText(const Json &value, const char *key)
{
    if (!value.is_string())
        reject(key, "is not a text");
    // Taken by reference, so an oversized text is refused before it is copied or converted.
    const auto &utf8 = value.get_ref<const std::string &>();
    // A text of more than four bytes per character is too long whatever it holds.
    if (utf8.size() > size_t(kPresenceLimits.maxText) * 4)
        reject(key, "is too long");
    QString text = QString::fromStdString(utf8);
    // QString counts UTF-16 units, so a four-byte emoji counts as two: 151 of them are 604 bytes,
    // pass the first check and fail here with 302.
    if (text.size() > kPresenceLimits.maxText)
        reject(key, "is too long");
    return text;
}

} // namespace

bool ItemDraft::isEnded() const
{
    // These test whether a value is present, not whether it is zero: a draft with x = 0 is still
    // running.
    return !x && !y && !width && !height && !rotation && !columnId && !colorIndex
        && !fillColorIndex;
}

std::optional<QString> readText(const Json &object, const char *key)
{
    const Json *v = present(object, key);
    if (!v)
        return std::nullopt;
    return limitedText(*v, key);
}

std::optional<qint64> readInteger(const Json &object, const char *key)
{
    const Json *v = present(object, key);
    if (!v)
        return std::nullopt;
    // Cuts toward zero before the range check: 2.9 reads as 2 and -2.7 as -2, and a fraction is no
    // error.
    const double n = std::trunc(finiteNumber(*v, key));
    if (std::abs(n) > kPresenceLimits.maxInteger)
        reject(key, "is out of range");
    // Up to 2^53 a double holds whole numbers exactly, so the cast loses nothing and cannot
    // overflow.
    return static_cast<qint64>(n);
}

std::optional<double> readCoordinate(const Json &object, const char *key)
{
    const Json *v = present(object, key);
    if (!v)
        return std::nullopt;
    const double n = finiteNumber(*v, key);
    if (std::abs(n) > kPresenceLimits.maxCoordinate)
        reject(key, "is out of range");
    return n;
}

std::optional<double> readSize(const Json &object, const char *key)
{
    const Json *v = present(object, key);
    if (!v)
        return std::nullopt;
    const double n = finiteNumber(*v, key);
    if (n < 0 || n > kPresenceLimits.maxSize)
        reject(key, "is out of range");
    return n;
}

std::optional<QRectF> readViewportRect(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    // All four are read before any is missed, so a bad number throws even in an incomplete
    // rectangle: a w of -5 without an h is an error, not none.
    const auto x = readCoordinate(value, "x");
    const auto y = readCoordinate(value, "y");
    const auto w = readSize(value, "w");
    const auto h = readSize(value, "h");
    if (!x || !y || !w || !h)
        return std::nullopt;
    return QRectF(*x, *y, *w, *h);
}

double readViewportZoom(const Json &value)
{
    const Json *v = present(value, "zoom");
    if (!v)
        return 1;
    const double zoom = finiteNumber(*v, "zoom");
    if (zoom <= 0)
        reject("zoom", "is not above 0");
    return zoom;
}

PresencePeer presencePeerFromJson(const Json &object, DateTime now)
{
    if (!object.is_object())
        throw FormatError("live message: a peer is not an object");
    PresencePeer peer;
    peer.clientId = readInteger(object, "clientId").value_or(0);
    peer.userId = readText(object, "userId").value_or(QString());
    peer.name = readText(object, "name").value_or(QString());
    peer.area = readText(object, "area");
    peer.docId = readText(object, "docId");
    if (const Json *ids = present(object, "activeItemIds")) {
        if (!ids->is_array())
            reject("activeItemIds", "is not a list");
        // Counted before any id is read: 1000 ids pass, 1001 are refused.
        if (ids->size() > kPresenceLimits.maxActiveItems)
            reject("activeItemIds", "is too long");
        // A null in the list is not skipped as a null field is: it is no text, so it throws.
        for (const Json &id : *ids)
            peer.activeItemIds.append(limitedText(id, "activeItemIds"));
    }
    // More lenient than the other fields: an activity that is not a text is passed over without an
    // error.
    if (const Json *activity = present(object, "activity"); activity && activity->is_string())
        peer.activity = model::enumFromName<model::PeerActivity>(
            QString::fromStdString(activity->get<std::string>()));
    // Half a point gives no cursor, and updatePeers then keeps the one it knew.
    const auto x = readCoordinate(object, "x");
    const auto y = readCoordinate(object, "y");
    if (x && y)
        peer.cursor = QPointF(*x, *y);
    if (const Json *viewport = present(object, "viewport")) {
        // Rectangle and zoom are independent: a viewport holding only a zoom of 2 gives no
        // rectangle but still sets the zoom.
        peer.viewport = readViewportRect(*viewport);
        if (viewport->is_object())
            peer.zoom = readViewportZoom(*viewport);
    }
    peer.seenAt = now;
    return peer;
}

ItemDraft itemDraftFromJson(const Json &message)
{
    // A message with no more than an id gives a draft whose isEnded() is true, which is how the
    // end of a preview arrives.
    ItemDraft draft;
    draft.itemId = readText(message, "itemId").value_or(QString());
    draft.x = readCoordinate(message, "x");
    draft.y = readCoordinate(message, "y");
    draft.width = readSize(message, "width");
    draft.height = readSize(message, "height");
    draft.rotation = readCoordinate(message, "rotation");
    draft.columnId = readText(message, "columnId");
    draft.index = readInteger(message, "index");
    draft.colorIndex = readInteger(message, "colorIndex");
    draft.fillColorIndex = readInteger(message, "fillColorIndex");
    return draft;
}

namespace {

template <typename T> Json orNull(const std::optional<T> &v)
{
    if (!v)
        return nullptr;
    // Chosen at compile time, since the numbers have no toStdString.
    if constexpr (std::is_same_v<T, QString>)
        return v->toStdString();
    else
        return *v;
}

} // namespace

Json itemDraftToJson(const ItemDraft &draft)
{
    // An ended draft goes out with its unset fields as null, and itemDraftFromJson reads it as
    // ended again.
    Json out = Json::object();
    out["itemId"] = draft.itemId.toStdString();
    out["x"] = orNull(draft.x);
    out["y"] = orNull(draft.y);
    out["width"] = orNull(draft.width);
    out["height"] = orNull(draft.height);
    out["rotation"] = orNull(draft.rotation);
    out["columnId"] = orNull(draft.columnId);
    out["index"] = orNull(draft.index);
    out["colorIndex"] = orNull(draft.colorIndex);
    out["fillColorIndex"] = orNull(draft.fillColorIndex);
    return out;
}

LinkPreview linkPreviewFromJson(const Json &message)
{
    LinkPreview preview;
    preview.fromId = readText(message, "fromId").value_or(QString());
    preview.side = readText(message, "side").value_or(QStringLiteral("right"));
    preview.x = readCoordinate(message, "x").value_or(0);
    preview.y = readCoordinate(message, "y").value_or(0);
    preview.targetId = readText(message, "targetId");
    preview.targetSide = readText(message, "targetSide");
    return preview;
}

Json linkPreviewToJson(const LinkPreview &preview)
{
    // Within the limits, linkPreviewFromJson gives back an equal preview: a null target reads as
    // none.
    Json out = Json::object();
    out["fromId"] = preview.fromId.toStdString();
    out["side"] = preview.side.toStdString();
    out["x"] = preview.x;
    out["y"] = preview.y;
    out["targetId"] = orNull(preview.targetId);
    out["targetSide"] = orNull(preview.targetSide);
    return out;
}

} // namespace tav::sync
