/*
 * Converts the recent items to and from their stored JSON text and works out the list after an
 * item is opened. The functions change nothing they are given: none from parseRecents means
 * unreadable text, while none from withRecent means there is nothing to store.
 */
#include "settings/logic/recents.h"

#include "base/json.h"

namespace tav::settings {

namespace {

// Far more than twenty entries ever take; a longer text is not ours and is not read.
constexpr qsizetype kMaxRecentsText = qsizetype(64) * 1024;

} // namespace

std::optional<QList<RecentItem>> parseRecents(const QString &text)
{
    // Checked before the conversion and the parsing, so an oversized text costs neither.
    if (text.size() > kMaxRecentsText)
        return std::nullopt;
    Json json;
    try {
        json = parseJson(text.toStdString());
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!json.is_array())
        return std::nullopt;
    QList<RecentItem> items;
    for (const Json &element : json) {
        if (!element.is_object())
            return std::nullopt;
        const auto id = element.find("id");
        if (id == element.end() || !id->is_string())
            return std::nullopt;
        const auto kind = element.find("kind");
        // A missing or non-text kind is tolerated and reads as a brainstorm; only the id is
        // required.
        const bool board
            = kind != element.end() && kind->is_string() && kind->get<std::string>() == "board";
        items.append(RecentItem {QString::fromStdString(id->get<std::string>()),
            board ? model::HitKind::board : model::HitKind::brainstorm});
    }
    return items;
}

QString recentsText(const QList<RecentItem> &items)
{
    Json array = Json::array();
    for (const RecentItem &item : items) {
        Json object = Json::object();
        object["kind"] = item.kind == model::HitKind::board ? "board" : "brainstorm";
        object["id"] = item.id.toStdString();
        array.push_back(std::move(object));
    }
    return QString::fromStdString(dumpJson(array));
}

std::optional<QList<RecentItem>> withRecent(
    const QList<RecentItem> &items, model::HitKind kind, const QString &id)
{
    if (kind != model::HitKind::board && kind != model::HitKind::brainstorm)
        return std::nullopt;
    // Items are equal only when id and kind both match, so a board and a brainstorm with the same
    // id stay separate entries.
    const RecentItem item {id, kind};
    if (!items.isEmpty() && items.first() == item)
        return std::nullopt;
    QList<RecentItem> next {item};
    for (const RecentItem &other : items) {
        // Tested before appending: with 20 items stored and a new one opened, the first 19 follow
        // it and the oldest drops out. Opening C in A, B, C gives C, A, B.
        if (next.size() >= kMaxStoredRecents)
            break;
        if (other != item)
            next.append(other);
    }
    return next;
}

} // namespace tav::settings
