#pragma once

// The rules of the node style toolbar: where the bar stands over the canvas, which swatches it
// shows and with what value, which panel a press opens, what a pick stores and what a hovered
// colour previews. Plain values, no window.

#include "brainstorm/logic/editing/node_drafts.h"
#include "brainstorm/logic/view/viewport.h"
#include "model/records/brainstorm_node.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::brainstorm {

using model::BrainstormNode;

// Canvas units between the nodes and the bar, screen pixels beyond that, and the least room
// above the nodes (screen pixels from the top) for the bar to stand above them.
inline constexpr double kStyleBarGapUnits = 24;
inline constexpr double kStyleBarGapPixels = 8;
inline constexpr double kStyleBarAboveMinTop = 330;
// For one selected node, whose rotate handles stand in its margin beyond the corners: the bar
// keeps clear of the whole margin.
inline constexpr double kStyleBarGapPastHandlesUnits = 36;

// Where the bar stands: the centre of its bottom edge (above the nodes) or of its top edge
// (below them), in screen pixels of the canvas box.
struct StyleToolbarPlacement
{
    QPointF anchor;
    bool below = false;

    friend bool operator==(const StyleToolbarPlacement &, const StyleToolbarPlacement &) = default;
};

// None while a node is dragged or resized (live rectangles exist) or none of the selected
// nodes is shown; otherwise above the joint box of the selected shown nodes when its top, 24
// units and then 8 px above the box, is at least 330 px from the top, else 24 units and 8 px
// below it.
std::optional<StyleToolbarPlacement> placeStyleToolbar(const QList<BrainstormNode> &shownNodes,
    const QStringList &selectedIds, bool liveRectsExist, const Viewport &viewport);
// The same from the joint box of the selected shown nodes (none: none is shown).
std::optional<StyleToolbarPlacement> placeStyleToolbar(const std::optional<QRectF> &selectedBounds,
    bool liveRectsExist, const Viewport &viewport, double gapUnits = kStyleBarGapUnits);

// The selected nodes among the shown nodes, in node-list order.
QList<BrainstormNode> selectedAmong(
    const QList<BrainstormNode> &shownNodes, const QStringList &selectedIds);
QList<BrainstormNode> selectedAmong(
    const QList<BrainstormNode> &shownNodes, const QSet<QString> &selectedIds);

// The fill swatch shows unless every node of the bar is a pen stroke.
bool showsFillSwatch(const QList<BrainstormNode> &nodes);
// The shown value of a swatch: the first node's fill colour (fill) or outline colour (border);
// -1 without nodes.
qint64 swatchValue(const QList<BrainstormNode> &nodes, bool fill);

// The open panel after a swatch press: none when that swatch's panel is open, else that one
// (true for fill, false for border).
std::optional<bool> panelAfterPress(std::optional<bool> openPanel, bool fillPressed);

// What a pick stores: the fill colour (fill panel open) or the outline colour, on a node as it
// is stored.
struct StyleChange
{
    bool fill = false;
    qint64 value = -1;

    BrainstormNode applyTo(const BrainstormNode &stored) const;
    friend bool operator==(const StyleChange &, const StyleChange &) = default;
};

// A hovered colour: (is fill, value).
struct SwatchPreview
{
    bool fill = false;
    qint64 value = -1;

    friend bool operator==(const SwatchPreview &, const SwatchPreview &) = default;
};

// The preview a node view shows for a hovered colour: the fill or the border preview.
struct NodePreview
{
    std::optional<qint64> fill;
    std::optional<qint64> border;
};
NodePreview nodePreviewOf(const std::optional<SwatchPreview> &hovered);

// The draft that shows a preview to co-workers: only for exactly one selected node; a draft
// with the id alone (no preview) ends theirs.
std::optional<NodeDraft> previewDraft(
    const QStringList &selectedIds, const std::optional<SwatchPreview> &hovered);

// The nodes with a preview applied to the selected ones, for painters that draw from node values
// (pen strokes: the ink is the outline colour).
QList<BrainstormNode> withPreview(const QList<BrainstormNode> &nodes,
    const QStringList &selectedIds, const std::optional<SwatchPreview> &hovered);

// The clear entry's label of a panel: "Basic" for fill, "No border" for border.
QString clearEntryLabel(bool fill);

} // namespace tav::brainstorm
