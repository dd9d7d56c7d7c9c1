#pragma once

// The week planner's state that outlives its page: the shown week, the selected date, the
// hovered event, the selection, the clipboard, the dragged events, the zoom the sidebar asked
// for, and the undo history. The application's state container owns it; the page, the cards,
// the key commands and live presence read and write it.
//
// A profile opened anew empties the history, the clipboard, the selection, the hovered event and
// the dragged events. Another space made current empties the selection, the hovered and the
// dragged events (they name events of the space left); its undo history stays for the return.

#include "base/notifier.h"
#include "model/records/event.h"
#include "week/logic/day_events.h"

#include <QDate>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

namespace tav {
class Clock;
}
namespace tav::model {
class Stores;
}

namespace tav::week {

class EventUndoHistory;
class WeekCommands;

class WeekPlannerState : public QObject
{
    Q_OBJECT
public:
    WeekPlannerState(model::Stores &stores, const Clock &clock, QObject *parent = nullptr);
    ~WeekPlannerState() override;

    model::Stores &stores() const { return m_stores; }
    const Clock &clock() const { return m_clock; }

    // The Monday of the week the week view shows.
    Notifier<QDate> &weekStart() { return m_weekStart; }
    // The day live presence reports as viewed; moves with the period controls.
    Notifier<QDate> &selectedDate() { return m_selectedDate; }
    Notifier<std::optional<model::Event>> &hoveredEvent() { return m_hoveredEvent; }
    Notifier<QSet<QString>> &selectedEventIds() { return m_selectedEventIds; }
    Notifier<QList<model::Event>> &eventClipboard() { return m_clipboard; }
    Notifier<QStringList> &draggedEventIds() { return m_draggedEventIds; }
    // The zoom index a sidebar entry asked the page for; the page takes it and sets it back.
    Notifier<std::optional<int>> &pendingCalendarZoom() { return m_pendingZoom; }
    // The current event list by day, made once per list: the week and month views read it on
    // every step instead of sorting the whole list again.
    const DayEventIndex &dayIndex();
    EventUndoHistory &undoHistory() { return *m_history; }
    WeekCommands &commands() { return *m_commands; }

    // Sets a value only when it differs, so that watchers redraw only for a change.
    void setHoveredEvent(const std::optional<model::Event> &event);
    void setSelection(const QSet<QString> &ids);
    void setDraggedEventIds(const QStringList &ids);

private:
    void forgetProfile();
    void forgetSpace();

    model::Stores &m_stores;
    const Clock &m_clock;
    Notifier<QDate> m_weekStart;
    Notifier<QDate> m_selectedDate;
    Notifier<std::optional<model::Event>> m_hoveredEvent;
    Notifier<QSet<QString>> m_selectedEventIds;
    Notifier<QList<model::Event>> m_clipboard;
    Notifier<QStringList> m_draggedEventIds;
    Notifier<std::optional<int>> m_pendingZoom;
    DayEventIndex m_dayIndex;
    EventUndoHistory *m_history;
    WeekCommands *m_commands;
};

} // namespace tav::week
