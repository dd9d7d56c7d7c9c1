/*
 * Turns planner records into JSON objects and reads such objects back. A writer starts from an
 * empty object and fills one key per field, handing nested lists to the writer of the element
 * type. A reader wraps its object in an ObjectReader, which looks up keys, fills defaults and
 * throws TypeError when a required key is missing or null, so a failed read leaves no half-filled
 * record. Key names are spelled out separately on both sides, so a key renamed in a writer must be
 * renamed in its reader too. Nothing is shared between calls.
 */
#include "model/forms/record_json.h"

#include "base/date_time.h"
#include "base/errors.h"
#include "model/records/board.h"
#include "model/records/brainstorm.h"
#include "model/records/brainstorm_node.h"
#include "model/records/daily_stats.h"
#include "model/records/event.h"
#include "model/records/folder.h"
#include "model/records/space.h"
#include "model/records/tag.h"
#include "model/records/task.h"

#include <cmath>
#include <string>

namespace tav::model {

namespace {

// ---- writing ----------------------------------------------------------------------------------

Json text(const QString &s)
{
    // The bytes are UTF-8, which toQString turns back into the same text on reading.
    return s.toStdString();
}

Json optText(const std::optional<QString> &s)
{
    // An absent value becomes JSON null with its key still written, and the readers treat null as
    // missing, so it comes back absent. An empty string is a value and stays "".
    return s ? text(*s) : Json();
}

Json dateTime(const DateTime &d)
{
    // Dates travel as ISO text; the readers hand that text to DateTime::parse.
    return d.toIsoString();
}

Json optDateTime(const std::optional<DateTime> &d)
{
    return d ? dateTime(*d) : Json();
}

Json texts(const QStringList &list)
{
    // Starting from an explicit array makes an empty list come out as []; a default Json would be
    // null.
    Json a = Json::array();
    for (const QString &s : list)
        a.push_back(text(s));
    return a;
}

// Applies one record writer to each element, keeping list order. T must match the list and the
// function pointer alike, so a list cannot be paired with the writer of another record type.
template <typename T> Json records(const QList<T> &list, Json (*write)(const T &))
{
    Json a = Json::array();
    for (const T &r : list)
        a.push_back(write(r));
    return a;
}

// ---- reading ----------------------------------------------------------------------------------

QString toQString(const std::string &s)
{
    return QString::fromStdString(s);
}

// Reads the keys of one record's object. A missing key and a key holding null are alike.
class ObjectReader
{
public:
    // Keeps a reference to the JSON, not a copy, so the object must outlive the reader. The record
    // name is used only in error messages.
    ObjectReader(const Json &json, const char *record)
        : m_json(json)
        , m_record(record)
    {
        // Checked once here, so the lookups below can assume an object. Elements of nested lists
        // get the same check, since each element's reader builds its own ObjectReader.
        if (!json.is_object())
            throw TypeError("Expected a JSON object for " + std::string(record) + ", got "
                + jsonKindName(json));
    }

    QString text(const char *key) const { return toQString(jsonString(required(key), what(key))); }

    // The fallback stands in only for a missing or null key. A value of another kind still goes to
    // jsonString, and an empty string is kept as it is. The fallback is read as UTF-8.
    QString text(const char *key, const char *fallback) const
    {
        const Json *v = find(key);
        return v ? toQString(jsonString(*v, what(key))) : QString::fromUtf8(fallback);
    }

    // Yields nullopt for a missing or null key, which makes it the counterpart of the free optText
    // writer.
    std::optional<QString> optText(const char *key) const
    {
        const Json *v = find(key);
        if (!v)
            return std::nullopt;
        return toQString(jsonString(*v, what(key)));
    }

    qint64 integer(const char *key) const { return storable(required(key), key); }

    // The fallback skips the range check in storable; only values from the JSON pass through it.
    qint64 integer(const char *key, qint64 fallback) const
    {
        const Json *v = find(key);
        return v ? storable(*v, key) : fallback;
    }

    // Unlike the overload with a fallback, this lets the caller tell an absent number from 0.
    std::optional<qint64> optInteger(const char *key) const
    {
        const Json *v = find(key);
        if (!v)
            return std::nullopt;
        return storable(*v, key);
    }

    // Any number; a fraction is cut off toward zero.
    qint64 truncatedInteger(const char *key, qint64 fallback) const
    {
        const Json *v = find(key);
        if (!v)
            return fallback;
        // Whole numbers skip the double path below, which would lose digits above 2^53:
        // 9007199254740993 stays exact here but would become 9007199254740992 there.
        if (v->is_number_integer())
            return storable(*v, key);
        // 3.9 gives 3 and -3.9 gives -3. The range test that follows must come before the cast,
        // because casting a double outside the range is undefined. It is written as a negation so
        // that NaN, for which both comparisons are false, is rejected as well.
        const double t = std::trunc(jsonNumber(*v, what(key)));
        // 2^63 is exactly representable; every double below it in magnitude fits qint64.
        if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
            throw TypeError("Number out of range for " + what(key) + ": " + dumpJson(*v));
        return static_cast<qint64>(t);
    }

    double number(const char *key) const { return jsonNumber(required(key), what(key)); }

    double number(const char *key, double fallback) const
    {
        const Json *v = find(key);
        return v ? jsonNumber(*v, what(key)) : fallback;
    }

    // Goes through jsonBool rather than testing for truthiness, so the fallback covers absence
    // only.
    bool boolean(const char *key, bool fallback) const
    {
        const Json *v = find(key);
        return v ? jsonBool(*v, what(key)) : fallback;
    }

    // A missing or null key throws before anything is parsed; text that is present is left to
    // DateTime::parse to judge.
    DateTime dateTime(const char *key) const
    {
        return DateTime::parse(jsonString(required(key), what(key)));
    }

    std::optional<DateTime> optDateTime(const char *key) const
    {
        const Json *v = find(key);
        if (!v)
            return std::nullopt;
        return DateTime::parse(jsonString(*v, what(key)));
    }

    // A list of texts; empty when missing or null.
    QStringList texts(const char *key) const
    {
        // Order and duplicates are kept. Only the list itself may be null: a null element does not
        // count as missing and is passed to jsonString like any other.
        QStringList out;
        const Json *v = find(key);
        if (!v)
            return out;
        if (!v->is_array())
            throw TypeError("Expected an array for " + what(key) + ", got " + jsonKindName(*v));
        out.reserve(static_cast<qsizetype>(v->size()));
        for (const Json &e : *v)
            out.append(toQString(jsonString(e, what(key) + " element")));
        return out;
    }

    // A list of records, each element an object read with `read`; when not required, empty when
    // missing or null.
    template <typename T>
    QList<T> records(const char *key, T (*read)(const Json &), bool isRequired) const
    {
        QList<T> out;
        // With isRequired set, a missing or null key throws, yet an empty array is accepted and
        // gives an empty list. The flag is about the key being there, not about having elements.
        const Json *v = isRequired ? &required(key) : find(key);
        if (!v)
            return out;
        if (!v->is_array())
            throw TypeError("Expected an array for " + what(key) + ", got " + jsonKindName(*v));
        out.reserve(static_cast<qsizetype>(v->size()));
        for (const Json &e : *v)
            out.append(read(e)); // the element reader rejects what is not an object
        return out;
    }

private:
    // A 64-bit integer that a box can also hold: records keep integers as doubles, and the
    // integers from 2^63 - 512 up round to 2^63, which is out of range.
    qint64 storable(const Json &v, const char *key) const
    {
        // The check works on the rounded double, while the exact integer is returned.
        // 9223372036854775295 (2^63 - 513) rounds down to 2^63 - 1024 and passes;
        // 9223372036854775296 (2^63 - 512) rounds up to 2^63 and throws. The low end needs no
        // check, since -2^63 is exact as a double.
        const auto i = jsonInteger<qint64>(v, what(key));
        if (static_cast<double>(i) >= 9223372036854775808.0)
            throw TypeError("Number out of range for " + what(key) + ": " + dumpJson(v));
        return i;
    }

    // The one place where missing and null are made alike; the other lookups build on it. The
    // pointer refers into the JSON held by the caller, so it is valid only while that JSON is
    // unchanged.
    const Json *find(const char *key) const
    {
        auto it = m_json.find(key);
        if (it == m_json.end() || it->is_null())
            return nullptr;
        return &*it;
    }

    // Null fails here just as a missing key does, because find has already merged the two cases.
    const Json &required(const char *key) const
    {
        if (const Json *v = find(key))
            return *v;
        throw TypeError("Missing required key \"" + std::string(key) + "\" of " + m_record);
    }

    // Gives names such as "Task.order" for error messages. A nested record is named by its own
    // type, so a bad title inside a checklist item reads "Subtask.title", without the outer path
    // or the element's position.
    std::string what(const char *key) const { return m_record + "." + key; }

    // Borrowed from the caller, so a reader should not be kept beyond the call that made it.
    const Json &m_json;
    std::string m_record;
};

} // namespace

// ---- writers ----------------------------------------------------------------------------------

Json boardToJson(const Board &b)
{
    Json j = Json::object();
    j["id"] = text(b.id);
    j["name"] = text(b.name);
    j["description"] = optText(b.description);
    j["colorIndex"] = b.colorIndex;
    // Written even when the board has no columns, because boardFromJson requires this key.
    j["columns"] = records(b.columns, &columnToJson);
    j["createdAt"] = dateTime(b.createdAt);
    j["spaceId"] = optText(b.spaceId);
    j["doneColumnId"] = optText(b.doneColumnId);
    j["isFavorite"] = b.isFavorite;
    j["folderId"] = optText(b.folderId);
    return j;
}

Json columnToJson(const BoardColumn &c)
{
    Json j = Json::object();
    j["id"] = text(c.id);
    j["name"] = text(c.name);
    j["order"] = c.order;
    j["colorIndex"] = c.colorIndex;
    // Written as it stands, including -1, the value columnFromJson also fills in when the key is
    // missing.
    j["colorValue"] = c.colorValue;
    return j;
}

Json taskToJson(const Task &t)
{
    Json j = Json::object();
    j["id"] = text(t.id);
    j["title"] = text(t.title);
    j["description"] = optText(t.description);
    j["boardId"] = text(t.boardId);
    j["columnId"] = text(t.columnId);
    j["priority"] = text(t.priority);
    j["deadline"] = optDateTime(t.deadline);
    j["createdAt"] = dateTime(t.createdAt);
    j["completedAt"] = optDateTime(t.completedAt);
    j["previousColumnId"] = optText(t.previousColumnId);
    j["tags"] = texts(t.tags);
    // Subtasks share one form with checklist items, so a change to subtaskToJson alters both.
    j["subtasks"] = records(t.subtasks, &subtaskToJson);
    j["order"] = t.order;
    j["comments"] = records(t.comments, &commentToJson);
    j["checklists"] = records(t.checklists, &checklistToJson);
    return j;
}

Json subtaskToJson(const Subtask &s)
{
    Json j = Json::object();
    j["id"] = text(s.id);
    j["title"] = text(s.title);
    j["isCompleted"] = s.isCompleted;
    return j;
}

Json checklistToJson(const Checklist &c)
{
    Json j = Json::object();
    j["id"] = text(c.id);
    j["title"] = text(c.title);
    // Items are plain subtasks; there is no separate record type for them.
    j["items"] = records(c.items, &subtaskToJson);
    return j;
}

Json commentToJson(const Comment &c)
{
    Json j = Json::object();
    j["id"] = text(c.id);
    j["text"] = text(c.text);
    j["createdAt"] = dateTime(c.createdAt);
    j["authorId"] = optText(c.authorId);
    j["authorName"] = optText(c.authorName);
    j["mentions"] = texts(c.mentions);
    return j;
}

Json tagToJson(const Tag &t)
{
    Json j = Json::object();
    j["id"] = text(t.id);
    j["name"] = text(t.name);
    j["colorIndex"] = t.colorIndex;
    j["colorValue"] = t.colorValue;
    j["boardId"] = optText(t.boardId);
    return j;
}

QString eventSignature(const Event &event)
{
    // The compact JSON text of the whole event. Two events whose written fields are all equal give
    // the same text, and a change in any written field changes it as a rule. Adding a key to
    // eventToJson therefore alters the signature of every event.
    return QString::fromStdString(eventToJson(event).dump());
}

Json eventToJson(const Event &e)
{
    Json j = Json::object();
    j["id"] = text(e.id);
    j["title"] = text(e.title);
    j["description"] = optText(e.description);
    j["startDate"] = dateTime(e.startDate);
    j["endDate"] = dateTime(e.endDate);
    j["startTime"] = optText(e.startTime);
    j["endTime"] = optText(e.endTime);
    j["category"] = text(e.category);
    j["colorIndex"] = e.colorIndex;
    j["reminder"] = optText(e.reminder);
    j["isAllDay"] = e.isAllDay;
    j["recurrence"] = optText(e.recurrence);
    j["isPinned"] = e.isPinned;
    // Both branches are wrapped as Json because an integer and null have no common type otherwise.
    // Null keeps "no weekday" apart from weekday 0.
    j["pinnedWeekday"] = e.pinnedWeekday ? Json(*e.pinnedWeekday) : Json();
    j["tags"] = texts(e.tags);
    j["sortOrder"] = e.sortOrder;
    j["spaceId"] = optText(e.spaceId);
    return j;
}

Json categoryToJson(const EventCategory &c)
{
    Json j = Json::object();
    j["id"] = text(c.id);
    j["name"] = text(c.name);
    j["colorIndex"] = c.colorIndex;
    return j;
}

Json folderToJson(const Folder &f)
{
    Json j = Json::object();
    j["id"] = text(f.id);
    j["name"] = text(f.name);
    j["colorIndex"] = f.colorIndex;
    j["createdAt"] = dateTime(f.createdAt);
    j["parentFolderId"] = optText(f.parentFolderId);
    j["spaceId"] = optText(f.spaceId);
    j["area"] = text(f.area);
    return j;
}

Json brainstormToJson(const Brainstorm &b)
{
    Json j = Json::object();
    j["id"] = text(b.id);
    j["name"] = text(b.name);
    j["description"] = optText(b.description);
    j["colorIndex"] = b.colorIndex;
    j["createdAt"] = dateTime(b.createdAt);
    j["folderId"] = optText(b.folderId);
    j["order"] = b.order;
    j["spaceId"] = optText(b.spaceId);
    return j;
}

Json nodeToJson(const BrainstormNode &n)
{
    Json j = Json::object();
    j["id"] = text(n.id);
    j["label"] = text(n.label);
    j["colorIndex"] = n.colorIndex;
    j["size"] = text(n.size);
    j["parentId"] = optText(n.parentId);
    j["x"] = n.x;
    j["y"] = n.y;
    j["mindmapId"] = text(n.mindmapId);
    j["shape"] = text(n.shape);
    j["imagePath"] = optText(n.imagePath);
    j["width"] = n.width;
    j["height"] = n.height;
    j["connectedTo"] = texts(n.connectedTo);
    j["description"] = optText(n.description);
    j["cornerRadius"] = n.cornerRadius;
    j["strokeColorIndex"] = n.strokeColorIndex;
    j["strokeWidth"] = n.strokeWidth;
    j["fontSize"] = n.fontSize;
    j["connections"] = texts(n.connections);
    j["rotation"] = n.rotation;
    j["opacity"] = n.opacity;
    j["fillColorIndex"] = n.fillColorIndex;
    // Unlike the other optional fields, this key is left out altogether when absent instead of
    // being written as null. nodeFromJson treats both the same.
    if (n.penPoints)
        j["penPoints"] = text(*n.penPoints);
    return j;
}

Json spaceToJson(const Space &s)
{
    Json j = Json::object();
    j["id"] = text(s.id);
    j["name"] = text(s.name);
    j["isPersonal"] = s.isPersonal;
    j["colorIndex"] = s.colorIndex;
    j["createdAt"] = dateTime(s.createdAt);
    // Members are embedded in the space's object, each in the form memberToJson gives it.
    j["members"] = records(s.members, &memberToJson);
    j["remoteId"] = optText(s.remoteId);
    return j;
}

Json memberToJson(const SpaceMember &m)
{
    Json j = Json::object();
    j["id"] = text(m.id);
    j["name"] = text(m.name);
    j["email"] = text(m.email);
    j["role"] = text(m.role);
    j["pending"] = m.pending;
    j["avatar"] = optText(m.avatar);
    return j;
}

Json statsToJson(const DailyStats &s)
{
    Json j = Json::object();
    j["id"] = text(s.id);
    j["date"] = dateTime(s.date);
    j["tasksCompleted"] = s.tasksCompleted;
    j["focusMinutes"] = s.focusMinutes;
    j["eventsAttended"] = s.eventsAttended;
    // Map keys become JSON keys, so an entry "work" with value 3 is written as {"work":3}. An
    // empty breakdown gives {} and not null.
    Json breakdown = Json::object();
    for (auto it = s.categoryBreakdown.cbegin(); it != s.categoryBreakdown.cend(); ++it)
        breakdown[it.key().toStdString()] = it.value();
    // Moved to avoid copying the object; breakdown is not used afterwards.
    j["categoryBreakdown"] = std::move(breakdown);
    return j;
}

// ---- readers ----------------------------------------------------------------------------------

Board boardFromJson(const Json &json)
{
    ObjectReader r(json, "Board");
    Board b;
    b.id = r.text("id");
    b.name = r.text("name");
    b.description = r.optText("description");
    b.colorIndex = r.integer("colorIndex", 0);
    // The only list here read as required: a board without the key is refused, while one with []
    // is read as having no columns.
    b.columns = r.records("columns", &columnFromJson, true);
    b.createdAt = r.dateTime("createdAt");
    b.doneColumnId = r.optText("doneColumnId");
    b.spaceId = r.optText("spaceId");
    b.isFavorite = r.boolean("isFavorite", false);
    b.folderId = r.optText("folderId");
    return b;
}

BoardColumn columnFromJson(const Json &json)
{
    ObjectReader r(json, "BoardColumn");
    BoardColumn c;
    c.id = r.text("id");
    c.name = r.text("name");
    // Required for a column, whereas a task without an order gets 0.
    c.order = r.integer("order");
    c.colorIndex = r.integer("colorIndex", 0);
    c.colorValue = r.integer("colorValue", -1);
    return c;
}

Task taskFromJson(const Json &json)
{
    ObjectReader r(json, "Task");
    Task t;
    t.id = r.text("id");
    t.title = r.text("title");
    t.description = r.optText("description");
    t.boardId = r.text("boardId");
    t.columnId = r.text("columnId");
    // Any text is accepted and kept; "medium" fills in only for a missing or null key.
    t.priority = r.text("priority", "medium");
    t.deadline = r.optDateTime("deadline");
    t.createdAt = r.dateTime("createdAt");
    t.completedAt = r.optDateTime("completedAt");
    t.tags = r.texts("tags");
    // The three nested lists are optional, so a task lacking them still reads, with empty lists.
    // One bad element, however, makes the whole task fail.
    t.subtasks = r.records("subtasks", &subtaskFromJson, false);
    t.order = r.integer("order", 0);
    t.comments = r.records("comments", &commentFromJson, false);
    t.checklists = r.records("checklists", &checklistFromJson, false);
    t.previousColumnId = r.optText("previousColumnId");
    return t;
}

Subtask subtaskFromJson(const Json &json)
{
    ObjectReader r(json, "Subtask");
    Subtask s;
    s.id = r.text("id");
    s.title = r.text("title");
    s.isCompleted = r.boolean("isCompleted", false);
    return s;
}

Checklist checklistFromJson(const Json &json)
{
    ObjectReader r(json, "Checklist");
    Checklist c;
    c.id = r.text("id");
    c.title = r.text("title");
    c.items = r.records("items", &subtaskFromJson, false);
    return c;
}

Comment commentFromJson(const Json &json)
{
    ObjectReader r(json, "Comment");
    Comment c;
    c.id = r.text("id");
    c.text = r.text("text");
    c.createdAt = r.dateTime("createdAt");
    c.authorId = r.optText("authorId");
    c.authorName = r.optText("authorName");
    c.mentions = r.texts("mentions");
    return c;
}

Tag tagFromJson(const Json &json)
{
    ObjectReader r(json, "Tag");
    Tag t;
    t.id = r.text("id");
    t.name = r.text("name");
    t.colorIndex = r.integer("colorIndex", 0);
    // The fallback is -1 and not 0, so a tag without this key stays distinct from one that holds
    // 0.
    t.colorValue = r.integer("colorValue", -1);
    t.boardId = r.optText("boardId");
    return t;
}

Event eventFromJson(const Json &json)
{
    ObjectReader r(json, "Event");
    Event e;
    e.id = r.text("id");
    e.title = r.text("title");
    e.description = r.optText("description");
    e.startDate = r.dateTime("startDate");
    // Both dates are required, but their order is not compared: an end before the start is read as
    // given.
    e.endDate = r.dateTime("endDate");
    e.startTime = r.optText("startTime");
    e.endTime = r.optText("endTime");
    e.category = r.text("category", "personal");
    e.colorIndex = r.integer("colorIndex", 0);
    e.reminder = r.optText("reminder");
    e.isAllDay = r.boolean("isAllDay", false);
    e.recurrence = r.optText("recurrence");
    e.isPinned = r.boolean("isPinned", false);
    // Read as any storable integer, with no check that it lies within a week.
    e.pinnedWeekday = r.optInteger("pinnedWeekday");
    e.tags = r.texts("tags");
    // The writer writes the order; dropping it here would lose the order of every event on
    // each pull and import.
    e.sortOrder = r.number("sortOrder", 0.0);
    e.spaceId = r.optText("spaceId");
    return e;
}

EventCategory categoryFromJson(const Json &json)
{
    ObjectReader r(json, "EventCategory");
    EventCategory c;
    c.id = r.text("id");
    c.name = r.text("name");
    c.colorIndex = r.integer("colorIndex", 0);
    return c;
}

Folder folderFromJson(const Json &json)
{
    ObjectReader r(json, "Folder");
    Folder f;
    f.id = r.text("id");
    f.name = r.text("name");
    // The one integer field that accepts any number: the fraction is cut off.
    f.colorIndex = r.truncatedInteger("colorIndex", 0);
    f.createdAt = r.dateTime("createdAt");
    f.parentFolderId = r.optText("parentFolderId");
    f.spaceId = r.optText("spaceId");
    // A folder without an area is placed in "brainstorm"; an area that is present is kept
    // unchecked.
    f.area = r.text("area", "brainstorm");
    return f;
}

Brainstorm brainstormFromJson(const Json &json)
{
    ObjectReader r(json, "Brainstorm");
    Brainstorm b;
    b.id = r.text("id");
    b.name = r.text("name");
    b.description = r.optText("description");
    b.colorIndex = r.integer("colorIndex", 0);
    b.createdAt = r.dateTime("createdAt");
    b.folderId = r.optText("folderId");
    // A floating-point order, so 1.5 is kept and can sort between 1 and 2. Task and column orders
    // are integers.
    b.order = r.number("order", 0.0);
    b.spaceId = r.optText("spaceId");
    return b;
}

BrainstormNode nodeFromJson(const Json &json)
{
    ObjectReader r(json, "BrainstormNode");
    BrainstormNode n;
    n.id = r.text("id");
    n.label = r.text("label");
    n.colorIndex = r.integer("colorIndex", 0);
    n.size = r.text("size", "medium");
    n.parentId = r.optText("parentId");
    // The position has no default, so a node without x or y is refused, while its size and styling
    // below may be absent.
    n.x = r.number("x");
    n.y = r.number("y");
    n.mindmapId = r.text("mindmapId");
    n.shape = r.text("shape", "rounded");
    n.imagePath = r.optText("imagePath");
    // These defaults apply to absent keys only. An explicit 0 is kept, so a stored opacity of 0
    // does not turn into 0.15.
    n.width = r.number("width", 140.0);
    n.height = r.number("height", 60.0);
    n.connectedTo = r.texts("connectedTo");
    n.description = r.optText("description");
    n.cornerRadius = r.number("cornerRadius", 12.0);
    // -1 fills in here and for fillColorIndex, while colorIndex falls back to 0, so the three must
    // not be given a common default.
    n.strokeColorIndex = r.integer("strokeColorIndex", -1);
    n.strokeWidth = r.number("strokeWidth", 2.0);
    n.fontSize = r.number("fontSize", 12.0);
    n.connections = r.texts("connections");
    n.rotation = r.number("rotation", 0.0);
    n.opacity = r.number("opacity", 0.15);
    n.fillColorIndex = r.integer("fillColorIndex", -1);
    n.penPoints = r.optText("penPoints");
    return n;
}

} // namespace tav::model
