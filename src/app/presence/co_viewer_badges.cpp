/*
 * Turns the presence state into lists of viewers per document link and shows them as badges in the
 * sidebar and the planner. Presence or space changes are gathered into one queued refresh, while
 * rebuilt sidebar lists trigger one directly. A refresh recomputes everything and replaces whole
 * maps, so no viewer has to be removed singly.
 */
#include "app/presence/co_viewer_badges.h"

#include "app/app_state.h"
#include "app/shell/sidebar.h"
#include "boards/sidebar/sidebar_board_list.h"
#include "brainstorm/library/brainstorm_tree.h"
#include "model/repositories/stores.h"
#include "services/sync/live/live_session.h"
#include "services/sync/presence/presence_queries.h"
#include "services/sync/sync_controller.h"
#include "week/page/week_plan_page.h"

namespace tav::app {

QHash<QString, QList<DocumentViewer>> coViewersByDocument(
    const sync::PresenceState &state, const std::optional<model::Space> &space)
{
    QHash<QString, QList<DocumentViewer>> out;
    const std::optional<QString> spaceId = sync::presenceSpaceId(space);
    if (!spaceId)
        return out;
    for (const sync::PresencePeer &peer : state.peers.value(*spaceId)) {
        // One peer is enough to fill a document's list, because coViewers gathers the rest: with
        // three peers on one board the first makes the entry and the other two are skipped.
        if (!peer.docId || out.contains(*peer.docId))
            continue;
        QList<DocumentViewer> viewers;
        for (const sync::PresencePeer &viewer : sync::coViewers(state, space, *peer.docId))
            viewers.append(DocumentViewer {
                viewer.userId, viewer.name, sync::presenceColor(*space, viewer.userId)});
        out.insert(*peer.docId, viewers);
    }
    return out;
}

CoViewerBadges::CoViewerBadges(
    AppState &state, SidebarAreaList &sidebar, week::WeekPlanPage &planner)
    : QObject(&sidebar)
    , m_state(state)
    , m_sidebar(sidebar)
    , m_planner(planner)
{
    connect(&state.syncController().live().presence(), &NotifierBase::changed, this,
        &CoViewerBadges::scheduleRefresh);
    connect(&state.stores().currentSpace(), &NotifierBase::changed, this,
        &CoViewerBadges::scheduleRefresh);
    // A new tree or board list starts without badges: they are handed over at once.
    connect(&sidebar, &SidebarAreaList::listsRebuilt, this, &CoViewerBadges::refresh);
    refresh();
}

void CoViewerBadges::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &CoViewerBadges::refresh, Qt::QueuedConnection);
}

void CoViewerBadges::refresh()
{
    // A direct call clears the flag too; a call still queued then runs once more and sets the
    // badges from the state of that moment.
    m_refreshPending = false;
    const QHash<QString, QList<DocumentViewer>> byDocument
        = coViewersByDocument(m_state.syncController().live().presence().value(),
            m_state.stores().currentSpace().value());
    boards::SidebarBoardList::CoViewers byBoard;
    brainstorm::PresenceByItem byBrainstorm;
    week::DayCoViewers byDay;
    // Links are not sorted by kind: all three maps get the same keys, and each place is left to
    // look up its own.
    for (auto it = byDocument.constBegin(); it != byDocument.constEnd(); ++it) {
        for (const DocumentViewer &viewer : it.value()) {
            byBoard[it.key()].append(ui::ItemPresenceBadge::Viewer {viewer.name, viewer.color});
            byBrainstorm[it.key()].append(
                brainstorm::CoViewer {viewer.userId, viewer.name, viewer.color});
            byDay[it.key()].append(week::CoViewer {viewer.name, viewer.color});
        }
    }
    // Either list may be absent and is then passed over; listsRebuilt brings another refresh once
    // the lists are laid out.
    if (boards::SidebarBoardList *list = m_sidebar.boardList())
        list->setCoViewers(byBoard);
    if (brainstorm::BrainstormTree *tree = m_sidebar.brainstormTree())
        tree->setPresence(byBrainstorm);
    m_planner.setCoViewers(byDay);
}

} // namespace tav::app
