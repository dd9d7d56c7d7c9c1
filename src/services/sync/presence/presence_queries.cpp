/*
 * Turns the presence state and the current space into what a screen draws for co-workers: colours,
 * item marks, selection boxes, link drags and drafts. presenceSpaceId is the gate: without a team
 * space that has a server id, the queries return empty results. The per-document queries start
 * from documentPeers and look up further data by client id. Nothing is stored between calls apart
 * from the constant palette.
 */
#include "services/sync/presence/presence_queries.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace tav::sync {

// The order is part of the result: presenceColor picks by index modulo 6, so moving an entry
// changes people's colours, and a different count needs that 6 changed as well.
const std::array<QColor, 6> &presencePalette()
{
    static const std::array<QColor, 6> palette {QColor(0xF4, 0x72, 0xB6), QColor(0x22, 0xD3, 0xEE),
        QColor(0xA3, 0xE6, 0x35), QColor(0x60, 0xA5, 0xFA), QColor(0xFA, 0xCC, 0x15),
        QColor(0x2D, 0xD4, 0xBF)};
    return palette;
}

// The 32-bit FNV-1a hash over the UTF-8 bytes. It has no random seed, so a user id gives the same
// colour in every run and on every machine; the multiplication is meant to wrap around.
quint32 presenceHash(const QString &text)
{
    quint32 hash = 0x811C9DC5u;
    for (const char byte : text.toUtf8()) {
        // The cast through quint8 matters where char is signed: byte 0xC3 would otherwise widen to
        // 0xFFFFFFC3 and alter the upper bits.
        hash ^= quint32(quint8(byte));
        hash *= 0x01000193u;
    }
    return hash;
}

// Members take colours by their place in the list, so the first six differ and the eighth (index
// 7) shares the colour at index 1. Someone not in the list gets a colour from the hash of the id.
QColor presenceColor(const model::Space &space, const QString &userId)
{
    for (qsizetype i = 0; i < space.members.size(); ++i)
        if (space.members[i].id == userId)
            return presencePalette()[size_t(i % 6)];
    return presencePalette()[presenceHash(userId) % 6];
}

QColor mutedPresenceColor(const QColor &color)
{
    const QColor hsl = color.toHsl();
    const double saturation = std::clamp(hsl.hslSaturationF() * 0.62, 0.0, 1.0);
    // Lightness is fixed at 0.44 and alpha is kept; a saturation of 0.5 becomes 0.31. Qt reports
    // the hue of a grey as -1, which is raised to 0 here.
    return QColor::fromHslF(std::max(hsl.hslHueF(), 0.0f), float(saturation), 0.44f, hsl.alphaF());
}

QString firstWord(const QString &name)
{
    const qsizetype blank = name.indexOf(u' ');
    // Only the plain space character splits the name; without one it comes back whole.
    return blank < 0 ? name : name.left(blank);
}

// A value here means that space and its remoteId are both set, which the queries below rely on
// when they dereference them.
std::optional<QString> presenceSpaceId(const std::optional<model::Space> &space)
{
    if (!space || space->isPersonal || !space->remoteId || space->remoteId->isEmpty())
        return std::nullopt;
    return space->remoteId;
}

QList<PresencePeer> documentPeers(
    const PresenceState &state, const std::optional<model::Space> &space, const QString &docId)
{
    const std::optional<QString> spaceId = presenceSpaceId(space);
    if (!spaceId)
        return {};
    return peersInDocument(state, *spaceId, docId);
}

// Lists each user once, even with several clients in the document; the first peer in the order of
// documentPeers stands for the user.
QList<PresencePeer> coViewers(
    const PresenceState &state, const std::optional<model::Space> &space, const QString &docId)
{
    QList<PresencePeer> out;
    QSet<QString> users;
    for (const PresencePeer &peer : documentPeers(state, space, docId))
        if (!users.contains(peer.userId)) {
            users.insert(peer.userId);
            out.append(peer);
        }
    return out;
}

QHash<QString, PeerItemMark> peerActiveItems(
    const PresenceState &state, const std::optional<model::Space> &space, const QString &docId)
{
    QHash<QString, PeerItemMark> out;
    for (const PresencePeer &peer : documentPeers(state, space, docId)) {
        const PeerItemMark mark {
            presenceColor(*space, peer.userId), peer.activity == model::PeerActivity::dragging};
        // When two peers hold the same item, the later one in the list replaces the earlier mark.
        for (const QString &id : peer.activeItemIds)
            out.insert(id, mark);
    }
    return out;
}

QList<PeerBox> peerMarqueeBoxes(
    const PresenceState &state, const std::optional<model::Space> &space, const QString &docId)
{
    QList<PeerBox> out;
    const QList<PresencePeer> peers = documentPeers(state, space, docId);
    // Has to come before the lookup: an empty list may mean that there is no space to dereference,
    // while a peer proves that there is one.
    if (peers.isEmpty())
        return out;
    const auto boxes = state.marquees.value(*space->remoteId);
    // Matched by client and not by user, so two windows of one user each show their own box. Boxes
    // of clients outside this document are left out.
    for (const PresencePeer &peer : peers)
        if (const auto it = boxes.constFind(peer.clientId); it != boxes.constEnd())
            out.append(PeerBox {it->rect, presenceColor(*space, peer.userId)});
    return out;
}

QList<PeerLinkDrag> peerLinkDrags(
    const PresenceState &state, const std::optional<model::Space> &space, const QString &docId)
{
    QList<PeerLinkDrag> out;
    const QList<PresencePeer> peers = documentPeers(state, space, docId);
    if (peers.isEmpty())
        return out;
    // Held in a local so that the iterators below stay valid; a space without an entry gives an
    // empty map.
    const auto links = state.links.value(*space->remoteId);
    for (const PresencePeer &peer : peers)
        if (const auto it = links.constFind(peer.clientId); it != links.constEnd())
            out.append(PeerLinkDrag {it->preview, presenceColor(*space, peer.userId)});
    return out;
}

// Covers the whole space, not one document, and does not check that the sender is still among the
// peers. Each draft keeps the key it has in the state.
QHash<QString, ItemDraft> spaceDrafts(
    const PresenceState &state, const std::optional<model::Space> &space)
{
    QHash<QString, ItemDraft> out;
    const std::optional<QString> spaceId = presenceSpaceId(space);
    if (!spaceId)
        return out;
    const auto drafts = state.drafts.value(*spaceId);
    for (auto it = drafts.constBegin(); it != drafts.constEnd(); ++it)
        out.insert(it.key(), it->draft);
    return out;
}

} // namespace tav::sync
