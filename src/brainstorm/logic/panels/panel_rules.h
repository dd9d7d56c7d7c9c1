#pragma once

// The rules of the floating panels over the canvas: the brainstorm toolbar's row of controls and
// what each does, the pen toolbar's texts, the connection inspector's texts and colour, and where
// the canvas places every panel. Plain functions, no window.

#include "brainstorm/logic/geometry/connection_rules.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tav::brainstorm {

// --- Brainstorm toolbar ---------------------------------------------------------------------

// What the toolbar shows; the canvas fills it in on every rebuild.
struct BrainstormToolbarState
{
    double zoom = 1.0;
    bool canUndo = false;
    bool canRedo = false;
    bool hasSelection = false;
    bool spreading = false; // an overlap resolution or tidy runs
    bool penMode = false;
    bool canEdit = true; // without the edit right the editing controls are disabled

    friend bool operator==(const BrainstormToolbarState &, const BrainstormToolbarState &)
        = default;
};

enum class ToolbarAction {
    undo,
    redo,
    zoomOut,
    zoomReset,
    zoomIn,
    fit,
    resetView,
    togglePen,
    spread,
    tidy,
    optimize,
};

struct ToolbarEntry
{
    enum class Kind { button, separator, zoomBadge };
    Kind kind = Kind::button;
    char32_t icon = 0;
    QString label {};
    bool enabled = true;
    std::optional<QString> shortcutId {};
    bool active = false;
    // What a click does; none for separators and for buttons that do nothing at the moment
    // (spread and tidy while a layout runs).
    std::optional<ToolbarAction> action {};

    friend bool operator==(const ToolbarEntry &, const ToolbarEntry &) = default;
};

// The toolbar's row, left to right, ending with a separator.
QList<ToolbarEntry> brainstormToolbarEntries(const BrainstormToolbarState &state);

// --- Pen toolbar ----------------------------------------------------------------------------

inline constexpr double kPenWidthMin = 1.0;
inline constexpr double kPenWidthMax = 16.0;

struct PenToolbarState
{
    qint64 color = 0xFFFFFFFF; // a colour value: palette index, or ARGB of 1000 and more
    double width = 3.0;
    bool eraser = false;
    bool canEdit = true;

    friend bool operator==(const PenToolbarState &, const PenToolbarState &) = default;
};

// The width beside the slider: one decimal below 10 ("3.0", 9.96 gives "10.0"), whole from 10.
QString penWidthText(double width);
QString eraserTooltip(bool eraserOn);

// --- Connection inspector -------------------------------------------------------------------

// "<label of the node> (<side>)", with "?" for a node that is not in the list.
QString connectionEndText(
    const QList<BrainstormNode> &nodes, const QString &nodeId, ConnectionSide side);
// The colour of the selected connection as its source node stores it: -1 without a source node,
// without a matching entry, or for an entry without a colour part.
qint64 selectedConnectionColor(const QList<BrainstormNode> &nodes, const ConnectionRef &ref);

// --- Placement ------------------------------------------------------------------------------

inline constexpr double kPanelInset = 16.0;
inline constexpr double kToolbarTop = 16.0;
inline constexpr double kPenToolbarTop = 64.0;
inline constexpr double kToolbarLeftExpanded = 304.0;
inline constexpr double kToolbarLeftCollapsed = 80.0;
inline constexpr double kInspectorLeft = 200.0;
inline constexpr int kToolbarMoveMs = 180;
inline constexpr double kMinimapWidth = 180.0;
inline constexpr double kMinimapHeight = 120.0;

// The toolbars' left edge for the sidebar's form.
double toolbarLeft(bool sidebarExpanded);
// The toolbars' left edge at time fraction t of the 180 ms move from one edge to the other,
// eased with cubic(0.215, 0.61, 0.355, 1).
double toolbarLeftAt(double from, double to, double t);

// Where a panel of the given content size goes in a canvas box of the given size.
QRectF brainstormToolbarRect(QSizeF box, double left, QSizeF panel);
QRectF penToolbarRect(QSizeF box, double left, QSizeF panel);
// The inspectors' left edge: 200 px, or the toolbars' left edge where that lies further right
// (the open sidebar's panel reaches past 200 px, and the toolbars stand clear of it).
double inspectorLeft(double toolbarLeft);
// The node inspector spans from `left` to 16 px before the right edge (at least its own height).
// Both inspectors stand `top` px from the top: 16 px, or below the toolbars they would cover.
QRectF nodeInspectorRect(
    QSizeF box, double panelHeight, double top = kPanelInset, double left = kInspectorLeft);
QRectF connectionInspectorRect(
    QSizeF box, QSizeF panel, double top = kPanelInset, double left = kInspectorLeft);
// The inspectors' top: 8 px below the lowest shown toolbar that reaches past their left edge,
// so that no toolbar button is hidden under an inspector; 16 px when none does.
double inspectorTop(const QList<QRectF> &shownToolbars, double left = kInspectorLeft);
QRectF minimapRect(QSizeF box);
// Where the panels that float by the nodes (the style toolbar and its colour panel) stay: right
// of the sidebar's frame (which ends 12 px before the toolbars' left edge), so that the sidebar
// never covers them, and 8 px inside the other edges of the canvas box.
inline constexpr double kSidebarToToolbar = 12.0;
inline constexpr double kFloatingPanelInset = 8.0;
QRectF floatingPanelRoom(QSizeF box, double toolbarLeft);

// Which panels show, from the canvas state.
struct PanelVisibility
{
    bool toolbar = false;
    bool penToolbar = false;
    bool nodeInspector = false;
    bool connectionInspector = false;
    bool minimap = false;

    friend bool operator==(const PanelVisibility &, const PanelVisibility &) = default;
};
struct PanelInputs
{
    bool canvasShown = false; // the space has a brainstorm, so the canvas box shows
    bool brainstormSelected = false;
    bool penMode = false;
    int selectedNodesInBrainstorm = 0;
    bool connectionSelected = false;
    int nodeCount = 0;
};
PanelVisibility panelVisibility(const PanelInputs &in);

} // namespace tav::brainstorm
