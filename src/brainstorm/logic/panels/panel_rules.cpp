/*
 * Builds the toolbar's row and the panels' texts, decides which panels show and computes their
 * rectangles, all as plain values from the state passed in. Placement flows from the toolbars'
 * left edge: the inspectors' left edge is derived from it, and their top needs both that edge and
 * the rectangles of the toolbars already placed. Toolbar rectangles must therefore be known before
 * the inspectors'. Lookups by node id fall back to a fixed value when the node is gone.
 */
#include "brainstorm/logic/panels/panel_rules.h"

#include "brainstorm/logic/view/viewport.h"

#include <algorithm>
#include <cmath>

namespace tav::brainstorm {

QList<ToolbarEntry> brainstormToolbarEntries(const BrainstormToolbarState &s)
{
    using K = ToolbarEntry::Kind;
    auto button = [](char32_t icon, const QString &label, bool enabled,
                      std::optional<QString> shortcut, std::optional<ToolbarAction> action) {
        ToolbarEntry e;
        e.icon = icon;
        e.label = label;
        e.enabled = enabled;
        e.shortcutId = std::move(shortcut);
        // A disabled entry carries no action, so a click on it has nothing to run; its shortcut id
        // stays.
        e.action = enabled ? action : std::nullopt;
        return e;
    };
    ToolbarEntry separator;
    separator.kind = K::separator;
    // Entries start out enabled, so a separator has to be switched off by hand.
    separator.enabled = false;
    ToolbarEntry badge;
    badge.kind = K::zoomBadge;
    badge.action = ToolbarAction::zoomReset;

    const auto id
        = [](const char *text) { return std::optional<QString>(QString::fromLatin1(text)); };
    QList<ToolbarEntry> row;
    row << button(0xF558, QStringLiteral("Undo"), s.canUndo && s.canEdit, id("brainstorm.undo"),
        ToolbarAction::undo);
    row << button(0xF47C, QStringLiteral("Redo"), s.canRedo && s.canEdit, id("brainstorm.redo"),
        ToolbarAction::redo);
    row << separator;
    row << button(
        0xF5A6, QStringLiteral("Zoom out"), true, id("brainstorm.zoomOut"), ToolbarAction::zoomOut);
    row << badge;
    row << button(
        0xF5A5, QStringLiteral("Zoom in"), true, id("brainstorm.zoomIn"), ToolbarAction::zoomIn);
    row << separator;
    row << button(
        0xF3C4, QStringLiteral("Fit to view"), true, id("brainstorm.fit"), ToolbarAction::fit);
    row << button(0xF35E, QStringLiteral("Reset view"), true, id("brainstorm.resetView"),
        ToolbarAction::resetView);
    row << separator;
    ToolbarEntry pen = button(0xF43C,
        s.penMode ? QStringLiteral("Pen on — draw on the canvas (Esc to stop)")
                  : QStringLiteral("Pen — draw a shape and it gets cleaned up"),
        s.canEdit, std::nullopt, ToolbarAction::togglePen);
    pen.active = s.penMode;
    row << pen;
    row << separator;
    ToolbarEntry spread = button(s.spreading ? 0xF3AA : 0xF29A,
        s.spreading ? QStringLiteral("Spreading…") : QStringLiteral("Resolve overlaps"), s.canEdit,
        id("brainstorm.spread"), ToolbarAction::spread);
    // Only the action is dropped while a layout runs; the enabled flag keeps following the edit
    // right, so the button is not disabled in the meantime.
    if (s.spreading)
        spread.action.reset();
    row << spread;
    ToolbarEntry tidy = button(0xF58D,
        s.hasSelection ? QStringLiteral("Tidy up selection")
                       : QStringLiteral("Tidy up – select nodes first (one node = whole branch)"),
        s.hasSelection && s.canEdit, id("brainstorm.tidy"), ToolbarAction::tidy);
    // The spreading flag also covers a running tidy, so neither kind of layout can be started from
    // the toolbar on top of the other.
    if (s.spreading)
        tidy.action.reset();
    row << tidy;
    row << button(0xF4EC, QStringLiteral("Optimize connections"), s.canEdit,
        id("brainstorm.optimizeConnections"), ToolbarAction::optimize);
    row << separator;
    return row;
}

QString penWidthText(double width)
{
    // The text is decided on the rounded figure, so 9.96 reads "10.0" like its neighbours.
    const QString oneDecimal = QString::number(width, 'f', 1);
    // The comparison uses the unrounded width: 9.96 takes this branch and prints "10.0", while 10
    // itself prints "10".
    if (width < 10)
        return oneDecimal;
    return QString::number(width, 'f', 0);
}

QString eraserTooltip(bool eraserOn)
{
    return eraserOn ? QStringLiteral("Eraser on — click a stroke to remove it")
                    : QStringLiteral("Eraser");
}

QString connectionEndText(
    const QList<BrainstormNode> &nodes, const QString &nodeId, ConnectionSide side)
{
    const auto node = std::find_if(
        nodes.begin(), nodes.end(), [&](const BrainstormNode &n) { return n.id == nodeId; });
    // The end test comes first, so a missing node is never dereferenced.
    const QString label = node == nodes.end() ? QStringLiteral("?") : node->label;
    return label + QStringLiteral(" (") + sideName(side) + QStringLiteral(")");
}

qint64 selectedConnectionColor(const QList<BrainstormNode> &nodes, const ConnectionRef &ref)
{
    const auto source = std::find_if(
        nodes.begin(), nodes.end(), [&](const BrainstormNode &n) { return n.id == ref.sourceId; });
    if (source == nodes.end())
        return -1;
    // Entries are compared by key and not as whole strings, because a stored entry may also carry
    // a colour part. The first match decides.
    const QString key = connectionKeyOf(ref);
    for (const QString &entry : source->connections)
        if (connectionKey(entry) == key)
            return connectionColorIndex(entry);
    return -1;
}

double toolbarLeft(bool sidebarExpanded)
{
    return sidebarExpanded ? kToolbarLeftExpanded : kToolbarLeftCollapsed;
}

double toolbarLeftAt(double from, double to, double t)
{
    // Clamping t makes a frame before the start or after the end of the move hold that end's
    // easing value. An eased value of 0.5 on the way from 80 to 304 gives 192.
    const double eased = cubicTiming(0.215, 0.61, 0.355, 1.0, std::clamp(t, 0.0, 1.0));
    return from + (to - from) * eased;
}

QRectF brainstormToolbarRect(QSizeF, double left, QSizeF panel)
{
    // The box size plays no part: the toolbar hangs from its left edge and a fixed top, whatever
    // the canvas measures.
    return {QPointF(left, kToolbarTop), panel};
}

QRectF penToolbarRect(QSizeF, double left, QSizeF panel)
{
    return {QPointF(left, kPenToolbarTop), panel};
}

double inspectorLeft(double toolbarLeft)
{
    // With the sidebar open, 304 wins over 200; with it collapsed, 80 loses and the inspectors
    // stand at 200.
    return std::max(kInspectorLeft, toolbarLeft);
}

QRectF nodeInspectorRect(QSizeF box, double panelHeight, double top, double left)
{
    // A box 1000 wide with left at 200 leaves 784. A box too narrow for the left edge and the
    // inset gives a width of 0 instead of a negative one.
    const double width = std::max(0.0, box.width() - left - kPanelInset);
    return {left, top, width, panelHeight};
}

QRectF connectionInspectorRect(QSizeF, QSizeF panel, double top, double left)
{
    return {QPointF(left, top), panel};
}

double inspectorTop(const QList<QRectF> &shownToolbars, double left)
{
    double top = kPanelInset;
    for (const QRectF &bar : shownToolbars)
        if (bar.right() > left)
            top = std::max(top, bar.bottom() + 8);
    return top;
}

QRectF floatingPanelRoom(QSizeF box, double toolbarLeft)
{
    // For a toolbar edge at 304 the room starts at 292; in a box of 1000 by 800 it is then 700
    // wide and 784 high.
    const double left = toolbarLeft - kSidebarToToolbar;
    return {left, kFloatingPanelInset, std::max(0.0, box.width() - kFloatingPanelInset - left),
        std::max(0.0, box.height() - 2 * kFloatingPanelInset)};
}

QRectF minimapRect(QSizeF box)
{
    // Anchored to the bottom right corner: a box of 1000 by 800 puts the minimap's top left corner
    // at (804, 664).
    return {box.width() - kPanelInset - kMinimapWidth, box.height() - kPanelInset - kMinimapHeight,
        kMinimapWidth, kMinimapHeight};
}

PanelVisibility panelVisibility(const PanelInputs &in)
{
    PanelVisibility v;
    v.toolbar = in.canvasShown;
    v.penToolbar = in.canvasShown && in.penMode;
    v.nodeInspector = in.brainstormSelected && in.selectedNodesInBrainstorm == 1;
    // Reads the node inspector's result, so it must be decided after it. The two inspectors share
    // one place, and the node's wins when exactly one node and a connection are both selected.
    v.connectionInspector = in.brainstormSelected && in.connectionSelected && !v.nodeInspector;
    v.minimap = in.brainstormSelected && in.nodeCount > 0;
    return v;
}

} // namespace tav::brainstorm
