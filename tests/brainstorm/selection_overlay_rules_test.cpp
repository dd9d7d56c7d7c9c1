// The rules of the multi-selection frame, the zoom badge and the node style toolbar.
#include "brainstorm/logic/geometry/node_geometry.h"
#include "brainstorm/logic/panels/style_toolbar_rules.h"
#include "brainstorm/logic/pointer/multi_selection_rules.h"
#include "brainstorm/panels/selection_frame.h"
#include "canvas_fixture.h"

#include <gtest/gtest.h>

namespace tav::brainstorm {
namespace {

using testing::box;

// The stroke's kind is stored in the size field, not in the shape: shape is "pen" for every
// stroke, and showsSelectionFrame() tells a curve from a rectangle by size. All strokes here share
// the same three points, so only kind and box differ between cases.
BrainstormNode pen(const QString &id, const char *kind, double x, double y, double w, double h)
{
    BrainstormNode n = box(id, x, y, w, h);
    n.shape = QStringLiteral("pen");
    n.size = QString::fromLatin1(kind);
    n.penPoints = QStringLiteral("0,0 0.5,1 1,0");
    return n;
}

// Reduces a node to its box so that moves and scales compare position and size alone.
QRectF boxOf(const BrainstormNode &n)
{
    return {n.x, n.y, n.width, n.height};
}

// --- Frame -------------------------------------------------------------------------------------

TEST(SelectionFrameRules, ShowsForSeveralNodesOrStrokesThatAreNotALoneCurve)
{
    // A lone stroke is judged by its kind, while a second node of whatever sort brings the frame.
    // The unknown kind pins the fallback: it counts as a curve and gets no frame.
    const struct
    {
        const char *name;
        QList<BrainstormNode> nodes;
        bool shows;
    } cases[] = {
        {"nothing", {}, false},
        {"one text node (its own handles)", {box("a", 0, 0)}, false},
        {"two text nodes", {box("a", 0, 0), box("b", 200, 0)}, true},
        {"one rectangle stroke", {pen("p", "rechteck", 0, 0, 50, 40)}, true},
        {"one free curve (its handles)", {pen("p", "kurve", 0, 0, 50, 40)}, false},
        {"a free curve and a node", {pen("p", "kurve", 0, 0, 50, 40), box("a", 0, 0)}, true},
        {"a stroke of unknown kind is a curve", {pen("p", "zickzack", 0, 0, 50, 40)}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(showsSelectionFrame(c.nodes), c.shows) << c.name;
}

TEST(SelectionFrameRules, BoundsGeometryAndLabel)
{
    // No nodes give an empty optional rather than an empty rectangle, so a caller has to check
    // before dereferencing.
    EXPECT_FALSE(selectionBounds({}));
    // The joint box takes the outermost edges: left min(10, −30) = −30, top min(20, 60) = 20,
    // right max(110, 10) = 110, bottom max(70, 100) = 100.
    const auto b = selectionBounds({box("a", 10, 20, 100, 50), box("b", -30, 60, 40, 40)});
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, QRectF(QPointF(-30, 20), QPointF(110, 100)));

    // At zoom 0.5 with the pan (100, 50): the joint box shows at (85, 60), 70 × 40.
    const FrameGeometry g = frameGeometry(*b, Viewport {{100, 50}, 0.5});
    // The frame stands 8 screen pixels outside the joint box on each side: 85 − 8 = 77, 60 − 8 =
    // 52, 70 + 16 = 86, 40 + 16 = 56. The 8 is not halved by the zoom.
    EXPECT_EQ(g.frame, QRectF(77, 52, 86, 56));
    // The label starts at the frame's left edge, 24 pixels above its top: 52 − 24 = 28.
    EXPECT_EQ(g.labelTopLeft, QPointF(77, 28));
    // Handles are 12 × 12 squares centred on the frame's corners, here 77 − 6 = 71 and 52 − 6 =
    // 46. The array is indexed by the FrameCorner value, so the enum's values and the order of the
    // handles must stay in step.
    EXPECT_EQ(g.handles[int(FrameCorner::topLeft)], QRectF(71, 46, 12, 12));
    EXPECT_EQ(g.handles[int(FrameCorner::topRight)], QRectF(157, 46, 12, 12));
    EXPECT_EQ(g.handles[int(FrameCorner::bottomRight)], QRectF(157, 102, 12, 12));
    EXPECT_EQ(g.handles[int(FrameCorner::bottomLeft)], QRectF(71, 102, 12, 12));
    // Opposite corners share a diagonal: top left and bottom right lie on the one falling to the
    // right, the other two on the one rising.
    EXPECT_TRUE(handleIsBackslashDiagonal(FrameCorner::topLeft));
    EXPECT_TRUE(handleIsBackslashDiagonal(FrameCorner::bottomRight));
    EXPECT_FALSE(handleIsBackslashDiagonal(FrameCorner::topRight));
    EXPECT_FALSE(handleIsBackslashDiagonal(FrameCorner::bottomLeft));

    EXPECT_EQ(frameLabelText(3), QStringLiteral("3 selected"));
    EXPECT_EQ(frameLabelText(1), QStringLiteral("1 selected"));
    // The text colour follows the background: dark text on the light grey, white on the violet.
    EXPECT_EQ(frameLabelTextColor(QColor(0xFFD4D4D4)), QColor(0xFF111111));
    EXPECT_EQ(frameLabelTextColor(QColor(0xFF8B5CF6)), QColor(Qt::white));
}

TEST(SelectionFrameRules, MoveAppliesTheTotalDeltaOverTheZoomToTheStartCopies)
{
    const QList<BrainstormNode> start {box("a", 0, 0, 100, 50), pen("p", "linie", 10, 10, 5, 5)};
    // The delta is in screen pixels and is divided by the zoom to get canvas units: (100, 40) /
    // 0.5 = (200, 80), added to each start position.
    const auto moved = movedNodes(start, QPointF(100, 40), 0.5);
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(boxOf(moved[0]), QRectF(200, 80, 100, 50));
    EXPECT_EQ(boxOf(moved[1]), QRectF(210, 90, 5, 5));
    // Every update starts from the copies: going back to no delta is the start again.
    EXPECT_EQ(movedNodes(start, QPointF(0, 0), 0.5), start);
}

TEST(SelectionFrameRules, ScaleAboutTheJointCentreWithClamps)
{
    // The joint box is 300 × 50 with its centre at (150, 25). Each top-left corner moves along its
    // line from that centre: doubled, a goes to 150 − 150 × 2 = −150 and 25 − 25 × 2 = −25.
    const QList<BrainstormNode> two {box("a", 0, 0, 100, 50), box("b", 200, 0, 100, 50)};
    // Positions use the factor clamped to 0.2 to 5, and the size limits apply afterwards without
    // shifting the corner. At 0.2, a lands at 150 − 150 × 0.2 = 120, while its width 100 × 0.2 =
    // 20 is raised to 40. The stroke's height 4 × 0.2 = 0.8 is raised only to 1.
    const struct
    {
        const char *name;
        QList<BrainstormNode> start;
        double factor;
        QList<QRectF> boxes;
    } cases[] = {
        {"doubled", two, 2, {QRectF(-150, -25, 200, 100), QRectF(250, -25, 200, 100)}},
        {"0.1 is taken as 0.2, sizes stop at 40 × 30", two, 0.1,
            {QRectF(120, 20, 40, 30), QRectF(160, 20, 40, 30)}},
        {"a pen stroke may shrink to 1", {pen("p", "linie", 0, 0, 10, 4)}, 0.2,
            {QRectF(4, 1.6, 2, 1)}},
        {"sizes stop at 800 × 600", {box("a", 0, 0, 500, 400)}, 5, {QRectF(-1000, -800, 800, 600)}},
        {"beyond 5 is 5", {box("a", 0, 0, 100, 100)}, 9, {QRectF(-200, -200, 500, 500)}},
        {"a factor that is not a number changes nothing", {box("a", 0, 0, 100, 100)}, std::nan(""),
            {QRectF(0, 0, 100, 100)}},
    };
    for (const auto &c : cases) {
        const auto scaled = scaledNodes(c.start, c.factor);
        // Stops the test before the loop could index past the end of the expected boxes.
        ASSERT_EQ(scaled.size(), c.boxes.size()) << c.name;
        for (qsizetype i = 0; i < scaled.size(); ++i) {
            const QRectF got = boxOf(scaled[i]);
            // A tolerance is needed because factors such as 0.2 have no exact binary value.
            EXPECT_NEAR(got.x(), c.boxes[i].x(), 1e-9) << c.name;
            EXPECT_NEAR(got.y(), c.boxes[i].y(), 1e-9) << c.name;
            EXPECT_NEAR(got.width(), c.boxes[i].width(), 1e-9) << c.name;
            EXPECT_NEAR(got.height(), c.boxes[i].height(), 1e-9) << c.name;
        }
    }
    EXPECT_TRUE(scaledNodes({}, 2).isEmpty());
}

TEST(SelectionFrameRules, HandleDragFactorIsTheDistanceRatioFromTheCentre)
{
    const QPointF centre(100, 100);
    // The start distance is the divisor in frameScaleFactor(), so the floor of 1 keeps a press on
    // the centre from dividing by zero.
    EXPECT_EQ(frameStartDistance(QPointF(100, 100), centre), 1.0); // never below 1
    // The offset (30, 40) has length 50. The pointer at (160, 180) is then (60, 80) away, length
    // 100, which gives 100 / 50 = 2.
    const double start = frameStartDistance(QPointF(130, 140), centre); // 50
    EXPECT_DOUBLE_EQ(start, 50);
    EXPECT_DOUBLE_EQ(frameScaleFactor(QPointF(160, 180), centre, start), 2.0);
    // Any corner: towards the centre shrinks, away enlarges.
    EXPECT_DOUBLE_EQ(frameScaleFactor(QPointF(85, 120), centre, start), 0.5);
    // Only the distance counts, not the direction: 100 to the left of the centre also gives 100 /
    // 50 = 2.
    EXPECT_DOUBLE_EQ(frameScaleFactor(QPointF(0, 100), centre, start), 2.0);
}

TEST(ZoomBadgeRules, PercentRoundedHalfAwayFromZero)
{
    // The ties are 0.125 (12.5 to 13) and 0.005 (0.5 to 1); rounding half to even would give 12
    // and 0 instead.
    const struct
    {
        double zoom;
        const char *text;
    } cases[] = {{1, "100%"}, {0.347, "35%"}, {0.125, "13%"}, {0.04, "4%"}, {4, "400%"},
        {1.994, "199%"}, {0.005, "1%"}};
    for (const auto &c : cases)
        EXPECT_EQ(zoomBadgeText(c.zoom), QString::fromLatin1(c.text)) << c.zoom;
}

// --- Style toolbar -----------------------------------------------------------------------------

TEST(StyleToolbarRules, PlacementAboveWithRoomElseBelow)
{
    const QList<BrainstormNode> nodes {
        box("a", 100, 400, 100, 50), box("b", 300, 500, 100, 50), box("c", 0, 0)};
    // The gap of 24 is in canvas units and scales with the zoom; the further 8 are screen pixels
    // and do not. For c, 140 × 60 at the origin, the bar goes below at 60 + 24 + 8 = 92, with its
    // centre at x = 70.
    const struct
    {
        const char *name;
        QStringList selected;
        bool live;
        Viewport viewport;
        std::optional<StyleToolbarPlacement> placement;
    } cases[] = {
        // Joint box (100, 400)–(400, 550): top = 376 − 8 = 368 ≥ 330 → above, centre x 250.
        {"room above", {"a", "b"}, false, {}, StyleToolbarPlacement {{250, 368}, false}},
        // At zoom 0.5 and pan (0, 150): top = 376 × 0.5 + 150 − 8 = 330 → just above.
        {"exactly 330", {"a", "b"}, false, {{0, 150}, 0.5},
            StyleToolbarPlacement {{125, 330}, false}},
        // Pan (0, 149): 329 → below at (550 + 24) × 0.5 + 149 + 8 = 444.
        {"one pixel short", {"a", "b"}, false, {{0, 149}, 0.5},
            StyleToolbarPlacement {{125, 444}, true}},
        {"near the top", {"c"}, false, {}, StyleToolbarPlacement {{70, 92}, true}},
        {"while a node is dragged", {"a"}, true, {}, std::nullopt},
        {"no selected node is shown", {"gone"}, false, {}, std::nullopt},
        {"nothing selected", {}, false, {}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(placeStyleToolbar(nodes, c.selected, c.live, c.viewport), c.placement) << c.name;
}

// For one selected node the bar keeps clear of its rotate handles' reach (14 about centres 21
// units beyond the corners), above and below, at any zoom.
TEST(StyleToolbarRules, ASoleNodesBarKeepsClearOfItsRotateHandles)
{
    const QRectF node(100, 500, 120, 80);
    // The centres are relative to the node item, whose origin lies kNodeMargin above and left of
    // the node's box; the next lines therefore subtract the margin to get canvas coordinates.
    const auto centres = rotateHandleCentres(node.width(), node.height());
    const double handleTop = node.top() - kNodeMargin + centres[0].y() - 14;
    const double handleBottom = node.top() - kNodeMargin + centres[2].y() + 14;
    // The last two viewports show the node's top at 500 × 2 − 900 = 100 and 500 × 0.5 − 200 = 50,
    // too high for a bar above it, so the branch for a bar below is tested too.
    for (const Viewport vp : {Viewport {}, Viewport {{0, 0}, 2.0}, Viewport {{0, -900}, 2.0},
             Viewport {{0, -200}, 0.5}}) {
        const auto placement = placeStyleToolbar(node, false, vp, kStyleBarGapPastHandlesUnits);
        ASSERT_TRUE(placement);
        // The anchor is the bar's edge nearest the node: its top when below, its bottom when
        // above. It is in screen pixels, so the handle limits are converted with zoom and pan
        // first.
        if (placement->below)
            EXPECT_GT(placement->anchor.y(), handleBottom * vp.zoom + vp.pan.y()) << vp.zoom;
        else
            EXPECT_LT(placement->anchor.y(), handleTop * vp.zoom + vp.pan.y()) << vp.zoom;
    }
    // The plain gap does not.
    const auto plain = placeStyleToolbar(node, false, Viewport {}, kStyleBarGapUnits);
    ASSERT_TRUE(plain);
    // With no pan and zoom 1, canvas units equal pixels, so handleTop compares directly. A larger
    // y means the bar's bottom edge reaches down into the handles.
    EXPECT_GT(plain->anchor.y(), handleTop);
}

TEST(StyleToolbarRules, SwatchesShownAndTheirValues)
{
    BrainstormNode text = box("a", 0, 0);
    text.fillColorIndex = 4;
    // A colour field holds either a small palette index or a whole ARGB value. 0xFF123456 is
    // beyond a signed 32-bit integer, so the value must travel in a wider type.
    text.colorIndex = 0xFF123456;
    const BrainstormNode stroke = pen("p", "linie", 0, 0, 10, 10);
    // Strokes have no fill to choose; a single node that is not a stroke is enough to bring the
    // fill swatch back.
    EXPECT_FALSE(showsFillSwatch({stroke}));
    EXPECT_FALSE(showsFillSwatch({stroke, pen("q", "kurve", 0, 0, 10, 10)}));
    EXPECT_TRUE(showsFillSwatch({stroke, text}));
    EXPECT_TRUE(showsFillSwatch({text}));
    // The first node decides what the swatches show.
    EXPECT_EQ(swatchValue({text, stroke}, true), 4);
    EXPECT_EQ(swatchValue({text, stroke}, false), 0xFF123456);
    EXPECT_EQ(swatchValue({}, true), -1);
    EXPECT_EQ(clearEntryLabel(true), QStringLiteral("Basic"));
    EXPECT_EQ(clearEntryLabel(false), QStringLiteral("No border"));
}

TEST(StyleToolbarRules, SwatchPressesToggleOrSwitchThePanel)
{
    // Three states in one optional: empty is closed, true is the fill panel, false the border
    // panel. Testing the optional itself only tells whether a panel is open, not which.
    const std::optional<bool> none, fill = true, border = false;
    const struct
    {
        std::optional<bool> open;
        bool pressedFill;
        std::optional<bool> after;
    } cases[] = {
        {none, true, fill},
        {none, false, border},
        {fill, true, none},
        {border, false, none},
        {fill, false, border},
        {border, true, fill},
    };
    for (const auto &c : cases)
        EXPECT_EQ(panelAfterPress(c.open, c.pressedFill), c.after);
}

TEST(StyleToolbarRules, PicksAsATable)
{
    // Fill and outline start with different values, so a change written to the wrong field shows
    // up.
    BrainstormNode stored = box("a", 10, 20);
    stored.fillColorIndex = 2;
    stored.colorIndex = 5;
    stored.label = QStringLiteral("kept");
    const struct
    {
        const char *name;
        StyleChange change;
        qint64 fill;
        qint64 border;
    } cases[] = {
        {"Basic clears the fill", {true, -1}, -1, 5},
        {"No border clears the outline", {false, -1}, 2, -1},
        {"a palette fill", {true, 7}, 7, 5},
        {"a palette outline", {false, 11}, 2, 11},
        {"a custom ARGB fill", {true, 0xFF10B981}, 0xFF10B981, 5},
        {"a custom ARGB outline", {false, 0x8010B981}, 2, 0x8010B981},
    };
    for (const auto &c : cases) {
        // applyTo() returns a changed copy, which leaves stored as the baseline for the following
        // cases.
        const BrainstormNode n = c.change.applyTo(stored);
        EXPECT_EQ(n.fillColorIndex, c.fill) << c.name;
        EXPECT_EQ(n.colorIndex, c.border) << c.name;
        // Nothing else of the stored node changes.
        BrainstormNode rest = n;
        // With both colours put back, comparing the whole nodes reveals a change to any other
        // compared field.
        rest.fillColorIndex = stored.fillColorIndex;
        rest.colorIndex = stored.colorIndex;
        EXPECT_EQ(rest, stored) << c.name;
    }
}

TEST(StyleToolbarRules, PreviewOnNodesAndToCoWorkersOfOneNode)
{
    const std::optional<SwatchPreview> fill = SwatchPreview {true, 3};
    const std::optional<SwatchPreview> border = SwatchPreview {false, -1};
    EXPECT_EQ(nodePreviewOf(fill).fill, 3);
    EXPECT_FALSE(nodePreviewOf(fill).border);
    // A previewed −1 is a real value, "no border", and differs from an empty optional, which means
    // that this colour is not being previewed.
    EXPECT_EQ(nodePreviewOf(border).border, -1);
    EXPECT_FALSE(nodePreviewOf(border).fill);
    EXPECT_FALSE(nodePreviewOf(std::nullopt).fill || nodePreviewOf(std::nullopt).border);

    // Two nodes: no draft; one node: its draft carries the hovered value, or only its id to end
    // the co-workers' preview.
    EXPECT_FALSE(previewDraft({"a", "b"}, fill));
    const auto d = previewDraft({"a"}, fill);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->itemId, QStringLiteral("a"));
    EXPECT_EQ(d->fillColorIndex, 3);
    EXPECT_FALSE(d->colorIndex);
    const auto b = previewDraft({"a"}, border);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->colorIndex, -1);
    // No preview still yields a draft for a single node, since co-workers need a message without
    // colours to drop the earlier one.
    const auto end = previewDraft({"a"}, std::nullopt);
    ASSERT_TRUE(end);
    EXPECT_FALSE(end->colorIndex || end->fillColorIndex || end->x);

    // Pen strokes show the previewed ink through their outline colour.
    const QList<BrainstormNode> nodes {
        pen("p", "linie", 0, 0, 5, 5), pen("q", "linie", 0, 0, 5, 5)};
    // Only nodes whose ids are listed take the preview: q shows 9 while p keeps its own colour.
    const auto shown = withPreview(nodes, {"q"}, SwatchPreview {false, 9});
    EXPECT_EQ(shown[0].colorIndex, nodes[0].colorIndex);
    EXPECT_EQ(shown[1].colorIndex, 9);
}

} // namespace
} // namespace tav::brainstorm
