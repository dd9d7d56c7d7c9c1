/*
 * Carries presence both ways between the live session and the board page. A change in the presence
 * state or the current space queues one refresh, which converts the shared state into the board's
 * own types and hands the whole result to the screen. In the other direction, hooks set on the
 * screen pass the pointer, active cards and drafts to the live session. An opened task dialog
 * switches the announced view to the task, and closing it switches back to the remembered board.
 */
#include "app/presence/board_live_presence.h"

#include "app/app_state.h"
#include "app/presence/shell_presence.h"
#include "boards/board_screen.h"
#include "model/repositories/stores.h"
#include "services/sync/live/live_session.h"
#include "services/sync/presence/presence_queries.h"
#include "services/sync/sync_controller.h"
#include "ui/presence/remote_cursor_layer.h"

#include <QEvent>

namespace tav::app {

namespace {

const QString kBoardsArea = QStringLiteral("boards");

// The link made here is both announced when a dialog opens and used to pick the peers shown over
// it, so the two must keep coming from the same function.
QString taskLink(const QString &taskId)
{
    return boards::taskDocument(taskId);
}

// Null when the user is not in the member list. The pointer leads into the space's own list, so it
// must not be kept beyond the use of that space.
const model::SpaceMember *memberOf(const model::Space &space, const QString &userId)
{
    for (const model::SpaceMember &member : space.members)
        if (member.id == userId)
            return &member;
    return nullptr;
}

boards::ItemDraft boardDraftOf(const sync::ItemDraft &d)
{
    // Filled by position: the order here must follow the order of the fields in boards::ItemDraft.
    return {d.itemId, d.x, d.y, d.width, d.height, d.rotation, d.columnId, d.index, d.colorIndex,
        d.fillColorIndex};
}

// Only card, column and index travel from the board; position, size, rotation and colours keep the
// defaults of sync::ItemDraft.
sync::ItemDraft liveDraftOf(const boards::ItemDraft &d)
{
    sync::ItemDraft out;
    out.itemId = d.itemId;
    out.columnId = d.columnId;
    out.index = d.index;
    return out;
}

// The pointers of co-workers on one task over its dialog, positions taken as they come.
class TaskDialogPointers : public QObject
{
public:
    TaskDialogPointers(AppState &state, QWidget *box, const QString &taskId)
        : QObject(box)
        , m_state(state)
        , m_box(box)
        , m_link(taskLink(taskId))
        , m_layer(new ui::RemoteCursorLayer(state.stores().clock(), box))
    {
        m_layer->setObjectName(QStringLiteral("taskPointers"));
        m_layer->setHoverSource(box);
        box->installEventFilter(this);
        connect(&state.syncController().live().presence(), &NotifierBase::changed, this,
            &TaskDialogPointers::refresh);
        connect(&state.stores().currentSpace(), &NotifierBase::changed, this,
            &TaskDialogPointers::refresh);
        // The signals tell only of later changes, so the first geometry and the peers already
        // present are set here.
        place();
        refresh();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_box && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    void place()
    {
        m_layer->setGeometry(m_box->rect());
        m_layer->raise();
    }
    void refresh()
    {
        const std::optional<model::Space> &space = m_state.stores().currentSpace().value();
        QList<ui::RemoteCursorInput> cursors;
        // Peers are looked up by the task's link. The body dereferences space, so it relies on no
        // peers coming back without one.
        for (const sync::PresencePeer &peer : sync::documentPeers(
                 m_state.syncController().live().presence().value(), space, m_link)) {
            if (!peer.cursor)
                continue;
            const model::SpaceMember *member = memberOf(*space, peer.userId);
            cursors.append(ui::RemoteCursorInput {peer.clientId,
                {peer.name, member ? member->email : QString(),
                    member ? member->avatar : std::nullopt,
                    sync::presenceColor(*space, peer.userId)},
                *peer.cursor, peer.seenAt});
        }
        m_layer->setNeutralColor(m_state.theme().value().palette.textMuted);
        m_layer->setCursors(cursors, 1);
    }

    AppState &m_state;
    QWidget *m_box;
    QString m_link;
    ui::RemoteCursorLayer *m_layer;
};

} // namespace

boards::BoardPresence boardPresenceOf(
    const sync::PresenceState &state, const std::optional<model::Space> &space)
{
    boards::BoardPresence out;
    const std::optional<QString> spaceId = sync::presenceSpaceId(space);
    if (!spaceId)
        return out;
    // A space without an entry gives an empty list, so the loop is skipped and the board gets no
    // peers.
    for (const sync::PresencePeer &peer : state.peers.value(*spaceId)) {
        const model::SpaceMember *member = memberOf(*space, peer.userId);
        boards::PresencePeer p;
        p.userId = peer.userId;
        p.docId = peer.docId.value_or(QString());
        p.activeItemIds = peer.activeItemIds;
        p.activity = peer.activity;
        p.pointer = peer.cursor;
        p.color = sync::presenceColor(*space, peer.userId);
        p.clientId = peer.clientId;
        p.name = peer.name;
        p.email = member ? member->email : QString();
        p.picture = member ? member->avatar : std::nullopt;
        p.seenAt = peer.seenAt;
        out.peers.append(p);
    }
    // One local copy supplies both iterators; two calls of value() would give iterators of two
    // different temporaries.
    const auto drafts = state.drafts.value(*spaceId);
    for (auto it = drafts.constBegin(); it != drafts.constEnd(); ++it)
        out.drafts.insert(it.key(), boardDraftOf(it->draft));
    return out;
}

BoardLivePresence::BoardLivePresence(
    AppState &state, ShellPresence &shell, boards::BoardScreen &screen)
    : QObject(&screen)
    , m_state(state)
    , m_shell(shell)
    , m_screen(screen)
{
    connect(&state.syncController().live().presence(), &NotifierBase::changed, this,
        &BoardLivePresence::scheduleRefresh);
    connect(&state.stores().currentSpace(), &NotifierBase::changed, this,
        &BoardLivePresence::scheduleRefresh);

    // The user's own work on the board (the live session sends it only in a team space).
    boards::BoardLiveHooks live;
    // These callbacks hold the state by reference and are handed to the screen, so the state must
    // outlive the screen.
    live.activeItems
        = [&state](const QStringList &ids, const std::optional<model::PeerActivity> &activity) {
              state.syncController().live().setActiveItems(ids, activity);
          };
    live.cursor = [&state](const std::optional<QPointF> &point, const QRectF &viewport) {
        state.syncController().live().reportCursor(point, viewport, 1);
    };
    live.draft = [&state](const boards::ItemDraft &draft) {
        state.syncController().live().relayItemDraft(liveDraftOf(draft));
    };
    screen.setLiveHooks(live);

    // The hooks already set are fetched first and written back below, so those not named here
    // survive.
    boards::TaskDetailHooks hooks = screen.taskDetailHooks();
    hooks.opened = [this](const QString &taskId) { taskOpened(taskId); };
    hooks.closed = [this](const QString &) { taskClosed(); };
    hooks.cursor = [&state](std::optional<QPointF> point) {
        state.syncController().live().reportCursor(point);
    };
    hooks.overlay = [this](QWidget *box, const QString &taskId) { layPointersOver(box, taskId); };
    // In a team space a member's initials are white on the muted member colour.
    hooks.memberColor = [&state](const QString &memberId) -> std::optional<QColor> {
        const std::optional<model::Space> &space = state.stores().currentSpace().value();
        if (!space || space->isPersonal || !memberOf(*space, memberId))
            return std::nullopt;
        return sync::mutedPresenceColor(sync::presenceColor(*space, memberId));
    };
    screen.setTaskDetailHooks(hooks);
    refresh();
}

void BoardLivePresence::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    // Set before queuing: of three changes in one turn the first queues the call, the other two
    // return above, and one refresh reads the final state.
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &BoardLivePresence::refresh, Qt::QueuedConnection);
}

void BoardLivePresence::refresh()
{
    // Cleared before the board is updated, so a change raised during the update queues a new
    // refresh instead of being lost.
    m_refreshPending = false;
    m_screen.setPresence(boardPresenceOf(m_state.syncController().live().presence().value(),
        m_state.stores().currentSpace().value()));
}

void BoardLivePresence::taskOpened(const QString &taskId)
{
    // Kept for taskClosed, which must return to this board even if the selection changes while the
    // dialog is open.
    m_dialogBoardId = m_state.selectedBoardId().value();
    m_shell.setOpenItem(PresenceView {kBoardsArea, taskLink(taskId)});
    m_state.syncController().live().setPresenceView(
        kBoardsArea, taskLink(taskId), {taskId}, model::PeerActivity::editing);
}

void BoardLivePresence::taskClosed()
{
    m_shell.setOpenItem(std::nullopt);
    m_state.syncController().live().setPresenceView(kBoardsArea, m_dialogBoardId);
}

void BoardLivePresence::layPointersOver(QWidget *box, const QString &taskId)
{
    // The box is the parent of this object and of its layer and deletes both with itself, so no
    // pointer is kept here.
    new TaskDialogPointers(m_state, box, taskId);
}

} // namespace tav::app
