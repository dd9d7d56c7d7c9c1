/*
 * Applies the live messages to the presence state and ages the previews out. Each update edits a
 * copy of the current value and hands it to set() once, and a removal that finds nothing skips
 * set(). The client id ties the parts together: a new peer list decides which clients exist, and
 * the drafts, rectangles and link drags of the others go with it. Each preview also carries the
 * time it arrived, which a timer compares with the clock every second.
 */
#include "services/sync/presence/presence_state.h"

#include <QSet>

namespace tav::sync {

// Only the address of the clock is kept, so the clock must outlive the notifier.
PresenceNotifier::PresenceNotifier(const Clock &clock, QObject *parent)
    : Notifier<PresenceState>(PresenceState {}, parent)
    , m_clock(&clock)
{
    // With a lifetime of 10 seconds and a sweep each second, a preview normally goes 10 to 11
    // seconds after its last refresh.
    m_sweep.setInterval(1000);
    QObject::connect(&m_sweep, &QTimer::timeout, this, [this] { dropStalePreviews(); });
    m_sweep.start();
}

namespace {

// Removes the entries of one space that keep refuses and tells whether any went, so that callers
// can leave the state alone when none did. A space left without entries goes from the outer map
// too.
template <typename Map, typename Keep>
bool filterInner(QHash<QString, Map> &outer, const QString &spaceId, Keep keep)
{
    const auto it = outer.constFind(spaceId);
    if (it == outer.constEnd())
        return false;
    // A Qt copy shares its data until it is changed, so outer stays as it is until the result is
    // put back.
    Map inner = *it;
    bool removed = false;
    for (auto i = inner.begin(); i != inner.end();) {
        if (keep(i.key(), i.value())) {
            ++i;
        } else {
            // erase gives the next position, so only the other branch steps forward.
            i = inner.erase(i);
            removed = true;
        }
    }
    if (!removed)
        return false;
    if (inner.isEmpty())
        outer.remove(spaceId);
    else
        outer.insert(spaceId, inner);
    return true;
}

} // namespace

void PresenceNotifier::updatePeers(const QString &spaceId, const QList<PresencePeer> &peers)
{
    PresenceState next = value();
    // The old list by client id, to find what a peer had before.
    QHash<qint64, PresencePeer> known;
    for (const PresencePeer &peer : next.peers.value(spaceId))
        known.insert(peer.clientId, peer);
    QList<PresencePeer> list;
    list.reserve(peers.size());
    QSet<qint64> clients;
    for (const PresencePeer &peer : peers) {
        clients.insert(peer.clientId);
        const auto it = known.constFind(peer.clientId);
        // If client 7 was at (40, 10) and is listed again without a cursor, it stays at (40, 10)
        // with its old zoom and seen time.
        if (!peer.cursor && it != known.constEnd() && it->cursor) {
            PresencePeer kept = peer;
            kept.cursor = it->cursor;
            kept.zoom = it->zoom;
            kept.seenAt = it->seenAt;
            // The known viewport wins over the listed one, which stays only when none was known.
            if (it->viewport)
                kept.viewport = it->viewport;
            list.append(kept);
        } else {
            list.append(peer);
        }
    }
    // An empty list is stored as well, and then the filters below remove all previews of the
    // space.
    next.peers.insert(spaceId, list);
    // Drafts are keyed by item, so the sender is looked up in the value; the other two maps have
    // the client as key.
    filterInner(next.drafts, spaceId,
        [&](const QString &, const TimedDraft &d) { return clients.contains(d.clientId); });
    filterInner(next.marquees, spaceId,
        [&](qint64 client, const TimedRect &) { return clients.contains(client); });
    filterInner(next.links, spaceId,
        [&](qint64 client, const TimedLink &) { return clients.contains(client); });
    set(std::move(next));
}

void PresenceNotifier::updatePeerCursor(const QString &spaceId, qint64 clientId,
    const std::optional<QPointF> &position, const std::optional<QRectF> &viewport, double zoom)
{
    QList<PresencePeer> list = value().peers.value(spaceId);
    bool found = false;
    for (PresencePeer &peer : list) {
        if (peer.clientId != clientId)
            continue;
        peer.cursor = position;
        if (viewport)
            peer.viewport = viewport;
        // Unlike the viewport, the zoom has no "not given" value and is taken every time.
        peer.zoom = zoom;
        peer.seenAt = m_clock->now();
        found = true;
    }
    // A cursor never adds a peer: only updatePeers does.
    if (!found)
        return;
    PresenceState next = value();
    next.peers.insert(spaceId, list);
    set(std::move(next));
}

void PresenceNotifier::updateItemDraft(
    const QString &spaceId, qint64 clientId, const ItemDraft &draft)
{
    // Drafts are held by item alone, so an end removes the item's draft whichever client sent it.
    if (draft.isEnded()) {
        PresenceState next = value();
        if (filterInner(next.drafts, spaceId,
                [&](const QString &item, const TimedDraft &) { return item != draft.itemId; }))
            set(std::move(next));
        return;
    }
    PresenceState next = value();
    QHash<QString, TimedDraft> inner = next.drafts.value(spaceId);
    // Replaces the old draft whole and restarts its lifetime: fields are not merged, so a y sent
    // earlier is gone if this draft has only an x.
    inner.insert(draft.itemId, TimedDraft {draft, clientId, m_clock->now()});
    next.drafts.insert(spaceId, inner);
    set(std::move(next));
}

void PresenceNotifier::updateMarquee(
    const QString &spaceId, qint64 clientId, const std::optional<QRectF> &box)
{
    PresenceState next = value();
    if (!box) {
        if (filterInner(next.marquees, spaceId,
                [&](qint64 client, const TimedRect &) { return client != clientId; }))
            set(std::move(next));
        return;
    }
    QHash<qint64, TimedRect> inner = next.marquees.value(spaceId);
    // One rectangle for each client, and sending it again restarts its lifetime.
    inner.insert(clientId, TimedRect {*box, m_clock->now()});
    next.marquees.insert(spaceId, inner);
    set(std::move(next));
}

void PresenceNotifier::updateLinkPreview(
    const QString &spaceId, qint64 clientId, const std::optional<LinkPreview> &preview)
{
    PresenceState next = value();
    if (!preview) {
        if (filterInner(next.links, spaceId,
                [&](qint64 client, const TimedLink &) { return client != clientId; }))
            set(std::move(next));
        return;
    }
    QHash<qint64, TimedLink> inner = next.links.value(spaceId);
    inner.insert(clientId, TimedLink {*preview, m_clock->now()});
    next.links.insert(spaceId, inner);
    set(std::move(next));
}

void PresenceNotifier::dropStalePreviews()
{
    // Read once, so all previews are judged at the same moment.
    const qint64 now = m_clock->now().microsecondsSinceEpoch();
    const auto fresh = [now](const DateTime &at) {
        // At exactly 10,000,000 microseconds a preview is already stale; at 9,999,999 it stays.
        return now - at.microsecondsSinceEpoch() < kPreviewLifetimeMicros;
    };
    PresenceState next = value();
    bool changed = false;
    // The |= calls filterInner for every space, where || would stop at the first change.
    for (const QString &space : value().drafts.keys())
        changed |= filterInner(
            next.drafts, space, [&](const QString &, const TimedDraft &d) { return fresh(d.at); });
    for (const QString &space : value().marquees.keys())
        changed |= filterInner(
            next.marquees, space, [&](qint64, const TimedRect &r) { return fresh(r.at); });
    for (const QString &space : value().links.keys())
        changed |= filterInner(
            next.links, space, [&](qint64, const TimedLink &l) { return fresh(l.at); });
    if (changed)
        set(std::move(next));
}

QList<PresencePeer> peersInDocument(
    const PresenceState &state, const QString &spaceId, const std::optional<QString> &docId)
{
    QList<PresencePeer> out;
    // Without this, none would equal none below and the peers with no document open would match.
    if (!docId)
        return out;
    for (const PresencePeer &peer : state.peers.value(spaceId))
        if (peer.docId == docId)
            out.append(peer);
    return out;
}

} // namespace tav::sync
