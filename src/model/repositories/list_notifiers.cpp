/*
 * Loads the record lists from their repositories and repairs older data on the way. Each rebuild()
 * first publishes an empty list, then loads; categories, labels, tasks and boards also get
 * clean-up steps that write through the repositories and reload the affected list when something
 * changed. Events, folders, boards and brainstorms are narrowed to the current space, so clean-ups
 * read a repository directly where a narrowed list would miss records.
 */
#include "model/repositories/list_notifiers.h"

#include "base/log.h"
#include "model/repositories/stores.h"

#include <QSet>

namespace tav::model {

namespace {

// A record without a space id counts as personal: it passes while the personal space is current
// and is dropped in any other. The input order is kept, so sorted lists stay sorted.
template <typename T> QList<T> filterByCurrentSpace(const Stores &stores, const QList<T> &records)
{
    const QString current = stores.currentSpaceId().value();
    QList<T> kept;
    for (const T &record : records)
        if (record.spaceId.value_or(kPersonalSpaceId) == current)
            kept.append(record);
    return kept;
}

// Runs a clean-up step. A failed write ends the step; what it stored stays stored, and the
// step publishes nothing.
template <typename Step> void runCleanUp(Step step)
{
    try {
        step();
    } catch (const std::exception &) { }
}

} // namespace

// Categories

void CategoryListNotifier::rebuild()
{
    set({});
    runCleanUp([this] { loadCategories(); });
}

void CategoryListNotifier::reloadCategories()
{
    set(m_stores.categoryRepository().all());
}

// Seeding comes before the reload and the reload before the orphan check, because the check
// compares against value(): events of a category missing from that list would be cleared.
void CategoryListNotifier::loadCategories()
{
    m_stores.categoryRepository().seedDefaultCategories([this] { return m_stores.newId(); });
    reloadCategories();
    resetOrphanEventCategories();
}

void CategoryListNotifier::resetOrphanEventCategories()
{
    QSet<QString> known;
    for (const EventCategory &category : value())
        known.insert(category.id);
    // Reads the repository, not the event list, which would hide personal events while a team
    // space is current.
    EventRepository &events = m_stores.eventRepository();
    bool changed = false;
    for (Event event : events.all()) {
        if (event.category.isEmpty() || known.contains(event.category))
            continue;
        // A team space's event may name a category of a co-worker that has not arrived here:
        // it draws in the border colour until it does, and is never written for it.
        if (event.spaceId.value_or(kPersonalSpaceId) != kPersonalSpaceId)
            continue;
        event.category.clear();
        event.colorIndex = -1;
        events.put(event);
        changed = true;
    }
    if (changed)
        m_stores.events().reloadEvents();
}

// Labels

void TagListNotifier::rebuild()
{
    set({});
    reloadTags();
    runCleanUp([this] { adoptTagBoards(); });
}

void TagListNotifier::reloadTags()
{
    set(m_stores.tagRepository().all());
}

// A label carried by tasks on boards A and then B, in repository order, goes to A, as the search
// stops at the first match. A label on no task stays without a board and is looked at again on the
// next rebuild.
void TagListNotifier::adoptTagBoards()
{
    QList<Tag> homeless;
    for (const Tag &tag : value())
        if (!tag.boardId)
            homeless.append(tag);
    if (homeless.isEmpty())
        return;
    const QList<Task> tasks = m_stores.taskRepository().all();
    bool changed = false;
    for (const Tag &tag : homeless) {
        for (const Task &task : tasks) {
            if (!task.tags.contains(tag.id))
                continue;
            Tag adopted = tag;
            adopted.boardId = task.boardId;
            m_stores.tagRepository().put(adopted);
            changed = true;
            break;
        }
    }
    if (changed)
        reloadTags();
}

// Events

void EventListNotifier::rebuild()
{
    set({});
    reloadEvents();
}

void EventListNotifier::reloadEvents()
{
    set(filterByCurrentSpace(m_stores, m_stores.eventRepository().all()));
}

// Folders

void FolderListNotifier::rebuild()
{
    set({});
    reloadFolders();
}

void FolderListNotifier::reloadFolders()
{
    set(filterByCurrentSpace(m_stores, m_stores.folderRepository().allFoldersByName()));
}

// Tasks

void TaskListNotifier::rebuild()
{
    set({});
    reloadTasks();
    // One after the other: a task deleted as an orphan must not be stored again by the
    // migration.
    runCleanUp([this] { migrateLegacySubtasks(); });
    runCleanUp([this] { removeOrphanTasks(); });
}

void TaskListNotifier::reloadTasks()
{
    set(m_stores.taskRepository().all());
}

void TaskListNotifier::migrateLegacySubtasks()
{
    QList<Task> legacy;
    // Tasks that already have checklists are skipped, so no checklist is overwritten. A converted
    // task has no subtasks left and does not match again.
    for (const Task &task : value())
        if (!task.subtasks.isEmpty() && task.checklists.isEmpty())
            legacy.append(task);
    if (legacy.isEmpty())
        return;
    for (Task task : legacy) {
        // The id derives from the task, so task t1 gets the checklist legacy-t1. The subtasks are
        // copied in before they are cleared below.
        task.checklists = {Checklist {
            QStringLiteral("legacy-") + task.id, QStringLiteral("Checklist"), task.subtasks}};
        task.subtasks.clear();
        m_stores.taskRepository().put(task);
    }
    reloadTasks();
}

void TaskListNotifier::removeOrphanTasks()
{
    QSet<QString> boardIds;
    // The boards come from the repository, since the board list holds just the current space;
    // judged by that list, tasks on boards of other spaces would be deleted.
    for (const Board &board : m_stores.boardRepository().all())
        boardIds.insert(board.id);
    QList<QString> orphans;
    for (const Task &task : m_stores.taskRepository().all())
        if (!boardIds.contains(task.boardId))
            orphans.append(task.id);
    if (orphans.isEmpty())
        return;
    for (const QString &id : orphans)
        m_stores.taskRepository().remove(id);
    logInfo(QString::number(orphans.size()) + QStringLiteral(" Aufgaben ohne Board entfernt"));
    reloadTasks();
}

// Boards

void BoardListNotifier::rebuild()
{
    set({});
    reloadBoards();
    runCleanUp([this] { renameLegacyColumns(); });
}

void BoardListNotifier::reloadBoards()
{
    set(filterByCurrentSpace(m_stores, m_stores.boardRepository().all()));
}

void BoardListNotifier::renameLegacyColumns()
{
    static const QHash<QString, QString> renames
        = {{QStringLiteral("in_progress"), QStringLiteral("in Progress")}};
    bool changed = false;
    // Covers the boards of the current space; those of another space get their turn when rebuild()
    // runs with that space current. Column ids stay, just the name changes.
    for (Board board : value()) {
        bool legacy = false;
        for (BoardColumn &column : board.columns) {
            auto it = renames.constFind(column.name);
            if (it == renames.constEnd())
                continue;
            column.name = *it;
            legacy = true;
        }
        if (!legacy)
            continue;
        m_stores.boardRepository().put(board);
        changed = true;
    }
    if (changed)
        reloadBoards();
}

// Spaces

void SpaceListNotifier::rebuild()
{
    set({});
    // As with categories, the load itself runs inside runCleanUp(), so a std::exception from it
    // ends here instead of leaving rebuild().
    runCleanUp([this] { m_stores.loadSpaces(); });
}

QList<Space> SpaceListNotifier::reloadSpaces()
{
    QList<Space> spaces = m_stores.spaceRepository().allSpacesSorted();
    set(spaces);
    return spaces;
}

// Nodes

void NodeListNotifier::rebuild()
{
    set({});
    reloadNodes();
}

void NodeListNotifier::reloadNodes()
{
    set(m_stores.nodeRepository().all());
}

// Brainstorms

void BrainstormListNotifier::rebuild()
{
    set({});
    reloadBrainstorms();
}

void BrainstormListNotifier::reloadBrainstorms()
{
    set(filterByCurrentSpace(m_stores, m_stores.brainstormRepository().allBrainstormsByOrder()));
}

} // namespace tav::model
