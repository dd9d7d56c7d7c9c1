/*
 * Checks the text form of connections and the geometry of their ends. A node lists its outgoing
 * connections as texts of target id, own side, target side and an optional colour; the tests parse
 * and write such texts, resolve them against a list of nodes, place anchors on node sides and edit
 * the list. Parsing is lenient about the colour but strict about ids and sides, and editing finds
 * an entry by its first three parts alone.
 */
#include "brainstorm/logic/geometry/connection_rules.h"

#include "canvas_fixture.h"

#include <cmath>
#include <numbers>

namespace tav::brainstorm {
namespace {

using testing::box;

TEST(ConnectionRulesTest, KeysAndColoursOfConnectionTexts)
{
    struct Case
    {
        const char *text;
        const char *key;
        qint64 color;
    };
    // The key is the first three parts, or the whole text if there are fewer. The fourth part is
    // the colour when it is a number, and -1 stands for none; further parts are ignored. The
    // colour is 64 bits wide because 4287323382 does not fit a signed 32-bit integer.
    const Case cases[] = {
        {"abc:right:left", "abc:right:left", -1},
        {"abc:right:left:3", "abc:right:left", 3},
        {"abc:right:left:x", "abc:right:left", -1},
        {"abc:right:left:3:extra", "abc:right:left", 3},
        {"abc:right:left:4287323382", "abc:right:left", 4287323382},
        {"abc:right", "abc:right", -1},
        {"abc", "abc", -1},
        {"", "", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(connectionKey(c.text), c.key) << c.text;
        EXPECT_EQ(connectionColorIndex(c.text), c.color) << c.text;
    }
    // The source id "a" is left out, since the key is looked up in the source node's own list.
    EXPECT_EQ(
        connectionKeyOf({"a", ConnectionSide::bottom, "b", ConnectionSide::top}), "b:bottom:top");
    EXPECT_EQ(
        connectionText("b", ConnectionSide::left, ConnectionSide::right, 7), "b:left:right:7");
    EXPECT_EQ(connectionText("b", ConnectionSide::left, ConnectionSide::right), "b:left:right");
}

TEST(ConnectionRulesTest, SideNamesAreExactLowerCase)
{
    EXPECT_EQ(sideFromName(u"top"), ConnectionSide::top);
    EXPECT_EQ(sideFromName(u"left"), ConnectionSide::left);
    EXPECT_EQ(sideFromName(u"Right"), std::nullopt);
    EXPECT_EQ(sideFromName(u" right"), std::nullopt);
    EXPECT_EQ(sideFromName(u""), std::nullopt);
}

TEST(ConnectionRulesTest, ResolvingSkipsMalformedEntries)
{
    // Only the first and last entries survive. The others lack a side, spell a side with a
    // capital, or name a node that is not in the list. The last keeps its place with colour -1,
    // because a bad colour does not make a connection malformed.
    const QList<BrainstormNode> nodes {
        box("a", 0, 0, 140, 60,
            {"b:right:left:5", "b:right", "b:Right:left", "gone:right:left", "b:top:bottom:x"}),
        box("b", 300, 0)};
    const QList<ResolvedConnection> resolved = resolveConnections(nodes);
    ASSERT_EQ(resolved.size(), 2);
    EXPECT_EQ(resolved[0].source, 0);
    EXPECT_EQ(resolved[0].target, 1);
    EXPECT_EQ(resolved[0].colorValue, 5);
    EXPECT_EQ(
        resolved[0].ref, (ConnectionRef {"a", ConnectionSide::right, "b", ConnectionSide::left}));
    EXPECT_EQ(resolved[1].fromSide, ConnectionSide::top);
    EXPECT_EQ(resolved[1].colorValue, -1);
}

TEST(ConnectionRulesTest, ARepeatedIdResolvesToItsFirstNode)
{
    const QList<BrainstormNode> nodes {
        box("a", 0, 0, 140, 60, {"b:right:left"}), box("b", 300, 0), box("b", 600, 0)};
    const QList<ResolvedConnection> resolved = resolveConnections(nodes);
    ASSERT_EQ(resolved.size(), 1);
    // Both index 1 and index 2 carry the id "b"; the lower index wins.
    EXPECT_EQ(resolved[0].target, 1);
}

TEST(ConnectionRulesTest, SideAnchorsTurnWithTheNode)
{
    BrainstormNode n = box("n", 0, 0, 140, 60);
    struct Case
    {
        ConnectionSide side;
        QPointF plain;
    };
    // An anchor lies 10 outside the middle of its side: for a 140 × 60 box at the origin, the
    // right one is at x = 140 + 10 and y = 60 / 2.
    const Case cases[] = {{ConnectionSide::top, {70, -10}}, {ConnectionSide::right, {150, 30}},
        {ConnectionSide::bottom, {70, 70}}, {ConnectionSide::left, {-10, 30}}};
    for (const Case &c : cases) {
        const QPointF a = sideAnchor(n, c.side);
        EXPECT_DOUBLE_EQ(a.x(), c.plain.x()) << sideName(c.side).toStdString();
        EXPECT_DOUBLE_EQ(a.y(), c.plain.y()) << sideName(c.side).toStdString();
    }
    // A quarter turn about the centre (70, 30) takes the top anchor's offset (0, -40) to (40, 0),
    // giving (110, 30), and the right anchor's (80, 0) to (0, 80), giving (70, 110). The results
    // are compared with a tolerance because the cosine of this angle is not exactly zero in
    // floating point.
    n.rotation = std::numbers::pi / 2;
    const QPointF top = sideAnchor(n, ConnectionSide::top);
    EXPECT_NEAR(top.x(), 110, 1e-9);
    EXPECT_NEAR(top.y(), 30, 1e-9);
    const QPointF right = sideAnchor(n, ConnectionSide::right);
    EXPECT_NEAR(right.x(), 70, 1e-9);
    EXPECT_NEAR(right.y(), 110, 1e-9);

    // A stored size that is not a number never spreads into the anchor.
    n.rotation = 0;
    n.width = std::nan("");
    const QPointF broken = sideAnchor(n, ConnectionSide::right);
    EXPECT_TRUE(std::isfinite(broken.x()) && std::isfinite(broken.y()));
}

// The function takes a point and a side but no node, so rotation cannot change the direction. With
// y growing downwards, top subtracts from y.
TEST(ConnectionRulesTest, OutwardFollowsTheSideNameOnly)
{
    const QPointF p(10, 20);
    EXPECT_EQ(sideOutward(p, ConnectionSide::top, 5), QPointF(10, 15));
    EXPECT_EQ(sideOutward(p, ConnectionSide::right, 5), QPointF(15, 20));
    EXPECT_EQ(sideOutward(p, ConnectionSide::bottom, 5), QPointF(10, 25));
    EXPECT_EQ(sideOutward(p, ConnectionSide::left, 5), QPointF(5, 20));
}

TEST(ConnectionRulesTest, EditingTheConnectionListKeepsTheOthersInOrder)
{
    const QStringList list {"x:top:bottom", "b:right:left:5", "y:left:left:2"};
    // The entry is found although the key given has no colour. A colour of -1 drops the fourth
    // part instead of writing it out.
    EXPECT_EQ(recolorConnection(list, "b:right:left", -1),
        (QStringList {"x:top:bottom", "b:right:left", "y:left:left:2"}));
    EXPECT_EQ(recolorConnection(list, "b:right:left", 7),
        (QStringList {"x:top:bottom", "b:right:left:7", "y:left:left:2"}));
    EXPECT_EQ(recolorConnection(list, "x:top:bottom", 7),
        (QStringList {"x:top:bottom:7", "b:right:left:5", "y:left:left:2"}));
    EXPECT_EQ(
        removeConnection(list, "b:right:left"), (QStringList {"x:top:bottom", "y:left:left:2"}));

    BrainstormNode a = box("a", 0, 0, 140, 60, list);
    // Refused with no list at all: a connection from a node to itself, and one whose key is
    // already there, even if the existing entry has a colour. Another pair of sides to the same
    // target is a new connection and goes to the end.
    EXPECT_EQ(addConnection(a, "a", ConnectionSide::top, ConnectionSide::left), std::nullopt);
    EXPECT_EQ(addConnection(a, "b", ConnectionSide::right, ConnectionSide::left), std::nullopt);
    EXPECT_EQ(addConnection(a, "b", ConnectionSide::left, ConnectionSide::left),
        (QStringList {"x:top:bottom", "b:right:left:5", "y:left:left:2", "b:left:left"}));
}

} // namespace
} // namespace tav::brainstorm
