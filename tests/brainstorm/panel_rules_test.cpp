// The rules of the panels over the canvas: the toolbar's row, the pen toolbar's and connection
// inspector's texts, the node inspector's controls and changes, the minimap's geometry and the
// panels' placement.
#include "brainstorm/logic/panels/node_panel_rules.h"
#include "brainstorm/logic/panels/panel_rules.h"
#include "brainstorm/logic/view/viewport.h"
#include "brainstorm/panels/minimap_painter.h"
#include "brainstorm/panels/minimap_rules.h"

#include "canvas_fixture.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <numbers>

namespace tav::brainstorm {
namespace {

using testing::box;

// The shape "pen" is what sets this node apart: the size limits, the inspector's controls and the
// minimap colour all choose their branch by it. The stroke width of 3 is the value the "Line
// width" slider is expected to show.
BrainstormNode penNode(double w = 100, double h = 50)
{
    BrainstormNode n = box(QStringLiteral("p"), 0, 0, w, h);
    n.shape = QStringLiteral("pen");
    n.size = QStringLiteral("kurve");
    n.strokeWidth = 3;
    return n;
}

// --- Brainstorm toolbar ---------------------------------------------------------------------

const ToolbarEntry &entryFor(const QList<ToolbarEntry> &row, char32_t icon)
{
    // Returns a reference into the given row, so the caller has to keep that list alive while it
    // uses the entry. The first match wins, which makes an icon of 0 useless as a key: the
    // separators and the zoom badge share it.
    for (const auto &e : row)
        if (e.icon == icon)
            return e;
    // Static, so that the reference stays valid after the return. ADD_FAILURE does not stop the
    // test: the caller's checks go on against this default entry.
    static const ToolbarEntry none;
    ADD_FAILURE() << "no entry with icon " << std::hex << static_cast<quint32>(icon);
    return none;
}

TEST(BrainstormToolbarRules, RowOrderIconsShortcutsAndActions)
{
    BrainstormToolbarState s;
    // An action that can't run is absent from its entry, so all three flags are set to have every
    // action show up in the row.
    s.canUndo = s.canRedo = s.hasSelection = true;
    const auto row = brainstormToolbarEntries(s);
    using K = ToolbarEntry::Kind;
    struct Expected
    {
        K kind;
        char32_t icon;
        const char *label;
        // A null pointer stands for an entry without a shortcut, as with the pen button, the zoom
        // badge and the separators.
        const char *shortcut;
        std::optional<ToolbarAction> action;
    };
    const Expected expected[] = {
        {K::button, 0xF558, "Undo", "brainstorm.undo", ToolbarAction::undo},
        {K::button, 0xF47C, "Redo", "brainstorm.redo", ToolbarAction::redo},
        {K::separator, 0, "", nullptr, std::nullopt},
        {K::button, 0xF5A6, "Zoom out", "brainstorm.zoomOut", ToolbarAction::zoomOut},
        {K::zoomBadge, 0, "", nullptr, ToolbarAction::zoomReset},
        {K::button, 0xF5A5, "Zoom in", "brainstorm.zoomIn", ToolbarAction::zoomIn},
        {K::separator, 0, "", nullptr, std::nullopt},
        {K::button, 0xF3C4, "Fit to view", "brainstorm.fit", ToolbarAction::fit},
        {K::button, 0xF35E, "Reset view", "brainstorm.resetView", ToolbarAction::resetView},
        {K::separator, 0, "", nullptr, std::nullopt},
        {K::button, 0xF43C, "Pen — draw a shape and it gets cleaned up", nullptr,
            ToolbarAction::togglePen},
        {K::separator, 0, "", nullptr, std::nullopt},
        {K::button, 0xF29A, "Resolve overlaps", "brainstorm.spread", ToolbarAction::spread},
        {K::button, 0xF58D, "Tidy up selection", "brainstorm.tidy", ToolbarAction::tidy},
        {K::button, 0xF4EC, "Optimize connections", "brainstorm.optimizeConnections",
            ToolbarAction::optimize},
        {K::separator, 0, "", nullptr, std::nullopt},
    };
    // Has to stop the test on a mismatch: the loop counts by the row's size and would read past
    // the end of the expected array if the row were longer.
    ASSERT_EQ(row.size(), std::size(expected));
    for (int i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row[i].kind, expected[i].kind);
        // Compared as plain integers, so that a failure prints code numbers.
        EXPECT_EQ(quint32(row[i].icon), quint32(expected[i].icon));
        // The labels hold dashes outside ASCII, so they are read as UTF-8; Latin-1 would split
        // each dash into several characters. The shortcut ids are plain ASCII and can do without.
        EXPECT_EQ(row[i].label, QString::fromUtf8(expected[i].label));
        // An entry without a shortcut must hold no value at all; an empty string would not compare
        // equal.
        EXPECT_EQ(row[i].shortcutId,
            expected[i].shortcut ? std::optional(QString::fromLatin1(expected[i].shortcut))
                                 : std::nullopt);
        EXPECT_EQ(row[i].action, expected[i].action);
    }
}

TEST(BrainstormToolbarRules, StatesChangeEnabledLabelsIconsAndActions)
{
    struct Case
    {
        const char *name;
        BrainstormToolbarState state;
        // The key by which the entry is found. Since the spread button changes its icon while
        // spreading, finding it under the new one is part of the check.
        char32_t icon;
        bool enabled;
        bool active;
        const char *label;
        std::optional<ToolbarAction> action;
    };
    BrainstormToolbarState none;
    BrainstormToolbarState undoable;
    undoable.canUndo = true;
    BrainstormToolbarState pen;
    pen.penMode = true;
    BrainstormToolbarState spreading;
    spreading.spreading = true;
    // With a selection set, only the running spread can be the reason that "Tidy up" has no
    // action.
    spreading.hasSelection = true;
    BrainstormToolbarState selected;
    selected.hasSelection = true;
    // Starts from the state with a selection and also gets something to undo, so the editing
    // buttons can only be disabled because of canEdit.
    BrainstormToolbarState viewer = selected;
    viewer.canEdit = false;
    viewer.canUndo = true;
    // Enabled and action are separate answers. While spreading, the spread and tidy buttons stay
    // enabled but carry no action; for a viewer the editing buttons lose both. Zoom and fit change
    // only the view, so a viewer keeps them.
    const Case cases[] = {
        {"empty undo stack", none, 0xF558, false, false, "Undo", std::nullopt},
        {"undo stack", undoable, 0xF558, true, false, "Undo", ToolbarAction::undo},
        {"empty redo stack", undoable, 0xF47C, false, false, "Redo", std::nullopt},
        {"pen off", none, 0xF43C, true, false, "Pen — draw a shape and it gets cleaned up",
            ToolbarAction::togglePen},
        {"pen on", pen, 0xF43C, true, true, "Pen on — draw on the canvas (Esc to stop)",
            ToolbarAction::togglePen},
        {"no selection", none, 0xF58D, false, false,
            "Tidy up – select nodes first (one node = whole branch)", std::nullopt},
        {"selection", selected, 0xF58D, true, false, "Tidy up selection", ToolbarAction::tidy},
        {"spreading: spread", spreading, 0xF3AA, true, false, "Spreading…", std::nullopt},
        {"spreading: tidy", spreading, 0xF58D, true, false, "Tidy up selection", std::nullopt},
        {"viewer: undo", viewer, 0xF558, false, false, "Undo", std::nullopt},
        {"viewer: pen", viewer, 0xF43C, false, false, "Pen — draw a shape and it gets cleaned up",
            std::nullopt},
        {"viewer: tidy", viewer, 0xF58D, false, false, "Tidy up selection", std::nullopt},
        {"viewer: optimise", viewer, 0xF4EC, false, false, "Optimize connections", std::nullopt},
        {"viewer: zoom in", viewer, 0xF5A5, true, false, "Zoom in", ToolbarAction::zoomIn},
        {"viewer: fit", viewer, 0xF3C4, true, false, "Fit to view", ToolbarAction::fit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in a local because entryFor returns a reference into the list; a temporary would be
        // gone before the checks below read the entry.
        const QList<ToolbarEntry> entries = brainstormToolbarEntries(c.state);
        const ToolbarEntry &e = entryFor(entries, c.icon);
        EXPECT_EQ(e.enabled, c.enabled);
        EXPECT_EQ(e.active, c.active);
        EXPECT_EQ(e.label, QString::fromUtf8(c.label));
        EXPECT_EQ(e.action, c.action);
    }
}

// --- Pen toolbar and connection inspector ---------------------------------------------------

TEST(PenToolbarRules, WidthTextAndEraserTooltip)
{
    // Below 10 the text has one decimal, from 10 on none. The form is chosen before rounding: 9.96
    // is still below 10 and becomes "10.0", while 10 itself becomes "10".
    const std::pair<double, const char *> widths[] = {{1, "1.0"}, {3, "3.0"}, {2.45, "2.5"},
        {9.94, "9.9"}, {9.96, "10.0"}, {10, "10"}, {12, "12"}, {15.6, "16"}, {16, "16"}};
    for (const auto &[width, text] : widths)
        EXPECT_EQ(penWidthText(width), QString::fromLatin1(text)) << width;
    EXPECT_EQ(eraserTooltip(false), "Eraser");
    EXPECT_EQ(eraserTooltip(true), QString::fromUtf8("Eraser on — click a stroke to remove it"));
}

TEST(ConnectionInspectorRules, EndTextsAndColour)
{
    BrainstormNode a = box("a", 0, 0);
    a.label = QStringLiteral("Start");
    BrainstormNode b = box("b", 300, 0);
    b.label = QStringLiteral("Goal");
    // Both sides belong to the key: this reference matches only entries of a that begin with
    // "b:right:left".
    const ConnectionRef ref {"a", ConnectionSide::right, "b", ConnectionSide::left};
    struct Case
    {
        const char *name;
        QStringList connections;
        bool withSource;
        // 64 bits wide because an opaque ARGB value does not fit a signed 32-bit integer:
        // 4294901760 is 0xFFFF0000, above the limit of 2147483647.
        qint64 color;
    };
    // The value -1 means "no colour of its own" and answers a missing fourth part, one that is not
    // a number, an entry with other sides and a deleted source alike. In "other key first" the
    // entry with colour 5 leads to the same target but leaves from the top, so it must be passed
    // over for the 7.
    const Case cases[] = {
        {"three parts", {"b:right:left"}, true, -1},
        {"fourth part 3", {"b:right:left:3"}, true, 3},
        {"ARGB colour", {"b:right:left:4294901760"}, true, 4294901760LL},
        {"not a number", {"b:right:left:red"}, true, -1},
        {"other key first", {"b:top:left:5", "b:right:left:7"}, true, 7},
        {"no matching entry", {"b:top:bottom:2"}, true, -1},
        {"source deleted", {"b:right:left:3"}, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the list is built, since prepend stores a copy of a.
        a.connections = c.connections;
        QList<BrainstormNode> nodes {b};
        if (c.withSource)
            nodes.prepend(a);
        EXPECT_EQ(selectedConnectionColor(nodes, ref), c.color);
        // A node that can't be found gives "?" in place of its label, while the side is still
        // named because it comes from the reference and not from the node.
        EXPECT_EQ(connectionEndText(nodes, "a", ConnectionSide::right),
            c.withSource ? "Start (right)" : "? (right)");
        EXPECT_EQ(connectionEndText(nodes, "b", ConnectionSide::left), "Goal (left)");
    }
    // A negative colour drops the fourth part again, through the canvas's recolouring rule.
    EXPECT_EQ(recolorConnection({"b:right:left:3"}, connectionKeyOf(ref), -1),
        QStringList {"b:right:left"});
}

// --- Placement ------------------------------------------------------------------------------

TEST(PanelPlacement, RectanglesInTheCanvasBox)
{
    // Hides the helper function box() inside this test; a node can't be made with it here.
    const QSizeF box(1000, 700);
    // True is the open sidebar, false the folded one.
    EXPECT_EQ(toolbarLeft(true), 304);
    EXPECT_EQ(toolbarLeft(false), 80);
    EXPECT_EQ(brainstormToolbarRect(box, 80, {500, 50}), QRectF(80, 16, 500, 50));
    EXPECT_EQ(penToolbarRect(box, 304, {230, 42}), QRectF(304, 64, 230, 42));
    // This inspector takes the width that is left, 1000 - 200 - 16 = 784, and is given only its
    // height. The connection inspector keeps the size it is handed.
    EXPECT_EQ(nodeInspectorRect(box, 76), QRectF(200, 16, 1000 - 200 - 16, 76));
    EXPECT_EQ(connectionInspectorRect(box, {420, 48}), QRectF(200, 16, 420, 48));
    // Anchored to the bottom right corner with 16 px to spare, so its place depends on the canvas
    // size: here it starts at 804, 564.
    EXPECT_EQ(minimapRect(box), QRectF(1000 - 16 - 180, 700 - 16 - 120, 180, 120));
    // A canvas narrower than the inspector's left edge leaves it no width, never a negative one.
    EXPECT_EQ(nodeInspectorRect({150, 300}, 76).width(), 0);
}

TEST(PanelPlacement, InspectorsStandBelowTheToolbarsTheyWouldCover)
{
    const QRectF toolbar(80, 16, 460, 50);
    const QRectF penToolbar(80, 64, 230, 42);
    // Its right edge is at 16 + 150 = 166, short of the inspectors' left edge at 200, so it must
    // not push them down.
    const QRectF narrowBar(16, 16, 150, 50); // ends left of the inspectors
    EXPECT_EQ(inspectorTop({}), 16);
    EXPECT_EQ(inspectorTop({narrowBar}), 16);
    EXPECT_EQ(inspectorTop({toolbar}), 16 + 50 + 8);
    // The lowest of the covering toolbars decides, not the first: the toolbar ends at 66 and the
    // pen toolbar at 106, which gives 106 + 8 = 114.
    EXPECT_EQ(inspectorTop({toolbar, penToolbar}), 64 + 42 + 8);
    // The top found by inspectorTop is handed on as the last argument; the calls without it above
    // stand at 16.
    EXPECT_EQ(nodeInspectorRect({1000, 700}, 76, 74), QRectF(200, 74, 784, 76));
    EXPECT_EQ(connectionInspectorRect({1000, 700}, {420, 48}, 74), QRectF(200, 74, 420, 48));
}

TEST(PanelPlacement, PanelsKeepClearOfTheOpenSidebar)
{
    // The inspectors start where the toolbars do once these stand right of 200 px.
    EXPECT_EQ(inspectorLeft(80), 200);
    // The left edge is the larger of 200 and the toolbars' edge: 80 gives 200, 304 gives 304.
    EXPECT_EQ(inspectorLeft(304), 304);
    // Also holds in the middle of the sidebar's move, so the inspectors travel along with the
    // toolbars and don't jump at its end.
    EXPECT_EQ(inspectorLeft(toolbarLeftAt(80, 304, 0.5)), toolbarLeftAt(80, 304, 0.5));
    const QSizeF box(1000, 700);
    EXPECT_EQ(nodeInspectorRect(box, 76, 74, 304), QRectF(304, 74, 1000 - 304 - 16, 76));
    EXPECT_EQ(connectionInspectorRect(box, {420, 48}, 16, 304), QRectF(304, 16, 420, 48));
    // A toolbar that ends between 200 and 304 px covers an inspector only at 200.
    const QRectF bar(16, 16, 250, 40);
    // The bar's right edge is at 16 + 250 = 266, so the answer depends on the left edge passed in.
    // It has to be the same one the inspector is placed with.
    EXPECT_EQ(inspectorTop({bar}, 200), 16 + 40 + 8);
    EXPECT_EQ(inspectorTop({bar}, 304), 16);

    // The floating panels stay right of the sidebar's frame (12 px before the toolbars' edge:
    // 12 + 280 px open, 12 + 56 px folded) and 8 px inside the other edges.
    EXPECT_EQ(floatingPanelRoom(box, 304), QRectF(292, 8, 1000 - 292 - 8, 700 - 16));
    // Folded, the room starts at 80 - 12 = 68 and is 924 wide and 684 high.
    EXPECT_EQ(floatingPanelRoom(box, 80), QRectF(68, 8, 1000 - 68 - 8, 700 - 16));
    // The margins alone exceed this canvas: 200 - 292 - 8 = -100 and 12 - 16 = -4. Both are held
    // at 0, as a negative size would make an invalid rectangle.
    EXPECT_EQ(floatingPanelRoom({200, 12}, 304).size(), QSizeF(0, 0));
}

TEST(PanelPlacement, ToolbarMoveEasesOutOver180Ms)
{
    EXPECT_EQ(kToolbarMoveMs, 180);
    EXPECT_DOUBLE_EQ(toolbarLeftAt(80, 304, 0), 80);
    EXPECT_DOUBLE_EQ(toolbarLeftAt(80, 304, 1), 304);
    // cubic(0.215, 0.61, 0.355, 1) is well past half way at half the time.
    const double mid = toolbarLeftAt(80, 304, 0.5);
    // The way is 304 - 80 = 224 px long, so the edge has to be beyond 80 + 168 = 248 at half the
    // time.
    EXPECT_GT(mid, 80 + 224 * 0.75);
    EXPECT_LT(mid, 304);
    // A fraction past the end, such as from a late frame, counts as 1. The move back also runs
    // from the larger to the smaller value.
    EXPECT_DOUBLE_EQ(toolbarLeftAt(304, 80, 2), 80); // clamped
}

TEST(PanelPlacement, WhichPanelsShow)
{
    struct Case
    {
        const char *name;
        PanelInputs in;
        PanelVisibility out;
    };
    // Both structs are filled by position. The inputs are: brainstorms exist, the selected one
    // exists, pen mode, number of selected nodes, a connection is selected, number of nodes. The
    // outputs are: toolbar, pen toolbar, node inspector, connection inspector, minimap. Exactly
    // one selected node takes precedence over a selected connection; with two nodes the connection
    // inspector shows again.
    const Case cases[] = {
        {"no brainstorms", {false, false, false, 0, false, 0}, {false, false, false, false, false}},
        {"brainstorm without nodes", {true, true, false, 0, false, 0},
            {true, false, false, false, false}},
        {"nodes, nothing selected", {true, true, false, 0, false, 3},
            {true, false, false, false, true}},
        {"pen mode", {true, true, true, 0, false, 3}, {true, true, false, false, true}},
        {"one node", {true, true, false, 1, false, 3}, {true, false, true, false, true}},
        {"two nodes", {true, true, false, 2, false, 3}, {true, false, false, false, true}},
        {"connection", {true, true, false, 0, true, 3}, {true, false, false, true, true}},
        {"connection and one node", {true, true, false, 1, true, 3},
            {true, false, true, false, true}},
        {"connection and two nodes", {true, true, false, 2, true, 3},
            {true, false, false, true, true}},
        {"selected brainstorm gone", {true, false, false, 1, true, 0},
            {true, false, false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panelVisibility(c.in), c.out);
    }
}

// --- Node inspector -------------------------------------------------------------------------

QList<InspectorControl> controlsOf(const QList<InspectorElement> &row)
{
    QList<InspectorControl> out;
    // Skips elements without a control, such as the dividers, and keeps the order of the rest, so
    // the comparisons below check the order from left to right too.
    for (const auto &e : row)
        if (e.control)
            out << *e.control;
    return out;
}

TEST(NodeInspectorRules, ControlsOfTextPenAndImageNodes)
{
    using C = InspectorControl;
    BrainstormNode text = box("t", 0, 0);
    // Deliberately above the slider's upper end of 50: the spec has to carry the node's real value
    // of 60, and only the knob's position is clamped.
    text.cornerRadius = 60;
    text.fontSize = 14;
    const auto row = nodeInspectorElements(text);
    EXPECT_EQ(controlsOf(row),
        (QList<C> {C::corners, C::borderWidth, C::font, C::size, C::rotation, C::fitToText,
            C::addImage, C::deleteNode}));
    // Dividers: after corners, border, font, size, rotation and before delete.
    EXPECT_EQ(std::count_if(row.begin(), row.end(),
                  [](const auto &e) { return e.kind == InspectorElement::Kind::divider; }),
        6);
    // In a slider spec the third value is the node's current one and the last two are the range.
    // The sliders sit at 0, 2 and 4 because a divider follows each of them.
    EXPECT_EQ(row[0].slider, (InspectorSliderSpec {"Corners", 100, 60, 0, 50}));
    EXPECT_EQ(row[2].slider, (InspectorSliderSpec {"Border width", 80, 2, 0, 8}));
    EXPECT_EQ(row[4].slider, (InspectorSliderSpec {"Font", 80, 14, 8, 24}));
    EXPECT_EQ(quint32(row.last().icon), 0xF546u);
    EXPECT_TRUE(row.last().destructive);

    const auto pen = nodeInspectorElements(penNode());
    // A pen node has neither corners nor a font. Its stroke is the drawing itself, so the slider
    // is named "Line width" and runs from 1 to 16, never reaching 0.
    EXPECT_EQ(controlsOf(pen),
        (QList<C> {
            C::borderWidth, C::size, C::rotation, C::fitToText, C::addImage, C::deleteNode}));
    EXPECT_EQ(pen[0].slider, (InspectorSliderSpec {"Line width", 80, 3, 1, 16}));

    BrainstormNode image = text;
    image.imagePath = QStringLiteral("/tmp/a.png");
    const auto withImage = controlsOf(nodeInspectorElements(image));
    EXPECT_TRUE(withImage.contains(C::removeImage));
    // The position is checked relative to "add image", so that other controls may be put into the
    // row without breaking this.
    EXPECT_EQ(withImage.indexOf(C::removeImage), withImage.indexOf(C::addImage) + 1);
}

TEST(NodeInspectorRules, SliderPositionTextAndRotation)
{
    // The knob stops at the end of its range while the text beside it still tells the real value,
    // 60.
    EXPECT_EQ(sliderPosition(60, 0, 50), 50);
    EXPECT_EQ(roundedValueText(60), "60");
    EXPECT_EQ(sliderPosition(-3, 0, 8), 0);
    // Halves round away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3.
    EXPECT_EQ(roundedValueText(2.5), "3");
    EXPECT_EQ(roundedValueText(-2.5), "-3");
    // Angles are brought into one turn around zero: 4 rad are about 229.2°, less 360 is -130.8,
    // shown as -131. Seven half turns are 1260°, less three full turns is 180; the half turn is
    // shown as 180, not as -180.
    const std::pair<double, int> rotations[] = {{0, 0}, {4, -131}, {std::numbers::pi, 180},
        {-std::numbers::pi / 2, -90}, {7 * std::numbers::pi, 180}};
    for (const auto &[radians, degrees] : rotations)
        EXPECT_EQ(rotationDegrees(radians), degrees) << radians;
}

TEST(NodeInspectorRules, ChangesWriteOneField)
{
    using C = InspectorControl;
    // The slider's value is stored with its fraction; rounding belongs to the shown text alone.
    EXPECT_EQ(sliderChange(C::corners, 12.5).cornerRadius, 12.5);
    EXPECT_EQ(sliderChange(C::borderWidth, 3.25).strokeWidth, 3.25);
    EXPECT_EQ(sliderChange(C::font, 17.5).fontSize, 17.5);
    // The slider works in degrees, the node keeps radians.
    EXPECT_DOUBLE_EQ(*sliderChange(C::rotation, 90.5).rotation, 90.5 * std::numbers::pi / 180);
    // Fields that were not changed stay without a value; otherwise moving one slider would write
    // over the others.
    EXPECT_FALSE(sliderChange(C::corners, 1).strokeWidth.has_value());
    const auto removed = removeImageChange();
    // Two levels are needed here: the field is set, and what it is set to is "no image". An unset
    // field would say that the image is not being changed.
    EXPECT_TRUE(removed.imagePath.isSet());
    EXPECT_FALSE(removed.imagePath.value().has_value());
}

TEST(NodeInspectorRules, SizeStepsClampByKind)
{
    struct Case
    {
        const char *name;
        bool pen;
        double width, height;
        int direction;
        double newWidth, newHeight;
    };
    // One step is 10 units, clamped afterwards. Text nodes keep a width of 60 to 400 and a height
    // of 40 to 300, pen nodes 1 to 4000 both ways. So a text height of 45 steps to 35 and is
    // raised to 40, and a pen width of 5 steps to -5 and is raised to 1.
    const Case cases[] = {
        {"text up to 400", false, 395, 100, +1, 400, 110},
        {"text at 400 stays", false, 400, 300, +1, 400, 300},
        {"text down to 40", false, 140, 45, -1, 130, 40},
        {"text width floor 60", false, 65, 40, -1, 60, 40},
        {"text mid-range", false, 140, 60, +1, 150, 70},
        {"pen up to 4000", true, 3995, 3999, +1, 4000, 4000},
        {"pen down to 1", true, 5, 8, -1, 1, 1},
        {"pen above text bounds", true, 500, 350, +1, 510, 360},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BrainstormNode n = c.pen ? penNode(c.width, c.height) : box("t", 0, 0, c.width, c.height);
        EXPECT_EQ(widthStep(n, c.direction).width, c.newWidth);
        EXPECT_EQ(heightStep(n, c.direction).height, c.newHeight);
        // A step of the width must leave the height without a value, so that the node's aspect may
        // change.
        EXPECT_FALSE(widthStep(n, c.direction).height.has_value());
    }
}

TEST(NodeInspectorRules, TypedSizesClampAsTheStepsDo)
{
    const BrainstormNode text = box("t", 0, 0, 140, 60);
    const BrainstormNode pen = penNode(300, 200);
    const struct
    {
        const char *name;
        // A reference, so both nodes are declared before the table and outlive it.
        const BrainstormNode &node;
        double typed, width, height;
    } cases[] = {
        {"text in range", text, 250, 250, 250},
        {"text below", text, 12, 60, 40},
        {"text above", text, 9000, 400, 300},
        {"text fraction", text, 123.5, 123.5, 123.5},
        {"pen in range", pen, 2500, 2500, 2500},
        {"pen below", pen, 0, 1, 1},
        {"pen above", pen, 99999, 4000, 4000},
    };
    // The same typed number goes to both fields, and the limits differ for text: 12 becomes 60
    // wide but 40 high, 9000 becomes 400 wide but 300 high. Fractions within the range are kept.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(widthTyped(c.node, c.typed).width, c.width);
        EXPECT_EQ(heightTyped(c.node, c.typed).height, c.height);
        EXPECT_FALSE(widthTyped(c.node, c.typed).height.has_value());
    }

    const struct
    {
        const char *text;
        // No value means that the text is refused; clamping comes later and only for numbers.
        // Blanks around the number and a trailing point are accepted.
        std::optional<double> value;
    } texts[] = {
        {"250", 250.0},
        {" 90 ", 90.0},
        {"12.5", 12.5},
        {"7.", 7.0},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"-20", std::nullopt},
        {"abc", std::nullopt},
        {"1e3", std::nullopt},
        {"12 px", std::nullopt},
    };
    for (const auto &t : texts)
        EXPECT_EQ(typedSize(QString::fromLatin1(t.text)), t.value) << t.text;
}

// --- Minimap --------------------------------------------------------------------------------

TEST(MinimapRules, BoundsScaleAndOffsetOfOneNode)
{
    const QList<BrainstormNode> nodes {box("a", 0, 0, 140, 60)};
    // The default viewport shows 0 to 800 by 0 to 600, which already holds the node. The bounds
    // are that area widened by 100 on each side.
    const QRectF bounds = minimapBounds(nodes, Viewport {}, {800, 600});
    EXPECT_EQ(bounds, QRectF(QPointF(-100, -100), QPointF(900, 700)));
    const MinimapMapping m = minimapMapping(bounds);
    // The tighter direction decides: 180 / 1000 = 0.18 and 120 / 800 = 0.15. The map is then 150
    // px wide in a box of 180, and the spare 30 px are split evenly left and right.
    EXPECT_DOUBLE_EQ(m.scale, 0.15);
    EXPECT_DOUBLE_EQ(m.ox, 15);
    EXPECT_DOUBLE_EQ(m.oy, 0);
    // The canvas origin lies 100 units inside the bounds, which is 15 px at this scale: 15 + 15 =
    // 30 across, 0 + 15 = 15 down.
    EXPECT_EQ(m.toBox(QPointF(0, 0)), QPointF(30, 15));
    EXPECT_EQ(m.toBox(QRectF(0, 0, 140, 60)), QRectF(30, 15, 21, 9));
}

TEST(MinimapRules, BoundsHoldNodesAndTheVisibleArea)
{
    struct Case
    {
        const char *name;
        QList<BrainstormNode> nodes;
        Viewport viewport;
        QSizeF size;
        QRectF bounds;
    };
    // Its corners are at 500, 500 and 300, 400, so the right and bottom bounds come from the
    // stored position: 500 + 100 = 600.
    BrainstormNode negative = box("n", 500, 500, -200, -100); // counted by both corners
    // Without nodes the bounds are just the canvas size, with neither pan, zoom nor margin. In the
    // panned case the visible area runs from 400 / 2 = 200 to 1200 / 2 = 600 across and from 100
    // to 400 down; joined with the node and widened by 100 this gives -100 to 700 and -100 to 500.
    const Case cases[] = {
        {"no nodes", {}, {{50, 50}, 2}, {800, 600}, {0, 0, 800, 600}},
        {"visible area panned and zoomed", {box("a", 0, 0, 100, 100)}, {{-400, -200}, 2},
            {800, 600}, QRectF(QPointF(-100, -100), QPointF(700, 500))},
        {"far node", {box("a", 2000, -500, 100, 50)}, {}, {800, 600},
            QRectF(QPointF(-100, -600), QPointF(2200, 700))},
        {"negative size", {negative}, {}, {100, 100},
            QRectF(QPointF(-100, -100), QPointF(600, 600))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(minimapBounds(c.nodes, c.viewport, c.size), c.bounds);
    }
}

TEST(MinimapRules, PointToPanBringsThePointToTheMiddle)
{
    const QList<BrainstormNode> nodes {box("a", 0, 0, 140, 60), box("b", 1500, 900, 140, 60)};
    for (const Viewport &vp : {Viewport {}, Viewport {{-300, 120}, 0.5}, Viewport {{40, 40}, 3}}) {
        const QSizeF size(1000, 700);
        // The visible area is part of the bounds, so the mapping differs for each viewport and is
        // made anew in each round.
        const MinimapMapping m = minimapMapping(minimapBounds(nodes, vp, size));
        // A press at the centre of the box brings the centre of the shown rectangle to the
        // middle of the canvas area, at the same zoom.
        const QPointF pan = minimapPointToPan(m, QPointF(90, 60), vp.zoom, size);
        // With the default viewport the bounds run from -100 to 1740 and from -100 to 1060, with
        // their centre at 820, 480. The pan is then 500 - 820 = -320 and 350 - 480 = -130.
        const Viewport after {pan, vp.zoom};
        const QPointF middle = after.toScreen(m.bounds.center());
        EXPECT_NEAR(middle.x(), 500, 1e-9);
        EXPECT_NEAR(middle.y(), 350, 1e-9);
        // Any box point maps back to the canvas point it shows.
        const QPointF c = m.toCanvas(QPointF(20, 100));
        EXPECT_NEAR(m.toBox(c).x(), 20, 1e-9);
        EXPECT_NEAR(m.toBox(c).y(), 100, 1e-9);
    }
}

TEST(MinimapRules, NodeColoursAtAlpha179)
{
    // A value of -1 gives the neutral grey, small values are palette indices that wrap around
    // after 12, and large ones are read as ARGB.
    EXPECT_EQ(minimapNodeColor(-1), QColor(0x6B, 0x72, 0x80, 179));
    EXPECT_EQ(minimapNodeColor(0xFFFFFFFFLL), QColor(255, 255, 255, 179));
    EXPECT_EQ(minimapNodeColor(13), QColor(0x3B, 0x82, 0xF6, 179)); // 13 mod 12 = 1
    EXPECT_EQ(minimapNodeColor(0x40FF0000LL), QColor(255, 0, 0, 179)); // its own alpha is replaced
}

TEST(MinimapRules, TextNodesShowTheirFillStrokesTheirInk)
{
    auto filled = box("a", 0, 0);
    filled.colorIndex = 0;
    filled.fillColorIndex = 5;
    auto plain = box("b", 0, 0);
    plain.colorIndex = 2;
    auto bare = box("c", 0, 0);
    bare.colorIndex = -1;
    auto ink = penNode(100, 40);
    ink.colorIndex = 0xFFFFFFFFLL;
    ink.fillColorIndex = 3;
    auto image = box("d", 0, 0);
    image.imagePath = QStringLiteral("/tmp/x.png");
    image.colorIndex = 1;
    image.fillColorIndex = 4;
    // A fill takes precedence over the node's own colour on text nodes only; the pen and image
    // nodes below have a fill set as well and must ignore it. A value of -1 is passed on and ends
    // as the grey of minimapNodeColor.
    EXPECT_EQ(minimapColorValue(filled), 5);
    EXPECT_EQ(minimapColorValue(plain), 2);
    EXPECT_EQ(minimapColorValue(bare), -1);
    EXPECT_EQ(minimapColorValue(ink), 0xFFFFFFFFLL);
    EXPECT_EQ(minimapColorValue(image), 1);

    // Drawn: the middle of a filled node's box is its fill colour over the background.
    testing::ensureGuiApp();
    MinimapPainter painter;
    filled.x = 0;
    filled.y = 0;
    filled.width = 600;
    filled.height = 400;
    // Node and visible area are both 600 by 400, so the bounds are 800 by 600 and the scale is
    // 0.2. The node is drawn from 30, 20 to 150, 100, which puts the pixel read below, 90, 60, at
    // its centre.
    painter.nodes = {filled};
    painter.viewportSize = {600, 400};
    painter.accent = QColor(0x8B, 0x5C, 0xF6);
    QImage image2(180, 120, QImage::Format_ARGB32_Premultiplied);
    image2.fill(Qt::black);
    QPainter p(&image2);
    painter.paint(p);
    // The painter has to finish before the image is read.
    p.end();
    // The visible area covers the node too (accent at 15 %): the red of index 5 still leads.
    const QColor mid = image2.pixelColor(90, 60);
    EXPECT_GT(mid.red(), 120);
    EXPECT_LT(mid.green(), 80);
}

TEST(MinimapRules, QuickTinyBoxesMatchThePaintersOwn)
{
    testing::ensureGuiApp();
    // Many small nodes in several colours, overlapping, a few large ones with round corners.
    MinimapPainter painter;
    for (int i = 0; i < 400; ++i) {
        // A grid of 20 by 20: the remainder gives the column, the whole-number division the row.
        // The bounds come to about 3570 by 2749, so the scale is near 0.044 and a small box is
        // only about 6 by 2.6 px.
        BrainstormNode n = box(QString::number(i), (i % 20) * 170.0, (i / 20) * 97.0, 140, 60);
        n.colorIndex = i % 7 == 0 ? -1 : i % 12;
        // Eight nodes are this large, about 52 by 39 px on the map. They lie over many small ones,
        // so the order of drawing and the blending are compared too.
        if (i % 50 == 0) {
            n.width = 1200;
            n.height = 900;
            n.colorIndex = 0xFFFFFFFFLL;
        }
        painter.nodes.append(n);
    }
    painter.viewport = {{-100, -80}, 0.7};
    painter.viewportSize = {1200, 800};
    painter.accent = QColor(0x8B, 0x5C, 0xF6);
    // At a ratio of 2 the boxes' edges fall on other device pixels, which gives the quick way
    // different partly covered pixels to get right.
    for (int dpr : {1, 2}) {
        SCOPED_TRACE(dpr);
        auto draw = [&](bool clipped) {
            QImage image(180 * dpr, 120 * dpr, QImage::Format_ARGB32_Premultiplied);
            // Must be set before the painter is opened, which takes its scale from it. The
            // painting then stays in the 180 by 120 units of the box while the image has dpr times
            // as many pixels each way.
            image.setDevicePixelRatio(dpr);
            image.fill(QColor(0x24, 0x24, 0x24));
            QPainter p(&image);
            if (clipped) // a clip sends every box through the painter
                p.setClipRect(QRectF(0, 0, 180, 120));
            painter.paint(p);
            return image;
        };
        const QImage quick = draw(false);
        const QImage reference = draw(true);
        int worst = 0;
        for (int y = 0; y < quick.height(); ++y)
            for (int x = 0; x < quick.width(); ++x) {
                const QRgb a = quick.pixel(x, y);
                const QRgb b = reference.pixel(x, y);
                // Keeps the largest difference of any colour channel over all pixels, so a single
                // wrong pixel is enough to fail and can't vanish in an average.
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                    std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        // The two ways need not agree bit for bit: up to 3 of 255 steps per channel are accepted.
        EXPECT_LE(worst, 3);
    }
}

} // namespace
} // namespace tav::brainstorm
