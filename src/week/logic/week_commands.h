#pragma once

// The week planner's commands on events: copy, paste, duplicate, delete, pin, drop, undo and
// redo, and the writes of the event editor. Every command acts on the events of the current
// space shown now. A command that writes starts only where the user may edit the space, makes
// at most one undo step there, and survives a failing write: the failure is logged, the lists
// are read again, and the person is told "Change not saved: <message>".

#include "model/records/event.h"
#include "model/repositories/list_notifiers.h"

#include <QDate>
#include <QObject>
#include <QStringList>

#include <exception>
#include <optional>

namespace tav::week {

using model::Event;
using model::EventCategory;

class WeekPlannerState;

class WeekCommands : public QObject
{
    Q_OBJECT
public:
    explicit WeekCommands(WeekPlannerState &state, QObject *parent = nullptr);

    // Whether the user may change the current space's events.
    bool canEdit() const;

    // A click on a card selects only it; with Shift it joins or leaves the selection.
    void selectByClick(const QString &id, bool shift);
    // Every event of the week shown in the week view, pinned ones included.
    void selectAllOfWeek();
    // The selected events in day order, else the hovered one, into the clipboard.
    void copySelectionOrHovered();
    // The card menu's Copy: this event alone.
    void copyEvent(const Event &event);

    // Copies of the clipboard on the day; the copies become the selection.
    QStringList pasteOnDay(const QDate &day);
    // The card menu's Paste: copies on the day the card's event starts; "Event pasted" after.
    void pasteOnCardDay(const Event &card);
    // Copies of the selected events, each on its own day; the copies become the selection.
    QStringList duplicateSelection();
    // Deletes the events (after the person confirmed), then empties the selection when asked.
    void deleteEvents(const QStringList &ids, bool emptySelection = true);
    void togglePin(const QString &id);
    void dropOnDay(const QStringList &ids, const QDate &day, qsizetype index);
    void undo();
    void redo();

    // The editor's visit is one undo step, from opening to closing, of what it wrote.
    void beginEditorVisit();
    void endEditorVisit();
    // The editor's writes; false when the write was refused or failed (the editor stays open).
    bool createEvent(const Event &event);
    bool updateEvent(const QString &id, const model::EventEdit &edit);
    std::optional<EventCategory> createCategory(const QString &name, qint64 colorIndex);
    bool updateCategory(const EventCategory &category);
    bool deleteCategory(const QString &id);

signals:
    // A short confirmation or failure text for the person.
    void notice(const QString &text);

private:
    // Runs a writing command as one undo step; false when refused or failed.
    template <typename Operation> bool write(Operation &&operation);
    void failed(const std::exception &error);

    WeekPlannerState &m_state;
};

} // namespace tav::week
