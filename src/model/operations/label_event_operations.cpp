// Changes of board labels and the creation of events.

#include "base/clock.h"
#include "model/repositories/list_notifiers.h"
#include "model/repositories/repositories.h"
#include "model/repositories/stores.h"

#include <QHash>

namespace tav::model {

// Repositories

Tag TagRepository::insertTag(const std::optional<QString> &boardId, qint64 colorValue,
    const QString &name, const QString &id)
{
    const Tag tag {id, name, 0, colorValue, boardId};
    put(tag);
    return tag;
}

Event EventRepository::insertEvent(const Event &fields, const QString &id)
{
    const Event event = newEventFrom(fields, id);
    put(event);
    return event;
}

Event EventRepository::newEventFrom(const Event &fields, const QString &id)
{
    Event event;
    event.id = id;
    event.title = fields.title;
    event.description = fields.description;
    event.startDate = fields.startDate;
    event.endDate = fields.endDate;
    event.startTime = fields.startTime;
    event.endTime = fields.endTime;
    event.category = fields.category;
    event.colorIndex = fields.colorIndex;
    event.reminder = fields.reminder;
    event.isAllDay = fields.isAllDay;
    event.recurrence = fields.recurrence;
    return event;
}

// Labels

std::optional<Tag> TagListNotifier::createTag(
    const std::optional<QString> &boardId, qint64 colorValue, const QString &name)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return std::nullopt;
    Tag tag = m_stores.tagRepository().insertTag(boardId, colorValue, name, m_stores.newId());
    reloadTags();
    return tag;
}

void TagListNotifier::updateTag(const Tag &tag)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    m_stores.tagRepository().put(tag);
    reloadTags();
}

void TagListNotifier::deleteTag(const QString &tagId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    // The id leaves the events and tasks of every space the user may change; in a space where
    // the user only views, the records stay as the space's editors left them (a dangling id is
    // skipped wherever labels are drawn).
    EventRepository &events = m_stores.eventRepository();
    for (Event event : events.all()) {
        if (!m_stores.canEditSpace(event.spaceId.value_or(kPersonalSpaceId)))
            continue;
        if (event.tags.removeAll(tagId) > 0)
            events.put(event);
    }
    QHash<QString, QString> boardSpaces;
    for (const Board &board : m_stores.boardRepository().all())
        boardSpaces.insert(board.id, board.spaceId.value_or(kPersonalSpaceId));
    TaskRepository &tasks = m_stores.taskRepository();
    for (Task task : tasks.all()) {
        if (!m_stores.canEditSpace(boardSpaces.value(task.boardId, kPersonalSpaceId)))
            continue;
        if (task.tags.removeAll(tagId) > 0)
            tasks.put(task);
    }
    m_stores.tagRepository().remove(tagId);
    reloadTags();
    m_stores.events().reloadEvents();
    m_stores.tasks().reloadTasks();
}

// Events

std::optional<Event> EventListNotifier::createEvent(const Event &fields)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return std::nullopt;
    m_stores.countUsage(QStringLiteral("action.event_create"));
    // Written once and whole, so that a failing write leaves no half-made event behind.
    Event event = EventRepository::newEventFrom(fields, m_stores.newId());
    event.spaceId = m_stores.currentSpaceId().value();
    // The week planner's editor creates pinned events through here, so the pin is kept.
    event.isPinned = fields.isPinned;
    event.pinnedWeekday = fields.pinnedWeekday;
    m_stores.eventRepository().put(event);
    reportWritten({{event.id, event}});
    reloadEvents();
    return event;
}

} // namespace tav::model
