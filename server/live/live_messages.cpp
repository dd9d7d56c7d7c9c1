/*
 * Rebuilds client messages from the keys it knows, so that a value reaches the result after its
 * kind has been checked. A presence report is filled in directly, while the four relayed types go
 * through one table-driven copier, each with its own list of keys and kinds. Both paths share the
 * same small value checks and keep no state between calls. A value of the wrong kind refuses the
 * whole message, with one exception: an unusable activity in a presence report is read as none.
 */
#include "server/live/live_messages.h"

#include <initializer_list>

namespace tav::server {

namespace {

// Counted in bytes of the stored UTF-8 string, not in characters: 150 two-byte letters fill it,
// and a text of exactly 300 bytes still passes.
constexpr size_t kMaxText = 300;
constexpr size_t kMaxItemIds = 1000;

enum class Kind { Text, TextOrNull, Number, NumberOrNull, ViewportOrNull, BoxOrNull };

// One row of a relayed type's table: the key to look up and the kind its value must have if the
// key is there.
struct Field
{
    const char *key;
    Kind kind;
};

bool isText(const Json &v)
{
    return v.is_string() && v.get_ref<const std::string &>().size() <= kMaxText;
}

// An object with the given number keys; the copy holds only them, in this order. Missing keys
// after the first `required` ones are left out.
std::optional<Json> numberObject(
    const Json &v, std::initializer_list<const char *> keys, size_t required)
{
    // Null is refused here as well, so kinds that allow null must handle it before calling.
    if (!v.is_object())
        return std::nullopt;
    Json out = Json::object();
    size_t i = 0;
    for (const char *key : keys) {
        const auto it = v.find(key);
        if (it == v.end()) {
            // With the viewport's five keys and 4 required, a missing "h" (i = 3) refuses the
            // object, while a missing "zoom" (i = 4) is left out. A "zoom" that is present but
            // null is still refused below.
            if (i < required)
                return std::nullopt;
        } else if (!it->is_number()) {
            return std::nullopt;
        } else {
            out[key] = *it;
        }
        // Counts absent keys too, because i is the position in the key list and not the number of
        // keys copied.
        ++i;
    }
    return out;
}

// Returns a copy of the value if it fits the kind, or none. An accepted null comes back as a JSON
// null inside a filled optional, so callers can tell it from a refusal.
std::optional<Json> checked(const Json &v, Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return isText(v) ? std::optional<Json>(v) : std::nullopt;
    case Kind::TextOrNull:
        return v.is_null() || isText(v) ? std::optional<Json>(v) : std::nullopt;
    case Kind::Number:
        return v.is_number() ? std::optional<Json>(v) : std::nullopt;
    case Kind::NumberOrNull:
        return v.is_null() || v.is_number() ? std::optional<Json>(v) : std::nullopt;
    case Kind::ViewportOrNull:
        if (v.is_null())
            return v;
        return numberObject(v, {"x", "y", "w", "h", "zoom"}, 4);
    case Kind::BoxOrNull:
        if (v.is_null())
            return v;
        return numberObject(v, {"x", "y", "w", "h"}, 4);
    }
    return std::nullopt;
}

// Type, space and client id are taken from the arguments, so a "spaceId" or "clientId" that the
// client put in its message has no effect on the relayed one.
std::optional<Json> relay(const Json &message, const char *type, const QString &spaceId,
    qint64 clientId, std::initializer_list<Field> fields)
{
    Json out = Json::object();
    out["type"] = type;
    out["spaceId"] = spaceId.toStdString();
    out["clientId"] = clientId;
    for (const Field &field : fields) {
        // An absent key is no error, even for kinds that do not allow null:
        // {"type":"cursor","x":5} is relayed with x and without y or viewport.
        const auto it = message.find(field.key);
        if (it == message.end())
            continue;
        auto value = checked(*it, field.kind);
        if (!value)
            return std::nullopt;
        out[field.key] = std::move(*value);
    }
    return out;
}

// Treats a missing key like an explicit null; none means that the value is neither null nor an
// acceptable text.
std::optional<Json> textOrNullField(const Json &message, const char *key)
{
    const auto it = message.find(key);
    if (it == message.end())
        return Json(nullptr);
    return checked(*it, Kind::TextOrNull);
}

} // namespace

std::optional<PresenceReport> readPresence(const Json &message)
{
    PresenceReport report;
    const auto space = textOrNullField(message, "spaceId");
    const auto area = textOrNullField(message, "area");
    const auto doc = textOrNullField(message, "docId");
    if (!space || !area || !doc)
        return std::nullopt;
    // An empty text counts as no space, just like null, so a filled spaceId in the report is not
    // empty.
    if (space->is_string() && !space->get_ref<const std::string &>().empty())
        report.spaceId = QString::fromStdString(space->get<std::string>());
    report.area = *area;
    report.docId = *doc;

    report.activeItemIds = Json::array();
    const auto ids = message.find("activeItemIds");
    if (ids != message.end() && !ids->is_null()) {
        // The count is checked before the loop, so an oversized list is refused without copying
        // its ids.
        if (!ids->is_array() || ids->size() > kMaxItemIds)
            return std::nullopt;
        for (const Json &id : *ids) {
            if (!isText(id))
                return std::nullopt;
            report.activeItemIds.push_back(id);
        }
    }

    // Like the application's reader: any other activity text means none.
    report.activity = nullptr;
    const auto activity = message.find("activity");
    if (activity != message.end() && activity->is_string()) {
        const auto &text = activity->get_ref<const std::string &>();
        if (text == "selected" || text == "dragging" || text == "editing")
            report.activity = text;
    }
    return report;
}

// A type added here needs its full key list, since keys missing from the list are silently left
// out of the relayed message.
std::optional<Json> relayMessage(const Json &message, const QString &spaceId, qint64 clientId)
{
    const auto type = message.find("type");
    if (type == message.end() || !type->is_string())
        return std::nullopt;
    const auto &name = type->get_ref<const std::string &>();
    if (name == "cursor")
        return relay(message, "cursor", spaceId, clientId,
            {{"x", Kind::NumberOrNull}, {"y", Kind::NumberOrNull},
                {"viewport", Kind::ViewportOrNull}});
    if (name == "link")
        return relay(message, "link", spaceId, clientId,
            {{"fromId", Kind::Text}, {"side", Kind::Text}, {"x", Kind::Number}, {"y", Kind::Number},
                {"targetId", Kind::TextOrNull}, {"targetSide", Kind::TextOrNull}});
    if (name == "marquee")
        return relay(message, "marquee", spaceId, clientId, {{"box", Kind::BoxOrNull}});
    if (name == "draft")
        return relay(message, "draft", spaceId, clientId,
            {{"itemId", Kind::Text}, {"x", Kind::NumberOrNull}, {"y", Kind::NumberOrNull},
                {"width", Kind::NumberOrNull}, {"height", Kind::NumberOrNull},
                {"rotation", Kind::NumberOrNull}, {"columnId", Kind::TextOrNull},
                {"index", Kind::NumberOrNull}, {"colorIndex", Kind::NumberOrNull},
                {"fillColorIndex", Kind::NumberOrNull}});
    return std::nullopt;
}

} // namespace tav::server
