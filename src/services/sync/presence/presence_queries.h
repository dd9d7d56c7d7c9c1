#pragma once

// What the overlays and the canvas read from the presence state: the member colours, the
// co-viewers of a document, and the items and rectangles of the peers in a document. Outside a team
// space with a server id nothing of a co-worker is shown: every query then gives an empty result.

#include "model/records/space.h"
#include "services/sync/presence/presence_state.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

namespace tav::sync {

// The six member colours, in order.
const std::array<QColor, 6> &presencePalette();
// 32-bit FNV-1a of the UTF-8 bytes: the same on every computer and build.
quint32 presenceHash(const QString &text);
// The member's position in the space's member list modulo 6; a user who is no member gets the
// hash of the id modulo 6.
QColor presenceColor(const model::Space &space, const QString &userId);
// The colour with its saturation times 0.62 and its lightness 0.44: behind white initials.
QColor mutedPresenceColor(const QColor &color);
// The text before the first blank.
QString firstWord(const QString &name);

// The server id of the space when it is a team space known to the server; none otherwise.
std::optional<QString> presenceSpaceId(const std::optional<model::Space> &space);

// The peers of the document, the first entry of each user only.
QList<PresencePeer> coViewers(
    const PresenceState &state, const std::optional<model::Space> &space, const QString &docId);
// The peers in the document (empty outside a team space).
QList<PresencePeer> documentPeers(
    const PresenceState &state, const std::optional<model::Space> &space, const QString &docId);

struct PeerItemMark
{
    QColor color;
    bool dragging = false;
    friend bool operator==(const PeerItemMark &, const PeerItemMark &) = default;
};
// Every item the peers in the document select, drag or edit, in the peer's colour; a later
// peer wins an item.
QHash<QString, PeerItemMark> peerActiveItems(
    const PresenceState &state, const std::optional<model::Space> &space, const QString &docId);

struct PeerBox
{
    QRectF rect;
    QColor color;
};
// The selection rectangles of the peers in the document, in peer order.
QList<PeerBox> peerMarqueeBoxes(
    const PresenceState &state, const std::optional<model::Space> &space, const QString &docId);

struct PeerLinkDrag
{
    LinkPreview preview;
    QColor color;
};
// The connection drags of the peers in the document, in peer order.
QList<PeerLinkDrag> peerLinkDrags(
    const PresenceState &state, const std::optional<model::Space> &space, const QString &docId);

// The item drafts of the space, by item id.
QHash<QString, ItemDraft> spaceDrafts(
    const PresenceState &state, const std::optional<model::Space> &space);

} // namespace tav::sync
