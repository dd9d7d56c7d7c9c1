#pragma once

// Access to the record boxes of the open profile. A repository holds no data and no box handle:
// every call looks its box up in the engine at that moment, so repositories always work on the
// boxes of the profile that is open now. Records are stored under their id. Listings copy the
// box's records at the call, in key order unless a sort is named. Without an open profile every
// operation throws the engine's "Box not found" error, except the finds, which give none.

#include "model/records/board.h"
#include "model/records/brainstorm.h"
#include "model/records/brainstorm_node.h"
#include "model/records/daily_stats.h"
#include "model/records/event.h"
#include "model/records/folder.h"
#include "model/records/space.h"
#include "model/records/tag.h"
#include "model/records/task.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tav::store {
class Box;
class Zell;
} // namespace tav::store

namespace tav::model {

// Makes the id of a new record (UUID version 4 in the application, predictable in tests).
using IdGenerator = std::function<QString()>;

template <typename T> class RecordRepository
{
public:
    RecordRepository(store::Zell &engine, const char *boxName)
        : m_engine(engine)
        , m_box(boxName)
    { }

    // Every record, in key order.
    QList<T> all() const;
    // The record with that id, or none; none also on any failure.
    std::optional<T> find(const QString &id) const;
    void put(const T &record);
    // Deleting an id that is not stored writes nothing.
    void remove(const QString &id);
    bool isEmpty() const;

    std::shared_ptr<store::Box> box() const;

protected:
    store::Zell &m_engine;
    const char *m_box;
};

class EventRepository : public RecordRepository<Event>
{
public:
    explicit EventRepository(store::Zell &engine)
        : RecordRepository(engine, "events")
    { }

    // A new event under the id with the template's title, description, dates, times, category,
    // colour, reminder, all-day flag and recurrence; not pinned, no labels, sort order 0, no
    // space. Stored and returned.
    Event insertEvent(const Event &fields, const QString &id);
    // The same event, not stored.
    static Event newEventFrom(const Event &fields, const QString &id);
};

class CategoryRepository : public RecordRepository<EventCategory>
{
public:
    explicit CategoryRepository(store::Zell &engine)
        : RecordRepository(engine, "categories")
    { }

    // A new category with a new id, stored and returned.
    EventCategory addCategory(const QString &id, const QString &name, qint64 colorIndex);
    // Adds "Arbeit", "Persönlich", "Gesundheit", "Meeting" and "Deadline" when the box is
    // empty; nothing when it holds any category.
    void seedDefaultCategories(const std::function<QString()> &newId);
};

class TaskRepository : public RecordRepository<Task>
{
public:
    explicit TaskRepository(store::Zell &engine)
        : RecordRepository(engine, "tasks")
    { }

    // The tasks of one column of one board, by order ascending.
    QList<Task> tasksOfColumn(const QString &boardId, const QString &columnId) const;

    // A new card at the end of its column (order one above the column's highest, 1 in an empty
    // column; the others keep theirs), not done, without checklists, comments or subtasks.
    // Stored and returned.
    Task insertTask(const NewTask &values, const QString &id, const DateTime &now);
    // The same card, not stored yet (for a caller that adds to it before its one write).
    Task newTask(const NewTask &values, const QString &id, const DateTime &now) const;
    // Puts a stored task into another column at the order given; nothing when it is not stored.
    void setTaskColumn(const QString &taskId, const QString &columnId, qint64 order);
    // Deletes the tasks of one column of one board, one at a time.
    void removeTasksOfColumn(const QString &boardId, const QString &columnId);
};

class TagRepository : public RecordRepository<Tag>
{
public:
    explicit TagRepository(store::Zell &engine)
        : RecordRepository(engine, "tags")
    { }

    // A new label under the id with colour index 0. Stored and returned.
    Tag insertTag(const std::optional<QString> &boardId, qint64 colorValue, const QString &name,
        const QString &id);
};

class FolderRepository : public RecordRepository<Folder>
{
public:
    explicit FolderRepository(store::Zell &engine)
        : RecordRepository(engine, "brainstorm_folders")
    { }

    // By lower-cased name, compared code unit by code unit.
    QList<Folder> allFoldersByName() const;

    // A new folder of the space, created now. Stored (once) and returned.
    Folder insertFolder(const QString &area, qint64 colorIndex, const QString &name,
        const std::optional<QString> &parentFolderId, const std::optional<QString> &spaceId,
        const QString &id, const DateTime &now);
};

class BoardRepository : public RecordRepository<Board>
{
public:
    explicit BoardRepository(store::Zell &engine)
        : RecordRepository(engine, "boards")
    { }

    // "todo", "in Progress" and "done".
    static QStringList defaultColumnNames();
    // The column that counts as done: doneColumnId when a column has that id, else the first
    // column whose trimmed, lower-cased name is "done", else none.
    static std::optional<QString> doneColumnOf(const Board &board);

    // A new board of the space given (none: without a space), created now, with one uncoloured
    // column per name (the default names when none are given; an empty list gives no columns).
    // Stored in one write and returned.
    Board insertBoard(const QString &name, const std::optional<QStringList> &columnNames,
        const IdGenerator &newId, const DateTime &now,
        const std::optional<QString> &spaceId = std::nullopt);
    // Deletes the board's tasks, then its labels, then the board.
    void removeBoardCascade(const QString &boardId);
    // The column changes below work on the columns as shown (by order, equal orders in list
    // order) and store them in that order with orders 0 ... n-1.
    // Appends an uncoloured column last; nothing when the board is not stored.
    void appendColumn(const QString &boardId, const QString &name, const IdGenerator &newId);
    // Moves a column to the index (clamped to the shown list), renumbers and keeps every
    // column's colours; nothing when the board or the column is missing.
    void reorderColumns(const QString &boardId, const QString &columnId, qsizetype newIndex);
    // Renames the column; a stored board is written even when no column has that id.
    void renameColumnInBoard(const QString &boardId, const QString &columnId, const QString &name);
    // Removes the column and renumbers the others; doneColumnId stays as it is.
    void removeColumn(const QString &boardId, const QString &columnId);
};

class StatsRepository : public RecordRepository<DailyStats>
{
public:
    explicit StatsRepository(store::Zell &engine)
        : RecordRepository(engine, "stats")
    { }

    // Year, month and day without leading zeros: "2025-3-7".
    static QString statsDayKey(const DateTime &date);
    // The first record of the date's day in key order; none when there is none or on any
    // failure.
    std::optional<DailyStats> statsForDay(const DateTime &date) const;
    // The day's record, made (dated the local midnight of the day, all counts 0) and stored
    // when there is none.
    DailyStats statsForDayOrNew(const DateTime &date, const IdGenerator &newId);
    // Raises the day's count of completed tasks by one; returns the stored record.
    DailyStats countTaskCompleted(const DateTime &date, const IdGenerator &newId);
};

class SpaceRepository : public RecordRepository<Space>
{
public:
    explicit SpaceRepository(store::Zell &engine)
        : RecordRepository(engine, "spaces")
    { }

    // Personal spaces first, then by createdAt ascending.
    QList<Space> allSpacesSorted() const;
};

class NodeRepository : public RecordRepository<BrainstormNode>
{
public:
    explicit NodeRepository(store::Zell &engine)
        : RecordRepository(engine, "mindmap_nodes")
    { }

    // The nodes whose parentId is the given id, in key order.
    QList<BrainstormNode> childNodes(const QString &nodeId) const;

    // A new node under the id. Stored and returned.
    BrainstormNode insertMindMapNode(const NewNode &values, const QString &id);
    // Deletes the node's children's subtrees (children first, in key order), then the node. A
    // node met again on the way down (a parent cycle) is not descended into twice.
    void deleteNodeTree(const QString &nodeId);
};

class BrainstormRepository : public RecordRepository<Brainstorm>
{
public:
    explicit BrainstormRepository(store::Zell &engine)
        : RecordRepository(engine, "brainstorms")
    { }

    // By order ascending (NaN last, -0.0 before 0.0); equal orders newest createdAt first.
    QList<Brainstorm> allBrainstormsByOrder() const;

    // A new brainstorm of the space and folder, created now with order 0. Stored (once) and
    // returned.
    Brainstorm insertBrainstorm(qint64 colorIndex, const std::optional<QString> &description,
        const QString &name, const std::optional<QString> &spaceId,
        const std::optional<QString> &folderId, const QString &id, const DateTime &now);
};

// The sort rules, shared with the lists that sort records they already hold.
void sortFoldersByName(QList<Folder> &folders);
void sortBrainstormsByOrder(QList<Brainstorm> &brainstorms);
void sortSpaces(QList<Space> &spaces);

// The record key of an id.
std::string recordKey(const QString &id);

} // namespace tav::model
