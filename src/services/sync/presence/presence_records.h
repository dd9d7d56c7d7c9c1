#pragma once

// The records of co-workers' presence as the live channel carries them: a peer (one connection
// of a co-worker), an item draft (a live move, resize, turn or colour preview, or a card dragged
// over a column) and a connection drag. Everything here comes from other machines: the readers
// take a value only when it has the right kind and lies within the limits below, and throw
// FormatError otherwise, so that the message it came in is dropped whole.

#include "base/date_time.h"
#include "base/json.h"
#include "model/records/enums.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::sync {

// What a co-worker's message may hold.
struct PresenceLimits
{
    size_t maxFrameBytes = 16u << 20; // one text frame, in UTF-8
    int maxDepth = 16; // nested arrays and objects
    qsizetype maxText = 300; // characters of any text (ids, names, sides)
    size_t maxPeers = 5'000;
    size_t maxActiveItems = 1'000;
    double maxInteger = 9007199254740992.0; // 2^53: client ids and indices
    double maxCoordinate = 1e7; // |x|, |y|, rotation
    double maxSize = 1e7; // widths and heights (and at least 0)
};
inline constexpr PresenceLimits kPresenceLimits {};

// One connection of a co-worker in a team space.
struct PresencePeer
{
    qint64 clientId = 0;
    QString userId;
    QString name;
    std::optional<QString> area;
    std::optional<QString> docId;
    QStringList activeItemIds;
    std::optional<model::PeerActivity> activity;
    std::optional<QPointF> cursor; // in the coordinates of the peer's document view
    std::optional<QRectF> viewport;
    double zoom = 1;
    DateTime seenAt; // when the cursor was last updated

    friend bool operator==(const PresencePeer &, const PresencePeer &) = default;
};

// A preview of a change to one item; every field but the id is optional.
struct ItemDraft
{
    QString itemId;
    std::optional<double> x, y, width, height, rotation;
    std::optional<QString> columnId;
    std::optional<qint64> index, colorIndex, fillColorIndex;

    // True when nothing but the id and the index is set: the preview is over.
    bool isEnded() const;
    friend bool operator==(const ItemDraft &, const ItemDraft &) = default;
};

// A connection being dragged from a node's side, the point in canvas coordinates.
struct LinkPreview
{
    QString fromId;
    QString side = QStringLiteral("right");
    double x = 0;
    double y = 0;
    std::optional<QString> targetId;
    std::optional<QString> targetSide;

    friend bool operator==(const LinkPreview &, const LinkPreview &) = default;
};

// --- Reading a co-worker's values (throw FormatError on a value of the wrong kind or size) ----

// A text under the key: none when missing or null.
std::optional<QString> readText(const Json &object, const char *key);
// A number's integer part (client ids, indices, colour indices): none when missing or null.
std::optional<qint64> readInteger(const Json &object, const char *key);
// A canvas coordinate or a rotation: none when missing or null.
std::optional<double> readCoordinate(const Json &object, const char *key);
// A width or a height (0 and up): none when missing or null.
std::optional<double> readSize(const Json &object, const char *key);
// An object x, y, w, h as a rectangle: none when the value is not an object or lacks one of the
// four; a number out of range throws.
std::optional<QRectF> readViewportRect(const Json &value);
// The zoom inside a viewport object (1 when missing); it must be above 0.
double readViewportZoom(const Json &value);

PresencePeer presencePeerFromJson(const Json &object, DateTime now);
ItemDraft itemDraftFromJson(const Json &message);
// All ten keys, none as null.
Json itemDraftToJson(const ItemDraft &draft);
// The six link keys, with "right" and 0 for a missing side or point.
LinkPreview linkPreviewFromJson(const Json &message);
Json linkPreviewToJson(const LinkPreview &preview);

} // namespace tav::sync
