#pragma once

// The values of the event editor while it is open, and the rules that turn them into a new
// event or an edit of an existing one. The dialog shows them and forwards input here.

#include "base/date_time.h"
#include "model/records/event.h"
#include "model/repositories/list_notifiers.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace tav::week {

using model::Event;
using model::EventCategory;

class EventEditorState
{
public:
    // A new event on the day (its first instant); without a day, now.
    static EventEditorState forNewEvent(const DateTime &start);
    static EventEditorState forEvent(const Event &event);

    bool isNew() const { return !m_edited.has_value(); }
    const std::optional<Event> &editedEvent() const { return m_edited; }

    QString title;
    QString description; // kept, not shown
    DateTime startDate;
    DateTime endDate;
    std::optional<QString> startTime;
    std::optional<QString> endTime; // kept, not shown
    std::optional<QString> category;
    qint64 colorIndex = 0;
    QString reminder = QStringLiteral("none"); // kept, not shown
    bool isPinned = false;
    QString newCategoryName;
    qint64 newCategoryColorIndex = 0;

    // "save event" for a new event, "update event" for an edit.
    QString saveLabel() const;
    // "MM/dd/yyyy" of the start.
    QString dateText() const;
    // The start time, or "--:--" when there is none.
    QString timeText() const;

    // A picked day: the start takes it at its own clock time's day start, as the picker gives a
    // day's midnight, and the end moves by as many calendar days, never before the start.
    void setDate(const QDate &day);
    // A picked time of day as "HH:MM".
    void setTime(const QTime &time);
    // The days the date picker offers: 1 January 2020 to 1 January 2030, widened to the start.
    QDate pickerFirstDay() const;
    QDate pickerLastDay() const;

    void chooseCategory(const EventCategory &category);
    // A new event with no category yet takes the first of the list; true when it did.
    bool chooseFirstCategory(const QList<EventCategory> &categories);
    // After the category was deleted from the list it was in: the chosen one moves to the first
    // remaining category, or to none.
    void categoryDeleted(const QString &id, const QList<EventCategory> &listBefore);
    // After a recolouring of the category.
    void categoryRecoloured(const QString &id, qint64 colorIndex);
    // The new category's name without surrounding white space; none when that is empty.
    std::optional<QString> newCategoryTrimmed() const;

    // Saving needs a title of at least one character (spaces count).
    bool canSave() const { return !title.isEmpty(); }
    // The new event to create (its id is made by the store).
    Event newEvent() const;
    // The fields the editor changes on an existing event.
    model::EventEdit edit() const;

private:
    std::optional<Event> m_edited;
};

} // namespace tav::week
