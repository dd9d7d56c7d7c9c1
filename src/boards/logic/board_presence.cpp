/*
 * Derives what the board draws of co-workers from a BoardPresence snapshot, and the board's own
 * outgoing drafts from the drag state. The drawing rules are plain functions that return nothing
 * outside a team space; the marker and the drag previews both start from peersInDocument, which
 * filters by document and drops unusable pointers. CardDraftRelay is the only part with memory: it
 * compares each call with the one before.
 */
#include "boards/logic/board_presence.h"

#include <algorithm>
#include <cmath>

namespace tav::boards {

bool ItemDraft::endsPreview() const
{
    return !x && !y && !width && !height && !rotation && !columnId && !index && !colorIndex
        && !fillColorIndex;
}

QString taskDocument(const QString &taskId)
{
    return QStringLiteral("task:") + taskId;
}

bool isTeamSpace(const std::optional<model::Space> &space)
{
    return space && !space->isPersonal;
}

QList<PresencePeer> peersInDocument(const BoardPresence &presence, const QString &docId)
{
    QList<PresencePeer> out;
    // Taken by value because the pointer may be reset below; the presence state itself stays as it
    // was.
    for (PresencePeer peer : presence.peers) {
        if (peer.docId != docId)
            continue;
        if (peer.pointer
            && (!std::isfinite(peer.pointer->x()) || !std::isfinite(peer.pointer->y())))
            peer.pointer.reset();
        out.append(peer);
    }
    return out;
}

std::optional<QColor> peerOnCard(const std::optional<model::Space> &space,
    const BoardPresence &presence, const std::optional<QString> &openBoardId, const QString &taskId)
{
    if (!isTeamSpace(space) || !openBoardId)
        return std::nullopt;
    // A co-worker with the card's task dialog open reports the task as the document, and the
    // dialog's items and activity only until the view report that follows it: the document alone
    // says they are on the card.
    const QString dialog = taskDocument(taskId);
    // Walks the full peer list instead of peersInDocument, since either of two documents can
    // match. The first match in list order decides the colour when several co-workers are on the
    // card.
    for (const PresencePeer &peer : presence.peers)
        if ((peer.docId == *openBoardId && peer.activeItemIds.contains(taskId))
            || peer.docId == dialog)
            return peer.color;
    return std::nullopt;
}

std::optional<PeerDrop> peerDraftInColumn(const std::optional<model::Space> &space,
    const BoardPresence &presence, const QString &boardId, const QString &columnId,
    qsizetype cardCount)
{
    if (!isTeamSpace(space) || presence.drafts.isEmpty())
        return std::nullopt;
    for (const PresencePeer &peer : peersInDocument(presence, boardId)) {
        // Drafts carry no user, so the owner is found through the active items: a draft whose item
        // no co-worker on this board lists as active shows no marker.
        for (const QString &itemId : peer.activeItemIds) {
            const auto draft = presence.drafts.constFind(itemId);
            if (draft == presence.drafts.constEnd() || draft->columnId != columnId)
                continue;
            // With 4 cards, a draft index of 2 stays 2 and 4 means after the last card; 6, -1 or
            // no index all become 4.
            qsizetype index = cardCount;
            if (draft->index && *draft->index >= 0 && *draft->index <= cardCount)
                index = qsizetype(*draft->index);
            return PeerDrop {peer.color, index};
        }
    }
    return std::nullopt;
}

QList<PeerDragPreview> peerDragPreviews(const std::optional<model::Space> &space,
    const BoardPresence &presence, const QString &boardId, const QList<model::Task> &tasks)
{
    QList<PeerDragPreview> out;
    if (!isTeamSpace(space))
        return out;
    for (const PresencePeer &peer : peersInDocument(presence, boardId)) {
        // Pointers that are not finite were already removed by peersInDocument, so this test skips
        // those co-workers too.
        if (peer.activity != model::PeerActivity::dragging || !peer.pointer)
            continue;
        for (const QString &itemId : peer.activeItemIds)
            for (const model::Task &task : tasks)
                if (task.id == itemId) {
                    out.append(PeerDragPreview {task, peer.color, *peer.pointer});
                    break;
                }
    }
    return out;
}

double autoScrollOffset(double x, double maxOffset)
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires. With a
    // largest offset of 250, x = 120 gives 0, x = 300 gives 100 and x = 500 gives 250.
    return std::clamp(x - 200, 0.0, std::max(0.0, maxOffset));
}

std::optional<ItemDraft> CardDraftRelay::update(const QString &columnId,
    const std::optional<QString> &draggedCardId, const std::optional<qsizetype> &hoverIndex,
    qsizetype cardCount)
{
    // Card "c1" over slot 2 gives "c1|2", without a slot "c1|", and no dragged card gives the
    // empty string. The initial signature is empty as well, so a relay that has seen no drag sends
    // nothing. columnId and cardCount are not part of it: a change in those alone produces no
    // draft.
    const QString signature = draggedCardId ? *draggedCardId + QLatin1Char('|')
            + (hoverIndex ? QString::number(*hoverIndex) : QString())
                                            : QString();
    if (signature == m_signature)
        return std::nullopt;
    m_signature = signature;
    // Once the card has left, its id is known only from m_lastCardId. The draft then carries just
    // that id, which is what endsPreview recognises, and the next unchanged call returns none.
    const std::optional<QString> card = draggedCardId ? draggedCardId : m_lastCardId;
    if (draggedCardId)
        m_lastCardId = draggedCardId;
    if (!card)
        return std::nullopt;
    ItemDraft draft;
    draft.itemId = *card;
    if (draggedCardId) {
        draft.columnId = columnId;
        draft.index = qint64(hoverIndex.value_or(cardCount));
    }
    return draft;
}

} // namespace tav::boards
