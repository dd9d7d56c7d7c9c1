/*
 * Gathers changes of the router and of several notifiers into one deferred report, which rebuilds
 * the view from the state and hands it to the live session. The view is read when the timer fires,
 * not when the signal arrives, so several changes in a row each queue a report, but all of them
 * read the latest state.
 */
#include "app/presence/shell_presence.h"

#include "app/app_state.h"
#include "app/shell/app_router.h"
#include "model/repositories/stores.h"
#include "services/sync/live/live_session.h"
#include "services/sync/sync_controller.h"
#include "week/logic/calendar_days.h"
#include "week/logic/week_planner_state.h"

#include <QTimer>

namespace tav::app {

ShellPresence::ShellPresence(AppState &state, QWidget *shell)
    : QObject(shell)
    , m_state(state)
    , m_shell(shell)
{
    connect(&state.router(), &AppRouter::pathChanged, this, &ShellPresence::scheduleReport);
    // The space id is no part of the view, yet a change of space must report it again.
    for (const NotifierBase *source : std::initializer_list<const NotifierBase *> {
             &state.selectedBoardId(), &state.stores().selectedBrainstormId(),
             &state.stores().currentSpaceId(), &state.weekPlanner().selectedDate(), &m_openItem})
        connect(source, &NotifierBase::changed, this, &ShellPresence::scheduleReport);
    scheduleReport();
}

void ShellPresence::setOpenItem(std::optional<PresenceView> item)
{
    m_openItem.set(std::move(item));
}

PresenceView ShellPresence::currentView() const
{
    const QDate day = m_state.weekPlanner().selectedDate().value();
    const PresenceView route = presenceViewOf(m_state.router().currentPath(),
        m_state.selectedBoardId().value(), m_state.stores().selectedBrainstormId().value(),
        day.isValid() ? std::optional<QString>(week::dayLink(day)) : std::nullopt);
    return reportedView(route, m_openItem.value());
}

void ShellPresence::scheduleReport()
{
    // Reported once the change is drawn; a repeated view sends nothing (the live client drops
    // an unchanged presence).
    QTimer::singleShot(0, this, [this] {
        // The shell may be gone or hidden by the time the timer fires; the QPointer is null once
        // it is destroyed.
        if (!m_shell || m_shell->isHidden())
            return;
        const PresenceView view = currentView();
        m_state.syncController().live().setPresenceView(view.area, view.docId);
    });
}

} // namespace tav::app
