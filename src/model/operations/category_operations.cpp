// Creating, recolouring and deleting event categories.

#include "model/repositories/list_notifiers.h"
#include "model/repositories/repositories.h"
#include "model/repositories/stores.h"

namespace tav::model {

std::optional<EventCategory> CategoryListNotifier::createCategory(
    const QString &name, qint64 colorIndex)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return std::nullopt;
    const EventCategory category
        = m_stores.categoryRepository().addCategory(m_stores.newId(), name, colorIndex);
    reloadCategories();
    return category;
}

void CategoryListNotifier::updateCategory(const EventCategory &category)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    m_stores.categoryRepository().put(category);
    reloadCategories();
}

void CategoryListNotifier::deleteCategory(const QString &categoryId)
{
    if (m_stores.isCurrentSpaceReadOnly())
        return;
    EventRepository &events = m_stores.eventRepository();
    {
        QHash<QString, std::optional<Event>> written;
        // What was written is reported also when a write fails half-way.
        struct Report
        {
            EventListNotifier &list;
            QHash<QString, std::optional<Event>> &records;
            ~Report()
            {
                if (!records.isEmpty())
                    list.reportWritten(records);
            }
        } report {m_stores.events(), written};
        for (Event event : events.all()) {
            if (event.category != categoryId)
                continue;
            // Events of a space the user only views keep the id; its colour is gone either way.
            if (!m_stores.canEditSpace(event.spaceId.value_or(kPersonalSpaceId)))
                continue;
            event.category.clear();
            event.colorIndex = -1;
            events.put(event);
            written.insert(event.id, event);
        }
    }
    m_stores.categoryRepository().remove(categoryId);
    reloadCategories();
    m_stores.events().reloadEvents();
}

} // namespace tav::model
