/*
 * Pins down the JSON form of the model records: which keys the writers put out and in what order,
 * how values look as text, and what the readers accept, fill in or refuse. Sample records go
 * through a writer and dumpJson to text, then back through parseJson and a reader, while
 * hand-written JSON goes straight to the readers. Several tests run a table of cases under a trace
 * that names the failing one. Refusals come as TypeError for a wrong kind, a missing key or a
 * number out of range, and as FormatError for unusable date text.
 */
#include "model/forms/record_json.h"

#include "base/errors.h"
#include "sample_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tav::model {
namespace {

using namespace testing;

// Collects the keys in iteration order, without sorting them. The order check rests on this: Json
// must keep keys as they were inserted, since the expected lists are not alphabetical.
std::vector<std::string> keysOf(const Json &j)
{
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Writes, turns into text and back, and reads again: the record must come back unchanged.
template <typename T>
void expectRoundTrip(const T &record, Json (*write)(const T &), T (*read)(const Json &))
{
    // Going through text matters: a value that is right in memory can still lose digits, escapes
    // or its number kind when it is dumped and parsed.
    const std::string text = dumpJson(write(record));
    SCOPED_TRACE(text);
    const T back = read(parseJson(text));
    EXPECT_EQ(back, record);
    // The second comparison catches what the record's own equality may overlook, and shows that
    // writing is stable: the same record gives the same text again.
    EXPECT_EQ(dumpJson(write(back)), text);
}

TEST(RecordJsonTest, WritersUseTheKeyOrderOfEachForm)
{
    using Keys = std::vector<std::string>;
    struct Case
    {
        const char *name;
        Json json;
        Keys keys;
    };
    // Vectors compare element by element, so a missing, extra or moved key fails alike. The space
    // row shows this at work: sampleSpace also holds an invite code and an own role, yet the list
    // ends at remoteId, so writing either of them would break the test. The node row contains
    // penPoints only because sampleNode sets it; the writer drops that key when there is no value.
    const Case cases[] = {
        {"board", boardToJson(sampleBoard()),
            {"id", "name", "description", "colorIndex", "columns", "createdAt", "spaceId",
                "doneColumnId", "isFavorite", "folderId"}},
        {"column", columnToJson(sampleColumn("c", 1)),
            {"id", "name", "order", "colorIndex", "colorValue"}},
        {"task", taskToJson(sampleTask()),
            {"id", "title", "description", "boardId", "columnId", "priority", "deadline",
                "createdAt", "completedAt", "previousColumnId", "tags", "subtasks", "order",
                "comments", "checklists"}},
        {"subtask", subtaskToJson(sampleSubtask("s", true)), {"id", "title", "isCompleted"}},
        {"checklist", checklistToJson(sampleChecklist()), {"id", "title", "items"}},
        {"comment", commentToJson(sampleComment("k")),
            {"id", "text", "createdAt", "authorId", "authorName", "mentions"}},
        {"tag", tagToJson(sampleTag()), {"id", "name", "colorIndex", "colorValue", "boardId"}},
        {"event", eventToJson(sampleEvent()),
            {"id", "title", "description", "startDate", "endDate", "startTime", "endTime",
                "category", "colorIndex", "reminder", "isAllDay", "recurrence", "isPinned",
                "pinnedWeekday", "tags", "sortOrder", "spaceId"}},
        {"category", categoryToJson(sampleCategory()), {"id", "name", "colorIndex"}},
        {"folder", folderToJson(sampleFolder()),
            {"id", "name", "colorIndex", "createdAt", "parentFolderId", "spaceId", "area"}},
        {"brainstorm", brainstormToJson(sampleBrainstorm()),
            {"id", "name", "description", "colorIndex", "createdAt", "folderId", "order",
                "spaceId"}},
        {"node", nodeToJson(sampleNode()),
            {"id", "label", "colorIndex", "size", "parentId", "x", "y", "mindmapId", "shape",
                "imagePath", "width", "height", "connectedTo", "description", "cornerRadius",
                "strokeColorIndex", "strokeWidth", "fontSize", "connections", "rotation", "opacity",
                "fillColorIndex", "penPoints"}},
        {"space", spaceToJson(sampleSpace()),
            {"id", "name", "isPersonal", "colorIndex", "createdAt", "members", "remoteId"}},
        {"member", memberToJson(sampleMember("u", true)),
            {"id", "name", "email", "role", "pending", "avatar"}},
        {"stats", statsToJson(sampleStats()),
            {"id", "date", "tasksCompleted", "focusMinutes", "eventsAttended",
                "categoryBreakdown"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(c.json), c.keys);
    }
}

TEST(RecordJsonTest, WritesExactValueForms)
{
    // Only some fields are set, so the text below also fixes the defaults that the writer puts out
    // for the rest, such as cornerRadius 12.0 and opacity 0.15.
    BrainstormNode node;
    node.id = "n1";
    node.label = "Hi \"there\"";
    node.size = "medium";
    // A whole number in a double field must still be written with a fraction, as 140.0, so that it
    // stays apart from integer fields such as colorIndex.
    node.x = 140;
    node.y = -2.5;
    node.mindmapId = "m1";
    node.shape = "rounded";
    node.width = 140;
    node.height = 60;
    node.strokeWidth = 2;
    node.connections = {"n2:right:left"};
    // 0xFF3B82F6 is 4282090230, above the signed 32-bit maximum of 2147483647. Passing through a
    // 32-bit int would turn it into -12877066, so the field has to stay 64 bits wide all the way
    // to the text.
    node.colorIndex = 0xFF3B82F6;
    // The whole text is compared, so spacing, escapes and key order count too. Absent optional
    // values appear as null, apart from penPoints, whose key is left out.
    EXPECT_EQ(dumpJson(nodeToJson(node)),
        R"({"id":"n1","label":"Hi \"there\"","colorIndex":4282090230,"size":"medium",)"
        R"("parentId":null,"x":140.0,"y":-2.5,"mindmapId":"m1","shape":"rounded",)"
        R"("imagePath":null,"width":140.0,"height":60.0,"connectedTo":[],)"
        R"("description":null,"cornerRadius":12.0,"strokeColorIndex":-1,)"
        R"("strokeWidth":2.0,"fontSize":12.0,"connections":["n2:right:left"],)"
        R"("rotation":0.0,"opacity":0.15,"fillColorIndex":-1})");

    // The values follow the field order of Task, which differs from the key order of the JSON: the
    // last std::nullopt is previousColumnId, which the writer places right after completedAt.
    const Task task {"t1", "T", std::nullopt, "b1", "c1", "low", std::nullopt,
        DateTime::utc(2024, 5, 1, 7, 30), std::nullopt, {}, {}, 2, {},
        {Checklist {"cl", "L", {Subtask {"s", "S", true}}}}, std::nullopt};
    EXPECT_EQ(dumpJson(taskToJson(task)),
        R"({"id":"t1","title":"T","description":null,"boardId":"b1","columnId":"c1",)"
        R"("priority":"low","deadline":null,"createdAt":"2024-05-01T07:30:00.000Z",)"
        R"("completedAt":null,"previousColumnId":null,"tags":[],"subtasks":[],"order":2,)"
        R"("comments":[],"checklists":[{"id":"cl","title":"L","items":)"
        R"([{"id":"s","title":"S","isCompleted":true}]}]})");

    // The first ten characters are exactly the opening brace and the id member.
    EXPECT_EQ(dumpJson(statsToJson(sampleStats())).substr(0, 10), R"({"id":"d1")");
    // The sample gives work before home, while the expected object has them in sorted key order.
    EXPECT_EQ(statsToJson(sampleStats())["categoryBreakdown"], parseJson(R"({"home":1,"work":2})"));
}

// Covers the records that are both written and read. Space, member and stats are checked on the
// writing side alone. The altered copies add values that the samples lack: none in optional
// fields, and numbers that need more room.
TEST(RecordJsonTest, EveryRecordWithAReaderRoundTrips)
{
    // JSON keeps microseconds, unlike the binary form.
    Task task = sampleTask();
    // 123456 microseconds have a part below the millisecond, which the sample times lack. A writer
    // that stopped at three decimals would lose the 456 and fail the comparison.
    task.createdAt = DateTime::local(2024, 5, 1, 9, 30, 0, 123456);
    Event event = sampleEvent();
    event.sortOrder = 3.5; // read back, not reset
    BrainstormNode node = sampleNode();
    // Without pen points the key is not written, so the reader has to turn a missing key back into
    // none. The board's description below takes the other path, through a written null.
    node.penPoints.reset();
    Board board = sampleBoard();
    board.description.reset();
    // 4294967295 does not fit a signed 32-bit int, so this fails if either direction narrows the
    // colour.
    board.colorIndex = 0xFFFFFFFF;

    expectRoundTrip(board, &boardToJson, &boardFromJson);
    expectRoundTrip(sampleBoard(), &boardToJson, &boardFromJson);
    expectRoundTrip(sampleColumn("c9", -4), &columnToJson, &columnFromJson);
    expectRoundTrip(sampleTask(), &taskToJson, &taskFromJson);
    expectRoundTrip(task, &taskToJson, &taskFromJson);
    expectRoundTrip(sampleSubtask("s", true), &subtaskToJson, &subtaskFromJson);
    expectRoundTrip(sampleChecklist(), &checklistToJson, &checklistFromJson);
    expectRoundTrip(sampleComment("k"), &commentToJson, &commentFromJson);
    expectRoundTrip(sampleEvent(), &eventToJson, &eventFromJson);
    expectRoundTrip(event, &eventToJson, &eventFromJson);
    expectRoundTrip(sampleFolder(), &folderToJson, &folderFromJson);
    expectRoundTrip(sampleBrainstorm(), &brainstormToJson, &brainstormFromJson);
    expectRoundTrip(sampleNode(), &nodeToJson, &nodeFromJson);
    expectRoundTrip(node, &nodeToJson, &nodeFromJson);

    // Labels and categories compare by id only: compare their fields through the form.
    const Tag tag = sampleTag();
    EXPECT_EQ(tagToJson(tagFromJson(parseJson(dumpJson(tagToJson(tag))))), tagToJson(tag));
    const EventCategory cat = sampleCategory();
    EXPECT_EQ(categoryToJson(categoryFromJson(parseJson(dumpJson(categoryToJson(cat))))),
        categoryToJson(cat));
}

// Starts from a node with its required keys alone. Absent optional texts come out as null, but
// penPoints must not appear at all, so code that handles node JSON has to tell a missing key from
// a null one.
TEST(RecordJsonTest, NodeWithoutPenPointsWritesNoKey)
{
    const BrainstormNode node
        = nodeFromJson(parseJson(R"({"id":"n","label":"L","x":1,"y":2,"mindmapId":"m"})"));
    EXPECT_EQ(node.penPoints, std::nullopt);
    const Json j = nodeToJson(node);
    EXPECT_FALSE(j.contains("penPoints"));
    EXPECT_TRUE(j.at("parentId").is_null());
    EXPECT_TRUE(j.at("imagePath").is_null());
    EXPECT_TRUE(j.at("description").is_null());
}

// Each reader given only its required keys, and again with every other key null: both read
// the same record with the defaults filled in.
TEST(RecordJsonTest, MissingAndNullKeysTakeDefaults)
{
    // The text has no zone, so it stands for local time. The tables below use the same text and
    // compare with this value.
    const DateTime created = DateTime::parse("2024-05-01T09:30:00.000");
    struct Case
    {
        const char *name;
        // Held without the surrounding braces, so that the loop can append further members before
        // closing the object.
        std::string required; // the required keys as JSON members
        std::vector<std::string> optionalKeys;
        // Runs twice for a case, on different JSON, and must accept both. Some checks capture
        // created by reference, which holds because the table is used only inside this test.
        std::function<void(const Json &)> check;
    };
    const Case cases[] = {
        {"board", R"("id":"b","name":"B","columns":[],"createdAt":"2024-05-01T09:30:00.000")",
            {"description", "colorIndex", "spaceId", "doneColumnId", "isFavorite", "folderId"},
            [&](const Json &j) {
                EXPECT_EQ(boardFromJson(j),
                    (Board {"b", "B", std::nullopt, 0, {}, created, std::nullopt, std::nullopt,
                        false, std::nullopt}));
            }},
        {"column", R"("id":"c","name":"C","order":4)", {"colorIndex", "colorValue"},
            [](const Json &j) {
                EXPECT_EQ(columnFromJson(j), (BoardColumn {"c", "C", 4, 0, -1}));
            }},
        {"task",
            R"("id":"t","title":"T","boardId":"b","columnId":"c","createdAt":"2024-05-01T09:30:00.000")",
            {"description", "priority", "deadline", "completedAt", "previousColumnId", "tags",
                "subtasks", "order", "comments", "checklists"},
            [&](const Json &j) {
                EXPECT_EQ(taskFromJson(j),
                    (Task {"t", "T", std::nullopt, "b", "c", "medium", std::nullopt, created,
                        std::nullopt, {}, {}, 0, {}, {}, std::nullopt}));
            }},
        {"subtask", R"("id":"s","title":"S")", {"isCompleted"},
            [](const Json &j) {
                EXPECT_EQ(subtaskFromJson(j), (Subtask {"s", "S", false}));
            }},
        {"checklist", R"("id":"l","title":"L")", {"items"},
            [](const Json &j) {
                EXPECT_EQ(checklistFromJson(j), (Checklist {"l", "L", {}}));
            }},
        {"comment", R"("id":"k","text":"x","createdAt":"2024-05-01T09:30:00.000")",
            {"authorId", "authorName", "mentions"},
            [&](const Json &j) {
                EXPECT_EQ(commentFromJson(j),
                    (Comment {"k", "x", created, std::nullopt, std::nullopt, {}}));
            }},
        {"tag", R"("id":"g","name":"G")", {"colorIndex", "colorValue", "boardId"},
            [](const Json &j) {
                // Tags are equal when their ids are, so comparing the records would say nothing
                // about the defaults. Their JSON shows all the fields.
                const Tag t = tagFromJson(j);
                EXPECT_EQ(tagToJson(t), tagToJson(Tag {"g", "G", 0, -1, std::nullopt}));
            }},
        {"event",
            R"("id":"e","title":"E","startDate":"2024-05-01T09:30:00.000","endDate":"2024-05-01T09:30:00.000")",
            {"description", "startTime", "endTime", "category", "colorIndex", "reminder",
                "isAllDay", "recurrence", "isPinned", "pinnedWeekday", "tags", "sortOrder",
                "spaceId"},
            [&](const Json &j) {
                EXPECT_EQ(eventFromJson(j),
                    (Event {"e", "E", std::nullopt, created, created, std::nullopt, std::nullopt,
                        "personal", 0, std::nullopt, false, std::nullopt, false, std::nullopt, {},
                        0.0, std::nullopt}));
            }},
        {"category", R"("id":"c","name":"C")", {"colorIndex"},
            [](const Json &j) { EXPECT_EQ(categoryFromJson(j).colorIndex, 0); }},
        {"folder", R"("id":"f","name":"F","createdAt":"2024-05-01T09:30:00.000")",
            {"colorIndex", "parentFolderId", "spaceId", "area"},
            [&](const Json &j) {
                EXPECT_EQ(folderFromJson(j),
                    (Folder {"f", "F", 0, created, std::nullopt, std::nullopt, "brainstorm"}));
            }},
        {"brainstorm", R"("id":"m","name":"M","createdAt":"2024-05-01T09:30:00.000")",
            {"description", "colorIndex", "folderId", "order", "spaceId"},
            [&](const Json &j) {
                EXPECT_EQ(brainstormFromJson(j),
                    (Brainstorm {
                        "m", "M", std::nullopt, 0, created, std::nullopt, 0.0, std::nullopt}));
            }},
        {"node", R"("id":"n","label":"L","x":1,"y":2.5,"mindmapId":"m")",
            {"colorIndex", "size", "parentId", "shape", "imagePath", "width", "height",
                "connectedTo", "description", "cornerRadius", "strokeColorIndex", "strokeWidth",
                "fontSize", "connections", "rotation", "opacity", "fillColorIndex", "penPoints"},
            [](const Json &j) {
                // The x in the JSON is the integer 1 and must arrive as the double 1.0: double
                // fields take whole numbers too.
                EXPECT_EQ(nodeFromJson(j),
                    (BrainstormNode {"n", "L", 0, "medium", std::nullopt, 1.0, 2.5, "m", "rounded",
                        std::nullopt, 140.0, 60.0, {}, std::nullopt, 12.0, -1, 2.0, 12.0, {}, 0.0,
                        0.15, -1, std::nullopt}));
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(parseJson("{" + c.required + "}"));
        // For the subtask this builds
        // {"id":"s","title":"S","isCompleted":null,"someFutureKey":[1,2]}, which has to read like
        // the object that has only id and title.
        std::string withNulls = "{" + c.required;
        for (const std::string &key : c.optionalKeys)
            withNulls += ",\"" + key + "\":null";
        // A key that the reader does not know must be skipped without an error, whatever its
        // value, here an array.
        withNulls += ",\"someFutureKey\":[1,2]}";
        c.check(parseJson(withNulls));
    }
}

TEST(RecordJsonTest, WrongKindsAreTypeErrors)
{
    using Reader = std::function<void(const Json &)>;
    const Reader board = [](const Json &j) { boardFromJson(j); };
    const Reader task = [](const Json &j) { taskFromJson(j); };
    const Reader folder = [](const Json &j) { folderFromJson(j); };
    const Reader event = [](const Json &j) { eventFromJson(j); };
    const Reader node = [](const Json &j) { nodeFromJson(j); };
    const Reader column = [](const Json &j) { columnFromJson(j); };
    // Complete and valid by itself, so a case that appends one bad member can fail on that member
    // alone. The same holds for the task and event keys.
    const std::string boardKeys = R"("id":"b","name":"B","columns":[],"createdAt":"2024-05-01")";
    const std::string taskKeys
        = R"("id":"t","title":"T","boardId":"b","columnId":"c","createdAt":"2024-05-01")";
    const std::string eventKeys
        = R"("id":"e","title":"E","startDate":"2024-05-01","endDate":"2024-05-01")";
    struct Case
    {
        const char *what;
        Reader read;
        std::string text;
    };
    // The null case for a required key names boardId twice, first "b" and then null, and relies on
    // the parser keeping the later value. 9223372036854775808 is 2^63, one more than a signed
    // 64-bit integer can hold. The board refuses the fraction 2.7 as a colour, whereas the folder
    // reader cuts such a number down; even so, the folder still refuses 1e300 and text. The last
    // case shows that errors inside nested records come through the outer reader.
    const Case cases[] = {
        {"not an object", board, R"([1])"},
        {"required key missing", board, R"({"id":"b","name":"B","createdAt":"2024-05-01"})"},
        {"required key null", task, "{" + taskKeys + R"(,"boardId":null})"},
        {"text as number", board, R"({"id":7,"name":"B","columns":[],"createdAt":"2024-05-01"})"},
        {"int with a fraction", board, "{" + boardKeys + R"(,"colorIndex":2.7})"},
        {"int as text", column, R"({"id":"c","name":"C","order":"1"})"},
        {"int above 64 bits", board, "{" + boardKeys + R"(,"colorIndex":9223372036854775808})"},
        {"int above 64 bits (folder)", folder,
            R"({"id":"f","name":"F","createdAt":"2024-05-01","colorIndex":1e300})"},
        {"folder colour as text", folder,
            R"({"id":"f","name":"F","createdAt":"2024-05-01","colorIndex":"2"})"},
        {"bool as number", board, "{" + boardKeys + R"(,"isFavorite":1})"},
        {"optional text as number", board, "{" + boardKeys + R"(,"folderId":3})"},
        {"record element not an object", task, "{" + taskKeys + R"(,"subtasks":["s"]})"},
        {"record list not an array", board,
            R"({"id":"b","name":"B","columns":{},"createdAt":"2024-05-01"})"},
        {"text list with a number", event, "{" + eventKeys + R"(,"tags":["a",1]})"},
        {"text list as text", node,
            R"({"id":"n","label":"L","x":1,"y":2,"mindmapId":"m","connections":"a"})"},
        {"double as text", node, R"({"id":"n","label":"L","x":"1","y":2,"mindmapId":"m"})"},
        {"date-time as number", task, "{" + taskKeys + R"(,"deadline":20240501})"},
        {"weekday with a fraction", event, "{" + eventKeys + R"(,"pinnedWeekday":1.5})"},
        {"sort order as text", event, "{" + eventKeys + R"(,"sortOrder":"1"})"},
        {"nested required key missing", board,
            R"({"id":"b","name":"B","columns":[{"id":"c","name":"C"}],"createdAt":"2024-05-01"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.read(parseJson(c.text)), TypeError);
    }
}

TEST(RecordJsonTest, NumbersAtTheEdges)
{
    const std::string folderKeys = R"("id":"f","name":"F","createdAt":"2024-05-01")";
    // Folder colours may have a fraction, which is cut towards zero: 2.7 gives 2 and -2.7 gives
    // -2, where rounding down would give -3.
    EXPECT_EQ(folderFromJson(parseJson("{" + folderKeys + R"(,"colorIndex":2.7})")).colorIndex, 2);
    EXPECT_EQ(
        folderFromJson(parseJson("{" + folderKeys + R"(,"colorIndex":-2.7})")).colorIndex, -2);
    EXPECT_EQ(
        folderFromJson(parseJson("{" + folderKeys + R"(,"colorIndex":4294967295})")).colorIndex,
        0xFFFFFFFF);
    const std::string brainstormKeys = R"("id":"m","name":"M","createdAt":"2024-05-01")";
    // A whole number is accepted where the record holds a double, so 3 becomes 3.0.
    EXPECT_EQ(brainstormFromJson(parseJson("{" + brainstormKeys + R"(,"order":3})")).order, 3.0);
    // The lowest signed 64-bit value is still in range and must come through exactly, without a
    // detour through a narrower type or a negation that would overflow.
    EXPECT_EQ(
        boardFromJson(
            parseJson(
                R"({"id":"b","name":"B","columns":[],"createdAt":"2024-05-01","colorIndex":-9223372036854775808})"))
            .colorIndex,
        std::numeric_limits<qint64>::min());
}

// A record from sync or a file whose numbers or dates a box could not read back is refused
// here, before it can be stored.
TEST(RecordJsonTest, RefusesNumbersAndDatesThatABoxCannotKeep)
{
    const std::string taskKeys = R"("id":"t","title":"T","boardId":"b","columnId":"c")";
    const std::string created = R"(,"createdAt":"2024-05-01")";
    struct Case
    {
        const char *what;
        std::string text;
        bool typeError; // else a FormatError
    };
    // Just below 2^63 doubles lie 1024 apart. 2^63 - 512 is halfway and rounds up to 2^63, which
    // no int64 can hold, so it is refused along with the maximum; 2^63 - 1024 is itself a double
    // and passes below. For dates, year 280000 is about 8.8e18 microseconds after 1970 and would
    // fit 64 bits, so a tighter limit refuses it, while year 999999 at about 3.1e19 would not fit
    // at all.
    const Case cases[] = {
        {"order at int64 maximum", "{" + taskKeys + created + R"(,"order":9223372036854775807})",
            true},
        {"order at 2^63 - 512", "{" + taskKeys + created + R"(,"order":9223372036854775296})",
            true},
        {"created far in the future",
            "{" + taskKeys + R"(,"createdAt":"+280000-01-01T00:00:00.000Z"})", false},
        {"deadline beyond 64 bits of microseconds",
            "{" + taskKeys + created + R"(,"deadline":"+999999-01-01T00:00:00.000Z"})", false},
        {"completed far in the past",
            "{" + taskKeys + created + R"(,"completedAt":"-280000-01-01"})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Numbers out of range count as a wrong kind of value, but dates out of range count as bad
        // text, so callers that catch only one type miss the other.
        if (c.typeError)
            EXPECT_THROW(taskFromJson(parseJson(c.text)), TypeError);
        else
            EXPECT_THROW(taskFromJson(parseJson(c.text)), FormatError);
    }
    // The largest integer below 2^63 that a box keeps is still taken.
    EXPECT_EQ(taskFromJson(parseJson("{" + taskKeys + created + R"(,"order":9223372036854774784})"))
                  .order,
        9223372036854774784);
}

// The first table holds texts that the writer must produce and the reader must take back. The
// second holds forms that are accepted on input only, since the writer would put out a different
// text for the same moment.
TEST(RecordJsonTest, DateTimeTexts)
{
    struct Case
    {
        DateTime value;
        const char *text;
    };
    // Three decimals are written when the time is a whole number of milliseconds and six
    // otherwise: 2003 microseconds become .002003. UTC times end in Z and local ones have no
    // suffix, which is how the reader tells them apart. Years outside four digits get a sign and
    // six digits.
    const Case written[] = {
        {DateTime::local(2024, 5, 1, 9, 30), "2024-05-01T09:30:00.000"},
        {DateTime::utc(2024, 5, 1, 7, 30), "2024-05-01T07:30:00.000Z"},
        {DateTime::utc(2024, 5, 1, 7, 30, 1, 2003), "2024-05-01T07:30:01.002003Z"},
        {DateTime::local(1969, 12, 31, 23, 59, 59, 999000), "1969-12-31T23:59:59.999"},
        {DateTime::utc(10000, 1, 1), "+010000-01-01T00:00:00.000Z"},
        {DateTime::utc(-1, 1, 1), "-000001-01-01T00:00:00.000Z"},
    };
    for (const Case &c : written) {
        SCOPED_TRACE(c.text);
        Brainstorm b {"m", "M", std::nullopt, 0, c.value, std::nullopt, 0.0, std::nullopt};
        const Json j = brainstormToJson(b);
        EXPECT_EQ(j.at("createdAt"), c.text);
        EXPECT_EQ(brainstormFromJson(j).createdAt, c.value);
    }

    // A date alone means local midnight, and a space may stand in for the T. An offset is taken
    // off to reach UTC: 09:30 at +02:00 is 07:30.
    const Case read[] = {
        {DateTime::local(2024, 5, 1), "2024-05-01"},
        {DateTime::local(2024, 5, 1, 9, 30), "2024-05-01 09:30:00"},
        {DateTime::utc(2024, 5, 1, 7, 30), "2024-05-01T09:30:00+02:00"},
        {DateTime::utc(2024, 5, 1, 7, 30), "2024-05-01T07:30:00Z"},
    };
    for (const Case &c : read) {
        SCOPED_TRACE(c.text);
        // These are the required keys of a comment; the list of pairs becomes an object with three
        // members.
        const Json j = {{"id", "k"}, {"text", "x"}, {"createdAt", c.text}};
        EXPECT_EQ(commentFromJson(j).createdAt, c.value);
    }
}

TEST(RecordJsonTest, BadDateTimeTextIsAFormatError)
{
    // Ends in a comma and lacks createdAt, so what is appended must supply that key and close the
    // object.
    const char *base = R"({"id":"t","title":"T","boardId":"b","columnId":"c",)";
    EXPECT_THROW(taskFromJson(parseJson(
                     std::string(base) + R"("createdAt":"2024-05-01","deadline":"tomorrow"})")),
        FormatError);
    // February 2024 has 29 days. The date must be refused and not carried over into March.
    EXPECT_THROW(
        taskFromJson(parseJson(std::string(base) + R"("createdAt":"2024-02-30"})")), FormatError);
    // Null means no deadline and never reaches the date parser, unlike unreadable text.
    EXPECT_EQ(
        taskFromJson(parseJson(std::string(base) + R"("createdAt":"2024-05-01","deadline":null})"))
            .deadline,
        std::nullopt);
}

} // namespace
} // namespace tav::model
