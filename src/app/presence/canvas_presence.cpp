/*
 * Shows co-workers on the brainstorm canvas and sends the user's own actions to the live session.
 * Changes of presence, space, brainstorm, theme or viewport lead to one queued refresh, which
 * hands pointers to two layers above the view and compares the other peer data with what was last
 * given to the canvas. Drafts take a slower path: they wait for an update request of the window or
 * for a one-frame timer. Signals of the canvas drive the outgoing side.
 */
#include "app/presence/canvas_presence.h"

#include "app/app_state.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "brainstorm/scene/canvas_view.h"
#include "model/repositories/stores.h"
#include "services/sync/presence/presence_queries.h"
#include "services/sync/sync_controller.h"
#include "ui/presence/offscreen_peer_layer.h"
#include "ui/presence/remote_cursor_layer.h"

#include <QEvent>
#include <QTimer>

namespace tav::app {

namespace {

// A frame of the screen, 60 times a second.
constexpr int kFrameMs = 16;

brainstorm::NodeDraft nodeDraftOf(const sync::ItemDraft &d)
{
    // Filled by position, so the order must match NodeDraft; column and index have no place in it
    // and are dropped.
    return {d.itemId, d.x, d.y, d.width, d.height, d.rotation, d.colorIndex, d.fillColorIndex};
}

sync::ItemDraft itemDraftOf(const brainstorm::NodeDraft &d)
{
    sync::ItemDraft out;
    out.itemId = d.itemId;
    out.x = d.x;
    out.y = d.y;
    out.width = d.width;
    out.height = d.height;
    out.rotation = d.rotation;
    out.colorIndex = d.colorIndex;
    out.fillColorIndex = d.fillColorIndex;
    return out;
}

// Equal sizes plus every key of a found in b mean the same keys, so b needs no second pass.
// Numbers are compared exactly: the smallest move counts as a change.
bool sameDrafts(
    const QHash<QString, brainstorm::NodeDraft> &a, const QHash<QString, brainstorm::NodeDraft> &b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.constEnd())
            return false;
        const brainstorm::NodeDraft &x = *it;
        const brainstorm::NodeDraft &y = *other;
        if (x.x != y.x || x.y != y.y || x.width != y.width || x.height != y.height
            || x.rotation != y.rotation || x.colorIndex != y.colorIndex
            || x.fillColorIndex != y.fillColorIndex)
            return false;
    }
    return true;
}

const model::SpaceMember *memberOf(const model::Space &space, const QString &userId)
{
    for (const model::SpaceMember &member : space.members)
        if (member.id == userId)
            return &member;
    return nullptr;
}

} // namespace

CanvasPresence::CanvasPresence(AppState &state, brainstorm::BrainstormCanvas &canvas)
    : QObject(&canvas)
    , m_state(state)
    , m_canvas(canvas)
{
    // The viewport, not the view around it, is the layers' parent, the event source and the hover
    // source, so geometry and events share one coordinate system.
    QWidget *surface = canvas.canvasView()->viewport();
    m_offscreen = new ui::OffscreenPeerLayer(surface);
    m_cursors = new ui::RemoteCursorLayer(state.stores().clock(), surface);
    m_cursors->setHoverSource(surface);
    m_offscreen->setVisibleRect([this](QSizeF size) {
        return m_canvas.viewportControl().viewport().visibleCanvasRect(size);
    });
    connect(m_offscreen, &ui::OffscreenPeerLayer::peerClicked, this,
        [this](QPointF point) { m_canvas.viewportControl().centreCanvasPoint(point); });
    surface->installEventFilter(this);
    placeLayers();
    m_draftFrame = new QTimer(this);
    m_draftFrame->setSingleShot(true);
    m_draftFrame->setTimerType(Qt::PreciseTimer);
    m_draftFrame->setInterval(kFrameMs);
    connect(m_draftFrame, &QTimer::timeout, this, [this] {
        if (m_draftsWaiting)
            handDrafts();
    });

    sync::LiveSession &live = state.syncController().live();
    connect(&live.presence(), &NotifierBase::changed, this, &CanvasPresence::scheduleRefresh);
    connect(&state.stores().currentSpace(), &NotifierBase::changed, this,
        &CanvasPresence::scheduleRefresh);
    connect(&state.stores().selectedBrainstormId(), &NotifierBase::changed, this,
        &CanvasPresence::scheduleRefresh);
    connect(&state.theme(), &NotifierBase::changed, this, &CanvasPresence::scheduleRefresh);

    // The user's own work, for co-workers (the live session sends it only in a team space).
    connect(&canvas, &brainstorm::BrainstormCanvas::cursorPresenceReported, this,
        [&live](const brainstorm::CursorPresence &p) {
            live.reportCursor(p.pointer, p.visible, p.zoom);
        });
    connect(&canvas, &brainstorm::BrainstormCanvas::marqueePresenceReported, this,
        [&live](const std::optional<QRectF> &rect) { live.relayMarquee(rect); });
    connect(&canvas, &brainstorm::BrainstormCanvas::linkPreviewReported, this,
        [&live](const std::optional<brainstorm::LinkPreview> &p) {
            if (!p)
                return live.relayLinkPreview(std::nullopt);
            live.relayLinkPreview(
                sync::LinkPreview {p->fromId, p->side, p->x, p->y, p->targetId, p->targetSide});
        });
    connect(&canvas, &brainstorm::BrainstormCanvas::itemDraftRelayed, this,
        [&live](const brainstorm::NodeDraft &d) { live.relayItemDraft(itemDraftOf(d)); });
    connect(
        &canvas, &brainstorm::BrainstormCanvas::rebuilt, this, &CanvasPresence::reportActiveItems);
    refresh();
}

bool CanvasPresence::eventFilter(QObject *watched, QEvent *event)
{
    // hasExpired is true once more than 15 ms have passed, so an update request 15 ms after the
    // last hand-over leaves the drafts waiting and one at 16 ms takes them. Before the first
    // hand-over the clock is invalid and no wait applies.
    if (watched == m_window) {
        // The window is about to draw what changed: the waiting drafts are drawn with it.
        if (event->type() == QEvent::UpdateRequest && m_draftsWaiting
            && (!m_sinceHandOver.isValid() || m_sinceHandOver.hasExpired(kFrameMs - 1)))
            handDrafts();
        return QObject::eventFilter(watched, event);
    }
    // Events from here on belong to the surface. A refresh stores the viewport it worked with, so
    // the paints that follow compare equal and do not schedule refreshes without end.
    if (event->type() == QEvent::Resize)
        placeLayers();
    else if (event->type() == QEvent::Paint
        && m_shownViewport != m_canvas.viewportControl().viewport())
        // The view moved: the pointers and the indicators follow after this frame.
        scheduleRefresh();
    return QObject::eventFilter(watched, event);
}

void CanvasPresence::placeLayers()
{
    const QRect area = m_canvas.canvasView()->viewport()->rect();
    m_offscreen->setGeometry(area);
    m_cursors->setGeometry(area);
    // Raised in this order, the pointers end up above the edge indicators.
    m_offscreen->raise();
    m_cursors->raise();
}

void CanvasPresence::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &CanvasPresence::refresh, Qt::QueuedConnection);
}

void CanvasPresence::refresh()
{
    m_refreshPending = false;
    const std::optional<model::Space> &space = m_state.stores().currentSpace().value();
    const std::optional<QString> doc = m_canvas.currentBrainstormId();
    const sync::PresenceState &presence = m_state.syncController().live().presence().value();
    const brainstorm::Viewport viewport = m_canvas.viewportControl().viewport();
    // No viewport is stored on the first refresh, so nothing is carried along. Later a pointer is
    // mapped back to its canvas point with the old viewport and forward with the new one: if a pan
    // shifts that point from x 200 to 230 on screen, the pointer goes from 200 to 230. This comes
    // before setCursors, whose positions are for the new viewport.
    if (m_shownViewport && *m_shownViewport != viewport) {
        // The pointers ride along with a pan or a zoom; only a peer's own move glides.
        const brainstorm::Viewport before = *m_shownViewport;
        m_cursors->followView(
            [before, viewport](QPointF p) { return viewport.toScreen(before.toCanvas(p)); });
    }
    m_shownViewport = viewport;
    const QList<sync::PresencePeer> peers
        = doc ? sync::documentPeers(presence, space, *doc) : QList<sync::PresencePeer>();

    QList<ui::RemoteCursorInput> cursors;
    QList<ui::OffscreenPeer> offscreen;
    for (const sync::PresencePeer &peer : peers) {
        if (!peer.cursor)
            continue;
        const QColor color = sync::presenceColor(*space, peer.userId);
        const model::SpaceMember *member = memberOf(*space, peer.userId);
        cursors.append(ui::RemoteCursorInput {peer.clientId,
            {peer.name, member ? member->email : QString(), member ? member->avatar : std::nullopt,
                color},
            viewport.toScreen(*peer.cursor), peer.seenAt});
        // The same point goes out twice: in screen coordinates for the pointer above, and in
        // canvas coordinates here, to match the layer's visible canvas rectangle.
        offscreen.append(ui::OffscreenPeer {peer.clientId, peer.name, color, *peer.cursor});
    }
    m_cursors->setNeutralColor(m_state.theme().value().palette.textMuted);
    m_cursors->setCursors(cursors, viewport.zoom);
    m_offscreen->setPeers(offscreen);

    QHash<QString, brainstorm::NodeDraft> drafts;
    if (doc)
        for (const auto &[id, draft] : sync::spaceDrafts(presence, space).asKeyValueRange())
            drafts.insert(id, nodeDraftOf(draft));
    if (!sameDrafts(drafts, m_drafts)) {
        // Stored even while a hand-over waits, so the canvas gets the newest drafts and skips
        // those in between.
        m_drafts = drafts;
        draftsChanged();
    }
    // Without an open brainstorm these stay empty, which differs from any peer data shown before
    // and so clears it on the canvas.
    QHash<QString, brainstorm::PeerActivity> activity;
    QList<brainstorm::PeerMarquee> marquees;
    QList<brainstorm::PeerLink> links;
    if (doc) {
        for (const auto &[id, mark] :
            sync::peerActiveItems(presence, space, *doc).asKeyValueRange())
            activity.insert(id, brainstorm::PeerActivity {mark.color, mark.dragging});
        for (const sync::PeerBox &box : sync::peerMarqueeBoxes(presence, space, *doc))
            marquees.append(brainstorm::PeerMarquee {box.rect, box.color});
        for (const sync::PeerLinkDrag &drag : sync::peerLinkDrags(presence, space, *doc))
            links.append(brainstorm::PeerLink {drag.color,
                brainstorm::LinkPreview {drag.preview.fromId, drag.preview.side, drag.preview.x,
                    drag.preview.y, drag.preview.targetId, drag.preview.targetSide}});
    }
    // Only what changed is handed over: each hand-over repaints the canvas.
    if (activity != m_activity) {
        m_activity = activity;
        m_canvas.setPeerActivity(activity);
    }
    QList<std::pair<QRectF, QColor>> marqueeKey;
    for (const brainstorm::PeerMarquee &m : marquees)
        marqueeKey.append({m.rect, m.color});
    if (marqueeKey != m_marquees) {
        m_marquees = marqueeKey;
        m_canvas.setPeerMarquees(marquees);
    }
    // Seventeen significant digits tell any two doubles apart: 0.3 and 0.1 + 0.2 give different
    // texts, while six digits would make both 0.3 and hide the change. A missing target and an
    // empty one give the same key.
    QList<std::pair<QColor, QStringList>> linkKey;
    for (const brainstorm::PeerLink &l : links)
        linkKey.append({l.color,
            {l.preview.fromId, l.preview.side, QString::number(l.preview.x, 'g', 17),
                QString::number(l.preview.y, 'g', 17), l.preview.targetId.value_or(QString()),
                l.preview.targetSide.value_or(QString())}});
    if (linkKey != m_links) {
        m_links = linkKey;
        m_canvas.setPeerLinks(links);
    }
}

void CanvasPresence::draftsChanged()
{
    // The timer is not restarted while drafts wait, or a steady stream would keep putting it off:
    // with drafts at 0, 5 and 10 ms it fires at about 16 ms with the state of 10 ms.
    if (m_draftsWaiting)
        return;
    m_draftsWaiting = true;
    watchWindow();
    // A frame after they came at the latest (and never sooner than a frame after the last
    // hand-over, which came before them).
    m_draftFrame->start();
}

void CanvasPresence::watchWindow()
{
    // Looked up for each wait, since the canvas may sit in another window by now; the filter then
    // leaves the old window, whose paints no longer matter.
    QWidget *window = m_canvas.window();
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    window->installEventFilter(this);
}

void CanvasPresence::handDrafts()
{
    // Flag and timer are settled before the canvas is called, so the repaint this causes finds
    // nothing waiting.
    m_draftsWaiting = false;
    m_draftFrame->stop();
    m_sinceHandOver.start();
    m_canvas.setRemoteDrafts(m_drafts);
}

void CanvasPresence::reportActiveItems()
{
    // The board reports through the same live call, so a hidden canvas keeps quiet rather than
    // overwrite the board's items; m_reportedItems stays as it was.
    if (!m_canvas.isVisible())
        return;
    const QStringList ids = m_canvas.selection().ids();
    std::optional<model::PeerActivity> activity;
    if (!ids.isEmpty()) {
        // Order matters: live rectangles win over an open text editor, and plain selection is what
        // remains.
        if (!m_canvas.liveRects().isEmpty())
            activity = model::PeerActivity::dragging;
        else if (m_canvas.isTextEditing())
            activity = model::PeerActivity::editing;
        else
            activity = model::PeerActivity::selected;
    }
    auto report = std::make_pair(ids, activity);
    // m_reportedItems is empty before the first report, so even an empty selection is sent once; a
    // second rebuild with the same selection stops here.
    if (m_reportedItems == report)
        return;
    m_reportedItems = report;
    m_state.syncController().live().setActiveItems(ids, activity);
    emit activeItemsReported(ids, activity);
}

} // namespace tav::app
