/*
 * Builds the records by value, the larger ones from the smaller: a board holds sample columns, and
 * a task holds subtasks, comments and a checklist. Each call makes a new record, so a test can
 * alter its copy freely. The values are given by position, so reordering the fields of a record
 * type means reordering them here.
 */
#pragma once

// Fully populated records for the round-trip tests: every optional field holds a value and
// every field differs from its default, so a field that a form drops or swaps shows up.

#include "base/date_time.h"
#include "model/records/board.h"
#include "model/records/brainstorm.h"
#include "model/records/brainstorm_node.h"
#include "model/records/daily_stats.h"
#include "model/records/event.h"
#include "model/records/folder.h"
#include "model/records/space.h"
#include "model/records/tag.h"
#include "model/records/task.h"
#include "model/records/user_settings.h"

namespace tav::model::testing {

// Whole milliseconds, so that the binary form keeps them exactly.
inline DateTime localAt(int day, int hour)
{
    // 123000 microseconds are exactly 123 milliseconds. Year and month are fixed, so the day must
    // be from 1 to 31.
    return DateTime::local(2024, 5, day, hour, 30, 15, 123000);
}
inline DateTime utcAt(int day, int hour)
{
    return DateTime::utc(2024, 5, day, hour, 5, 0, 456000);
}

inline BoardColumn sampleColumn(const QString &id, qint64 order)
{
    return {id, "Column " + id, order, 3, 0xFF112233};
}

inline Board sampleBoard()
{
    // The title mixes umlauts with a character that takes a surrogate pair in UTF-16 and four
    // bytes in UTF-8, so wrong lengths or encodings show. The done column is one of the board's
    // own columns.
    return {"b1", "Roadmap \u00e4\u00f6\u00fc \U0001F680", "What we ship", 1002,
        {sampleColumn("c1", 0), sampleColumn("c2", 1)}, utcAt(1, 9), "c2", "space-1", true,
        "folder-1"};
}

inline Subtask sampleSubtask(const QString &id, bool done)
{
    return {id, "Step " + id, done};
}

inline Comment sampleComment(const QString &id)
{
    return {id, "Looks good @ann", localAt(2, 10), "user-1", "Ann", {"m1", "m2"}};
}

inline Checklist sampleChecklist()
{
    return {"cl1", "Release", {sampleSubtask("s3", true), sampleSubtask("s4", false)}};
}

inline Task sampleTask()
{
    // The line break in the description has to be escaped in JSON. The final "c0" is the previous
    // column, which differs from the current "c1".
    return {"t1", "Write the release notes", "Line one\nLine two", "b1", "c1", "high",
        localAt(20, 17), utcAt(3, 8), localAt(21, 9), {"tag-1", "tag-2"},
        {sampleSubtask("s1", true), sampleSubtask("s2", false)}, 7,
        {sampleComment("k1"), sampleComment("k2")}, {sampleChecklist()}, "c0"};
}

inline Tag sampleTag()
{
    return {"tag-1", "urgent", 4, 0xFFEF4444, "b1"};
}

inline Event sampleEvent()
{
    // The start and end times are texts of their own and differ from the clock times in the two
    // dates, so mixing them up shows.
    return {"e1", "Stand-up", "Daily", localAt(6, 9), localAt(6, 10), "09:00", "09:15", "work", 5,
        "15m", true, "weekly", true, 3, {"x", "y"}, 2.5, "space-1"};
}

inline EventCategory sampleCategory()
{
    return {"work", "Work", 6};
}

inline Folder sampleFolder()
{
    return {"f1", "Ideas", 8, localAt(4, 12), "f0", "space-1", "board"};
}

inline Brainstorm sampleBrainstorm()
{
    return {"m1", "Launch", "Plan the launch", 9, utcAt(5, 7), "f1", 3.25, "space-1"};
}

inline BrainstormNode sampleNode()
{
    // One connection has three parts and the other four, so both lengths have to survive
    // unchanged.
    return {"n1", "Idea", 0xFF3B82F6, "ellipse", "n0", 140.0, -60.5, "m1", "pen", "/images/a.png",
        200.0, 80.0, {"n2", "n3"}, "A note", 8.0, 2, 3.5, 16.0,
        {"n2:right:left", "n3:bottom:top:1003"}, 0.25, 0.9, 5, "1,2;3,4"};
}

inline SpaceMember sampleMember(const QString &id, bool pending)
{
    return {id, "Name " + id, id + "@example.org", "viewer", pending, "https://a.example/" + id};
}

inline Space sampleSpace()
{
    // The invite code and the own role at the end are not among the keys of the space's JSON form.
    return {"s1", "Team", true, 4, utcAt(7, 6),
        {sampleMember("u1", true), sampleMember("u2", false)}, "remote-1", "INVITE42", "owner"};
}

inline DailyStats sampleStats()
{
    return {"d1", localAt(8, 0), 3, 25, 2, {{"work", 2}, {"home", 1}}};
}

inline UserSettings sampleSettings()
{
    return {false, 0xFF10B981, {{"home.undo", "1000|0x7001D|Z|0x7A"}}, "eigenes", "{\"p\":1}"};
}

} // namespace tav::model::testing
