#pragma once

// The lists every screen and service reads records through. Each notifier holds an immutable
// list and publishes a new one (one changed() signal) on every reload, even when the contents
// are unchanged. Screens never write boxes themselves: they call the change operations here,
// which check the edit right of the current space, write through the repositories, reload and
// publish.
//
// rebuild() runs whenever the notifier is made anew (a new profile was opened; for the lists of
// one space, another space became current): it publishes the empty list, loads, and runs the
// one-time clean-ups of older data, each of which reloads when it changed something.
//
// Every change operation first asks whether the current space is read-only (a viewer's role);
// when it is, the operation writes nothing, reloads nothing, counts nothing and returns none.
// Engine failures reach the caller and skip the operation's final reload; what was written
// before the failure stays written.

#include "base/notifier.h"
#include "model/records/board.h"
#include "model/records/brainstorm.h"
#include "model/records/brainstorm_node.h"
#include "model/records/event.h"
#include "model/records/folder.h"
#include "model/records/space.h"
#include "model/records/tag.h"
#include "model/records/task.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

namespace tav::model {

class Stores;

template <typename T> class ListNotifier : public Notifier<QList<T>>
{
public:
    explicit ListNotifier(Stores &stores)
        : m_stores(stores)
    { }
    virtual void rebuild() = 0;

protected:
    Stores &m_stores;
};

// Every event category, in key order.
class CategoryListNotifier : public ListNotifier<EventCategory>
{
public:
    using ListNotifier::ListNotifier;
    void rebuild() override;
    void reloadCategories();
    // Seeds the default categories, reloads, then clears the category of every personal event
    // whose category no longer exists.
    void loadCategories();
    // Only on events of the personal space. An event of a team space keeps its category id
    // whatever this profile's list holds (a co-worker's category arrives with the space's
    // records, and until then the id draws in the border colour), so that no start of the
    // application writes, and sync sends, an event nobody changed.
    void resetOrphanEventCategories();

    // A new category; none when refused.
    std::optional<EventCategory> createCategory(const QString &name, qint64 colorIndex);
    // Writes the category under its id (a recolouring or renaming).
    void updateCategory(const EventCategory &category);
    // Clears the category on the events of every space the user may edit, then deletes it. The
    // events written are reported through the event list's eventsWritten.
    void deleteCategory(const QString &categoryId);
};

// Every label of every board, in key order.
class TagListNotifier : public ListNotifier<Tag>
{
public:
    using ListNotifier::ListNotifier;
    void rebuild() override;
    void reloadTags();
    // Gives each label without a board the board of the first task that carries it.
    void adoptTagBoards();

    // A new label (colour index 0) for the board, or for every board when none is given.
    std::optional<Tag> createTag(
        const std::optional<QString> &boardId, qint64 colorValue, const QString &name);
    void updateTag(const Tag &tag);
    // Removes the label from every event and task of every space, then deletes it.
    void deleteTag(const QString &tagId);
};

// The events of the current space, in key order. Every change operation here reports the ids it
// wrote through eventsWritten (also when a failing write ends it early), so that the week
// planner's undo steps hold exactly what this client changed.
class EventListNotifier : public ListNotifier<Event>
{
    Q_OBJECT
public:
    using ListNotifier::ListNotifier;
    void rebuild() override;
    void reloadEvents();

    // A new event in the current space from the template's fields, pinned as the template is;
    // the template's id, labels and sort order are not taken. Written once, whole. Counts
    // "action.event_create". The event as written; none when refused.
    std::optional<Event> createEvent(const Event &fields);

    // Copies of the events, each on the day targetDay gives (else its own start day) at its
    // start's hour and minute, lasting as long on the wall clock, after the day's highest sort
    // order as the list stood before; unpinned, without labels, in the current space. Each copy
    // is written once, whole. The new ids in order.
    QStringList pasteEvents(
        const QList<Event> &events, const std::function<QDate(const Event &)> &targetDay = {});
    // Moves the event to the day: the start keeps its hour and minute, the end moves by as many
    // calendar days and keeps its clock time; a pinned event takes the day's weekday.
    void moveEventToDay(const QString &id, const QDate &day);
    // Moves the listed events of the current space to the day, then renumbers the day's untimed
    // events 0, 1, 2 ... with the moved untimed ones at the index among the others. One reload.
    void dropEventsOnDay(const QStringList &ids, const QDate &day, qsizetype index);
    void toggleEventPin(const QString &id);
    void deleteEvent(const QString &id);
    // Deletes those of the ids that are events of the current space; one reload.
    void deleteEvents(const QStringList &ids);
    // Saves the edit onto the event as stored now; an event deleted meanwhile, or one of another
    // space, is not written.
    void updateEvent(const QString &id, const EventEdit &edit);
    // Puts back an undo step: for each id of `expected` whose stored record still equals the
    // expected one (none: not stored), the snapshot's event is written, or the record deleted
    // when the snapshot lacks it. Records changed by others since stay as they are.
    void restoreEvents(
        const QList<Event> &snapshot, const QHash<QString, std::optional<Event>> &expected);

    // Publishes what one change operation wrote: each event as the write left it (none:
    // deleted). Called by the operations, also when a failing write ended them early.
    void reportWritten(const QHash<QString, std::optional<Event>> &records);
    // The records of the last eventsWritten, as written (read without touching the store).
    const QHash<QString, std::optional<Event>> &lastWritten() const { return m_lastWritten; }

signals:
    // The ids of the events one change operation of this client created, changed or deleted;
    // emitted after the writes, before the reload.
    void eventsWritten(const QSet<QString> &ids);

private:
    QHash<QString, std::optional<Event>> m_lastWritten;
};

// The folders of the current space, by lower-cased name.
class FolderListNotifier : public ListNotifier<Folder>
{
public:
    using ListNotifier::ListNotifier;
    void rebuild() override;
    void reloadFolders();

    // A new folder in the current space; area "brainstorm" or "board".
    std::optional<Folder> createFolder(const QString &name, qint64 colorIndex = 0,
        const QString &area = QStringLiteral("brainstorm"),
        const std::optional<QString> &parentFolderId = {});
    // Nothing happens for an unknown folder or without the edit right.
    void renameFolder(const QString &folderId, const QString &name);
    // Lifts the folder's sub-folders to its parent and deletes it. The boards and brainstorms
    // inside are not touched.
    void deleteFolder(const QString &folderId);
};

// A task written by one change operation of this client: its value before the operation's first
// write (none: it did not exist) and as stored after the operation (none: it was deleted).
struct TaskWrite
{
    QString id;
    std::optional<Task> before;
    std::optional<Task> after;

    friend bool operator==(const TaskWrite &, const TaskWrite &) = default;
};

// Every task of every board, in key order.
class TaskListNotifier : public ListNotifier<Task>
{
    Q_OBJECT
public:
    using ListNotifier::ListNotifier;
    void rebuild() override;
    void reloadTasks();
    // Turns the legacy subtasks of a task without checklists into one checklist "Checklist".
    void migrateLegacySubtasks();
    // Deletes the tasks whose board no longer exists.
    void removeOrphanTasks();

    // A new card at the end of the column. Counts "action.card_create". The card as written;
    // none when refused.
    std::optional<Task> createTask(const QString &boardId, const QString &columnId,
        const QString &title, const std::optional<DateTime> &deadline = {},
        const QString &priority = QStringLiteral("medium"),
        const std::optional<QString> &description = {}, const QStringList &tags = {});
    void updateTask(const Task &task);
    void removeTask(const QString &taskId);
    // A copy at the end of the column given (else the task's own) on the task's boardId, with
    // title, description, priority, deadline, labels and checklists; the checklists and their
    // items get fresh ids that begin with the copy's id and "-". Comments, legacy subtasks and
    // completion are not copied; no usage event is counted.
    std::optional<Task> duplicateTask(
        const Task &task, const std::optional<QString> &columnId = {});
    // Puts the card into the column at the order (no other card is renumbered). Entering the
    // board's done column stamps the completion and counts it in today's statistics; leaving it
    // clears the stamp.
    void moveTask(const QString &taskId, const QString &columnId, qint64 order);
    // Drops the card into a column of its board at an index of that column as shown without the
    // card (cards by order, equal orders in list order; clamped to 0 ... n). The column is then
    // stored in its new shown order as orders 0 ... n-1, writing only the cards whose column or
    // order changed, with one reload. A card dropped where it already stands writes nothing.
    // Entering or leaving the done column stamps and counts as moveTask does. Nothing happens when
    // the card is not stored or its board has no such column.
    void dropTask(const QString &taskId, const QString &columnId, qsizetype index);
    // Marks the card done (counted in today's statistics) or not done (the count stays).
    void toggleTaskDone(const QString &taskId);
    void deleteColumnTasks(const QString &boardId, const QString &columnId);
    // Makes the stored tasks equal the snapshot: deletes the listed tasks it lacks, writes back
    // every task it holds. For undo and redo. With `only`, just the tasks with those ids are
    // written back (when the snapshot holds them) or deleted (when it does not), and every other
    // task stays as it is.
    void restoreTasks(
        const QList<Task> &snapshot, const std::optional<QSet<QString>> &only = std::nullopt);

signals:
    // The tasks one change operation wrote (restoreTasks included), each once, in the order of
    // their first write; emitted after the writes, before the reload. Writes that left a task as
    // it was are not listed. The clean-ups of rebuild() report nothing.
    void tasksWritten(const QList<tav::model::TaskWrite> &writes);

private:
    void stampDoneColumnMove(
        const QString &taskId, const QString &oldColumnId, const QString &newColumnId);
    void countCompletion(const DateTime &now);
};

// The boards of the current space, in key order.
class BoardListNotifier : public ListNotifier<Board>
{
public:
    using ListNotifier::ListNotifier;
    void rebuild() override;
    void reloadBoards();
    // Renames columns named "in_progress" to "in Progress".
    void renameLegacyColumns();

    // A new board in the current space with one column per name ("todo", "in Progress" and
    // "done" when none are given). The board as written; none when refused.
    std::optional<Board> createBoard(
        const QString &name, const std::optional<QStringList> &columnNames = {});
    // The first board of the current space in key order; when there is none, a board "Board"
    // with the default columns is made there. None when there is none and the space is
    // read-only.
    std::optional<Board> ensureBoardForSpace();
    void updateBoard(const Board &board);
    // Deletes the board with its tasks and labels.
    void deleteBoard(const QString &boardId);
    // Sets the done column, or clears it with none. Existing cards are not stamped.
    void setDoneColumn(const QString &boardId, const std::optional<QString> &columnId);
    void addColumn(const QString &boardId, const QString &name);
    void moveColumn(const QString &boardId, const QString &columnId, qsizetype index);
    void renameColumn(const QString &boardId, const QString &columnId, const QString &name);
    // Removes the column but not its cards (see TaskListNotifier::deleteColumnTasks).
    void deleteColumn(const QString &boardId, const QString &columnId);
};

// Every space, personal spaces first, then by creation.
class SpaceListNotifier : public ListNotifier<Space>
{
public:
    using ListNotifier::ListNotifier;
    void rebuild() override;
    QList<Space> reloadSpaces();
};

// Every node of every brainstorm, in key order.
class NodeListNotifier : public ListNotifier<BrainstormNode>
{
    Q_OBJECT
public:
    using ListNotifier::ListNotifier;
    void rebuild() override;
    void reloadNodes();
    // Publishes an intermediate list (while the canvas tidies, spreads or drags) without
    // writing anything; the next reload replaces it with the stored nodes.
    void previewNodes(QList<BrainstormNode> nodes) { set(std::move(nodes)); }

    // A new node. Counts "action.node_create".
    std::optional<BrainstormNode> createMindMapNode(const NewNode &values);
    // Publishes the changed node at once, then writes it and reloads.
    void updateMindMapNode(const BrainstormNode &node);
    // Deletes the node with its subtree and removes it from the other nodes' connectedTo lists
    // and connections.
    void deleteNode(const QString &nodeId);
    // The same for the nodes with these ids that are stored in the brainstorm, each with the
    // part of its subtree in that brainstorm, in one reload; other ids are refused.
    void deleteNodes(const QString &brainstormId, const QStringList &nodeIds);
    // Deletes every node of the brainstorm, each with its subtree.
    void deleteBrainstormNodes(const QString &brainstormId);
    // Moves the node: the shown list takes the new place at once, then the node as it is stored
    // now gets the new x and y, so a concurrent edit of its other fields survives. A node that
    // is no longer stored is not brought back; non-finite coordinates are refused.
    void setNodePosition(const QString &nodeId, double x, double y);
    // The same for many nodes at once: one published list, one reload. With a brainstorm, ids
    // of nodes not stored in it are refused.
    void setNodePositions(const QHash<QString, QPointF> &positions,
        const std::optional<QString> &brainstormId = std::nullopt);
    // Makes the brainstorm's stored nodes equal the snapshot (for undo and redo): its nodes that
    // the snapshot lacks are deleted with their subtrees, every node of the snapshot is stored.
    // With `only`, just the nodes with those ids are deleted or written back (each by itself)
    // and every other node stays as it is. Nodes of other brainstorms are never touched.
    void replaceBrainstormNodes(const QString &brainstormId, const QList<BrainstormNode> &snapshot,
        const std::optional<QSet<QString>> &only = std::nullopt);

signals:
    // The ids of the nodes one change operation of this client created, changed or deleted
    // (replaceBrainstormNodes included); emitted after the write, before the reload.
    void nodesWritten(const QSet<QString> &ids);

private:
    // Takes the doomed ids out of the other stored nodes' links; the ids of the nodes written.
    QSet<QString> unlinkFrom(const QList<BrainstormNode> &stored, const QSet<QString> &doomed);
};

// The brainstorms of the current space, by order.
class BrainstormListNotifier : public ListNotifier<Brainstorm>
{
public:
    using ListNotifier::ListNotifier;
    void rebuild() override;
    void reloadBrainstorms();

    // Makes a node for a copy; none when refused.
    using NodeMaker = std::function<std::optional<BrainstormNode>(const NewNode &)>;
    using NodeUpdater = std::function<void(const BrainstormNode &)>;

    // A new brainstorm in the current space and the folder given.
    std::optional<Brainstorm> createBrainstorm(const QString &name,
        const std::optional<QString> &description = {}, const std::optional<QString> &folderId = {},
        qint64 colorIndex = 0);
    // A copy "<name>_copy" in the source's space and folder with copies of the source's nodes
    // (made by makeNode, then completed by updateNode) whose parents, connections and links
    // point to the copies; references to nodes outside the source are dropped.
    std::optional<Brainstorm> duplicateBrainstorm(const QString &sourceId,
        const NodeMaker &makeNode, const QList<BrainstormNode> &nodes,
        const NodeUpdater &updateNode);
    // The same through the nodes list's own operations and its current nodes.
    std::optional<Brainstorm> duplicateBrainstorm(const QString &sourceId);
    // Puts the brainstorm into the folder (none: no folder). Without a position it goes last
    // among the folder's brainstorms of every space; at a position, the current space's
    // brainstorms of the folder are renumbered 10, 20, 30 ...
    void moveBrainstormToFolder(const QString &brainstormId, const std::optional<QString> &folderId,
        std::optional<qsizetype> position = std::nullopt);
    // Deletes the brainstorm; its nodes stay (deleteBrainstormNodes removes them).
    void deleteBrainstorm(const QString &brainstormId);
};

} // namespace tav::model
