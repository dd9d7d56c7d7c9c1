/*
 * Implements the record access of the model: typed reads and writes on the engine's boxes, and the
 * sort rules of the lists. The template methods reach storage through box(), and the queries of
 * the derived classes filter or sort the copy that all() returns, so changing a returned record
 * stores nothing until put() is called. The sort functions work in place on the caller's list and
 * need no box. All sorts are stable, so records that compare equal keep the order they came in,
 * which is key order after all().
 */
#include "model/repositories/repositories.h"

#include "store/box.h"
#include "store/zell.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tav::model {

std::string recordKey(const QString &id)
{
    return id.toStdString();
}

template <typename T> std::shared_ptr<store::Box> RecordRepository<T>::box() const
{
    return m_engine.lookupBox(m_box, store::ValueType::of<T>());
}

template <typename T> QList<T> RecordRepository<T>::all() const
{
    const std::vector<store::Value> values = box()->values();
    QList<T> records;
    records.reserve(static_cast<qsizetype>(values.size()));
    // A value that is not a T is skipped, so the list can be shorter than the box.
    for (const store::Value &value : values)
        if (const T *record = value.asRecord<T>())
            records.append(*record);
    return records;
}

template <typename T> std::optional<T> RecordRepository<T>::find(const QString &id) const
{
    // The box lookup stands inside the try as well. A missing id, a value of another type and a
    // thrown error therefore all end in the same nullopt, and a caller cannot tell them apart.
    try {
        const store::Value value = box()->get(recordKey(id));
        if (const T *record = value.asRecord<T>())
            return *record;
    } catch (...) { }
    return std::nullopt;
}

template <typename T> void RecordRepository<T>::put(const T &record)
{
    // The key comes from the record itself: putting a record whose id was changed adds an entry
    // under the new id and leaves the old entry in place.
    box()->put(recordKey(record.id), store::Value::record(record));
}

template <typename T> void RecordRepository<T>::remove(const QString &id)
{
    box()->remove(recordKey(id));
}

template <typename T> bool RecordRepository<T>::isEmpty() const
{
    return box()->isEmpty();
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here. A new record type needs its own line.
template class RecordRepository<Event>;
template class RecordRepository<EventCategory>;
template class RecordRepository<Task>;
template class RecordRepository<Tag>;
template class RecordRepository<Folder>;
template class RecordRepository<Board>;
template class RecordRepository<DailyStats>;
template class RecordRepository<Space>;
template class RecordRepository<BrainstormNode>;
template class RecordRepository<Brainstorm>;

EventCategory CategoryRepository::addCategory(
    const QString &id, const QString &name, qint64 colorIndex)
{
    EventCategory category {id, name, colorIndex};
    put(category);
    return category;
}

void CategoryRepository::seedDefaultCategories(const std::function<QString()> &newId)
{
    if (!isEmpty())
        return;
    const std::pair<const char *, qint64> defaults[]
        = {{"Arbeit", 1}, {"Persönlich", 0}, {"Gesundheit", 2}, {"Meeting", 3}, {"Deadline", 5}};
    // newId runs once per category, five times in all, and only when the box was empty.
    for (const auto &[name, color] : defaults)
        addCategory(newId(), QString::fromUtf8(name), color);
}

QList<Task> TaskRepository::tasksOfColumn(const QString &boardId, const QString &columnId) const
{
    QList<Task> tasks;
    for (const Task &task : all())
        if (task.boardId == boardId && task.columnId == columnId)
            tasks.append(task);
    // Tasks of equal order stay in key order: orders 2, 1, 1 under keys a, b, c give b, c, a.
    std::stable_sort(
        tasks.begin(), tasks.end(), [](const Task &a, const Task &b) { return a.order < b.order; });
    return tasks;
}

QList<Folder> FolderRepository::allFoldersByName() const
{
    QList<Folder> folders = all();
    sortFoldersByName(folders);
    return folders;
}

QList<Space> SpaceRepository::allSpacesSorted() const
{
    QList<Space> spaces = all();
    sortSpaces(spaces);
    return spaces;
}

QList<BrainstormNode> NodeRepository::childNodes(const QString &nodeId) const
{
    QList<BrainstormNode> children;
    for (const BrainstormNode &node : all())
        if (node.parentId == nodeId)
            children.append(node);
    return children;
}

QList<Brainstorm> BrainstormRepository::allBrainstormsByOrder() const
{
    QList<Brainstorm> brainstorms = all();
    sortBrainstormsByOrder(brainstorms);
    return brainstorms;
}

void sortFoldersByName(QList<Folder> &folders)
{
    // Each name is lower-cased once, not in every comparison.
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(size_t(folders.size()));
    for (qsizetype i = 0; i < folders.size(); ++i)
        keys.emplace_back(folders[i].name.toLower(), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
        return a.first < b.first; // QString compares UTF-16 code units
    });
    // Each index occurs once in keys, so each folder is moved from exactly once before the list is
    // replaced.
    QList<Folder> sorted;
    sorted.reserve(folders.size());
    for (const auto &key : keys)
        sorted.append(std::move(folders[key.second]));
    folders = std::move(sorted);
}

namespace {

// A total order on reals: numbers ascending with -0.0 before 0.0, NaN after every number.
int compareOrder(double a, double b)
{
    // NaN must be settled first: every < or > with it is false, so it would pass as equal to each
    // number and break the consistent ordering that std::stable_sort requires.
    const bool nanA = std::isnan(a), nanB = std::isnan(b);
    if (nanA || nanB)
        return nanA == nanB ? 0 : (nanA ? 1 : -1);
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    // Only equal numbers get here. -0.0 == 0.0 holds, so the sign bit decides: (-0.0, 0.0) gives
    // -1, and (3, 3) gives 0.
    const bool negA = std::signbit(a), negB = std::signbit(b);
    return negA == negB ? 0 : (negA ? -1 : 1);
}

} // namespace

void sortBrainstormsByOrder(QList<Brainstorm> &brainstorms)
{
    std::stable_sort(
        brainstorms.begin(), brainstorms.end(), [](const Brainstorm &a, const Brainstorm &b) {
            const int c = compareOrder(a.order, b.order);
            if (c != 0)
                return c < 0;
            return a.createdAt.isAfter(b.createdAt);
        });
}

void sortSpaces(QList<Space> &spaces)
{
    std::stable_sort(spaces.begin(), spaces.end(), [](const Space &a, const Space &b) {
        // When just one of the two is personal, a goes first exactly if it is that one.
        if (a.isPersonal != b.isPersonal)
            return a.isPersonal;
        return a.createdAt.isBefore(b.createdAt);
    });
}

} // namespace tav::model
