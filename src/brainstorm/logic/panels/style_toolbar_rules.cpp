/*
 * Turns a selection and a hovered colour into what the style bar needs: its anchor, its swatch
 * values, the open panel, and nodes or drafts that carry the colour. For placement, the selected
 * ids are narrowed to the shown nodes, whose joint box is then mapped to the screen. Local
 * previews go through StyleChange::applyTo, so they change the same field as a pick. The caller's
 * nodes are never written to; colours go onto copies.
 */
#include "brainstorm/logic/panels/style_toolbar_rules.h"

#include "brainstorm/logic/pen/stroke_geometry.h"
#include "brainstorm/logic/pointer/multi_selection_rules.h"

#include <QSet>

#include <algorithm>

namespace tav::brainstorm {

QList<BrainstormNode> selectedAmong(
    const QList<BrainstormNode> &shownNodes, const QStringList &selectedIds)
{
    if (selectedIds.isEmpty())
        return {};
    // The set gives quick lookups for long lists and drops repeated ids.
    return selectedAmong(shownNodes, QSet<QString>(selectedIds.begin(), selectedIds.end()));
}

QList<BrainstormNode> selectedAmong(
    const QList<BrainstormNode> &shownNodes, const QSet<QString> &selectedIds)
{
    // Counted first: a selection of every shown node is the list itself, shared, and any other
    // is copied into a list of its size at once (thousands of nodes after a rubber band).
    qsizetype count = 0;
    for (const BrainstormNode &n : shownNodes)
        count += selectedIds.contains(n.id) ? 1 : 0;
    // The count covers shown nodes only, so selected ids that are not shown do not disturb the
    // comparison. An empty node list also ends here.
    if (count == shownNodes.size())
        return shownNodes;
    QList<BrainstormNode> out;
    out.reserve(count);
    for (const BrainstormNode &n : shownNodes)
        if (selectedIds.contains(n.id))
            out.append(n);
    return out;
}

std::optional<StyleToolbarPlacement> placeStyleToolbar(const QList<BrainstormNode> &shownNodes,
    const QStringList &selectedIds, bool liveRectsExist, const Viewport &viewport)
{
    // The overload tests this as well; testing it first spares a drag the work of collecting the
    // selection and its bounds.
    if (liveRectsExist)
        return std::nullopt;
    return placeStyleToolbar(
        selectionBounds(selectedAmong(shownNodes, selectedIds)), liveRectsExist, viewport);
}

std::optional<StyleToolbarPlacement> placeStyleToolbar(
    const std::optional<QRectF> &b, bool liveRectsExist, const Viewport &viewport, double gapUnits)
{
    if (liveRectsExist || !b)
        return std::nullopt;
    // A canvas coordinate reaches the screen as value times zoom plus pan, so the unit gap scales
    // with the zoom and the pixel gap does not. With zoom 1, no pan and a gap of 24, a box top at
    // 500 gives 468 and the bar stands above; a top at 300 gives 268, under the limit of 330, and
    // the bar goes below.
    const double x = b->center().x() * viewport.zoom + viewport.pan.x();
    const double top
        = (b->top() - gapUnits) * viewport.zoom + viewport.pan.y() - kStyleBarGapPixels;
    if (top >= kStyleBarAboveMinTop)
        return StyleToolbarPlacement {{x, top}, false};
    const double bottom
        = (b->bottom() + gapUnits) * viewport.zoom + viewport.pan.y() + kStyleBarGapPixels;
    return StyleToolbarPlacement {{x, bottom}, true};
}

bool showsFillSwatch(const QList<BrainstormNode> &nodes)
{
    // all_of is true for an empty list, so without nodes there is no fill swatch.
    return !std::all_of(nodes.begin(), nodes.end(), [](const auto &n) { return isPenNode(n); });
}

qint64 swatchValue(const QList<BrainstormNode> &nodes, bool fill)
{
    if (nodes.isEmpty())
        return -1;
    return fill ? nodes.first().fillColorIndex : nodes.first().colorIndex;
}

std::optional<bool> panelAfterPress(std::optional<bool> openPanel, bool fillPressed)
{
    // An empty optional equals neither true nor false, so a press with no panel open falls through
    // and opens its own. With the fill panel open, a border press switches to the border panel.
    if (openPanel == fillPressed)
        return std::nullopt;
    return fillPressed;
}

BrainstormNode StyleChange::applyTo(const BrainstormNode &stored) const
{
    BrainstormNode n = stored;
    if (fill)
        n.fillColorIndex = value;
    else
        n.colorIndex = value;
    return n;
}

NodePreview nodePreviewOf(const std::optional<SwatchPreview> &hovered)
{
    NodePreview p;
    if (hovered) {
        if (hovered->fill)
            p.fill = hovered->value;
        else
            p.border = hovered->value;
    }
    return p;
}

std::optional<NodeDraft> previewDraft(
    const QStringList &selectedIds, const std::optional<SwatchPreview> &hovered)
{
    if (selectedIds.size() != 1)
        return std::nullopt;
    NodeDraft d;
    d.itemId = selectedIds.first();
    // At most one colour is written here and no position or size, so applyDrafts takes only that
    // colour from this draft.
    if (hovered) {
        if (hovered->fill)
            d.fillColorIndex = hovered->value;
        else
            d.colorIndex = hovered->value;
    }
    return d;
}

QList<BrainstormNode> withPreview(const QList<BrainstormNode> &nodes,
    const QStringList &selectedIds, const std::optional<SwatchPreview> &hovered)
{
    // Returning the list itself keeps its data shared; the copy below is detached only when there
    // is something to preview.
    if (!hovered || selectedIds.isEmpty())
        return nodes;
    const QSet<QString> ids(selectedIds.begin(), selectedIds.end());
    QList<BrainstormNode> out = nodes;
    for (BrainstormNode &n : out)
        if (ids.contains(n.id))
            n = StyleChange {hovered->fill, hovered->value}.applyTo(n);
    return out;
}

QString clearEntryLabel(bool fill)
{
    return fill ? QStringLiteral("Basic") : QStringLiteral("No border");
}

} // namespace tav::brainstorm
