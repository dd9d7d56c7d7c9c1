#pragma once

// Co-workers on the board page. The live collaboration layer feeds what the presence state holds
// for the current team space (empty in the personal space and until it is fed); these rules turn
// it into what the board draws: the border of a card a co-worker is on, the marker where a
// co-worker's dragged card would land, and the cards co-workers are dragging. They also keep the
// board's own reports of a card drag in step (one draft per change).

#include "base/date_time.h"
#include "model/records/enums.h"
#include "model/records/space.h"
#include "model/records/task.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::boards {

// A co-worker as the presence state holds them, with the member colour the live layer gave
// them in the current space.
struct PresencePeer
{
    QString userId;
    QString docId; // the document they have open: a board id on the board page
    QStringList activeItemIds;
    std::optional<model::PeerActivity> activity;
    std::optional<QPointF> pointer; // in the document's content coordinates
    QColor color {};
    qint64 clientId = 0; // one connection of the co-worker
    QString name {};
    QString email {}; // of the space member, empty for a user who is none
    std::optional<QString> picture {};
    DateTime seenAt {}; // when the pointer was last updated

    friend bool operator==(const PresencePeer &, const PresencePeer &) = default;
};

// A preview of a change a co-worker is making; the board fills the column and the index.
struct ItemDraft
{
    QString itemId;
    std::optional<double> x, y, width, height, rotation;
    std::optional<QString> columnId;
    std::optional<qint64> index;
    std::optional<qint64> colorIndex, fillColorIndex;

    // A draft whose fields other than the item id are all absent ends the preview.
    bool endsPreview() const;
    friend bool operator==(const ItemDraft &, const ItemDraft &) = default;
};

// What the presence state holds for the current team space.
struct BoardPresence
{
    QList<PresencePeer> peers; // in the order the server sent them
    QHash<QString, ItemDraft> drafts; // item id -> draft

    bool isEmpty() const { return peers.isEmpty() && drafts.isEmpty(); }
    friend bool operator==(const BoardPresence &, const BoardPresence &) = default;
};

// Whether presence applies at all: a current space that is not the personal one.
bool isTeamSpace(const std::optional<model::Space> &space);

// The co-workers whose open document is the id, in order; those with a pointer that is not a
// finite point lose the pointer.
QList<PresencePeer> peersInDocument(const BoardPresence &presence, const QString &docId);

// The document a co-worker has open while the task's dialog is shown: "task:" and the task id.
QString taskDocument(const QString &taskId);

// The colour of the first co-worker on the card: on the open board with the card among their
// active items, or in the card's task dialog; none in the personal space, without an open board
// or when nobody is on it.
std::optional<QColor> peerOnCard(const std::optional<model::Space> &space,
    const BoardPresence &presence, const std::optional<QString> &openBoardId,
    const QString &taskId);

// The marker of a co-worker's dragged card in a column: the colour and the index where it would
// land, the first match of the co-workers on the board in order and their active items in order.
// An index outside 0 ... n shows at n; a draft without an index too.
struct PeerDrop
{
    QColor color;
    qsizetype index = 0;
    friend bool operator==(const PeerDrop &, const PeerDrop &) = default;
};
std::optional<PeerDrop> peerDraftInColumn(const std::optional<model::Space> &space,
    const BoardPresence &presence, const QString &boardId, const QString &columnId,
    qsizetype cardCount);

// Where the strip scrolls to bring a co-worker's pointer at content x into view: 200 px left of
// it, within 0 ... the largest offset.
double autoScrollOffset(double x, double maxOffset);

// The cards co-workers are dragging over the board: for each co-worker on it who is dragging and
// has a pointer, each active item that is a known task.
struct PeerDragPreview
{
    model::Task task;
    QColor color;
    QPointF pointer;
    friend bool operator==(const PeerDragPreview &, const PeerDragPreview &) = default;
};
QList<PeerDragPreview> peerDragPreviews(const std::optional<model::Space> &space,
    const BoardPresence &presence, const QString &boardId, const QList<model::Task> &tasks);

// The board's own draft reports while a card is dragged over a column: one per change of the
// card and hover index; a draft ending the preview once the card left.
class CardDraftRelay
{
public:
    // The draft to send for the column's state now, or none when nothing changed.
    std::optional<ItemDraft> update(const QString &columnId,
        const std::optional<QString> &draggedCardId, const std::optional<qsizetype> &hoverIndex,
        qsizetype cardCount);

private:
    QString m_signature;
    std::optional<QString> m_lastCardId;
};

} // namespace tav::boards
