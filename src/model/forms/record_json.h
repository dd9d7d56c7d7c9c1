#pragma once

// The JSON forms of the records, as the sync, the local HTTP API and the brainstorm files
// exchange them. Writers put the keys in a fixed order and write a field that is none as null
// (a node's penPoints is left out instead). Readers ignore unknown keys, treat a missing key
// like null, fill defaults, and throw TypeError for a missing required key or a value of the
// wrong kind (including an integer outside the field's range) and FormatError for a date-time
// text that is no ISO 8601 date. Date-times keep their microseconds here.

#include "base/json.h"

#include <QString>

namespace tav::model {

struct Board;
struct BoardColumn;
struct Task;
struct Subtask;
struct Checklist;
struct Comment;
struct Tag;
struct Event;
struct EventCategory;
struct Folder;
struct Brainstorm;
struct BrainstormNode;
struct Space;
struct SpaceMember;
struct DailyStats;

Json boardToJson(const Board &board);
Json columnToJson(const BoardColumn &column);
Json taskToJson(const Task &task);
Json subtaskToJson(const Subtask &subtask);
Json checklistToJson(const Checklist &checklist);
Json commentToJson(const Comment &comment);
Json tagToJson(const Tag &tag);
Json eventToJson(const Event &event);
// Every field of the event's JSON form, keys and values in the form's order: equal exactly when
// all fields are equal.
QString eventSignature(const Event &event);
Json categoryToJson(const EventCategory &category);
Json folderToJson(const Folder &folder);
Json brainstormToJson(const Brainstorm &brainstorm);
Json nodeToJson(const BrainstormNode &node);
Json spaceToJson(const Space &space);
Json memberToJson(const SpaceMember &member);
Json statsToJson(const DailyStats &stats);

Board boardFromJson(const Json &json);
BoardColumn columnFromJson(const Json &json);
Task taskFromJson(const Json &json);
Subtask subtaskFromJson(const Json &json);
Checklist checklistFromJson(const Json &json);
Comment commentFromJson(const Json &json);
Tag tagFromJson(const Json &json);
Event eventFromJson(const Json &json);
EventCategory categoryFromJson(const Json &json);
Folder folderFromJson(const Json &json);
Brainstorm brainstormFromJson(const Json &json);
BrainstormNode nodeFromJson(const Json &json);

} // namespace tav::model
