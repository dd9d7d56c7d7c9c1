#include "brainstorm/logic/geometry/node_size.h"

#include "canvas_fixture.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <cmath>

namespace tav::brainstorm {
namespace {

using testing::box;

class NodeSizeTest : public ::testing::Test
{
protected:
    void SetUp() override { testing::ensureGuiApp(); }
};

TEST_F(NodeSizeTest, MeasuresInTheBundledTextFace)
{
    EXPECT_EQ(QFontInfo(nodeTextFont(12)).family(), "IBM Plex Mono");
    // A monospaced face: every character advances 0.6 em.
    EXPECT_NEAR(QFontMetricsF(nodeTextFont(20)).horizontalAdvance("MMMMMMMMMM"), 120.0, 0.5);
}

TEST_F(NodeSizeTest, AutoWidthFollowsTheLongestLineWithinItsBounds)
{
    struct Case
    {
        const char *label;
        qint64 colorIndex;
        double expectedWidth;
    };
    // 7.2 units per character at size 12, plus 32 padding and twice the border.
    const Case cases[] = {
        {"", 0, 80}, // a single space
        {"Hi", 0, 80}, // below the least width
        {"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 0, 252}, // 216 + 32 + 4
        {"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", -1, 248}, // no outline: no border
        {"MMMMMMMMMMMMMMMMMMMM\nMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 0, 252}, // longest line
        {"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 0, 320}, // capped
    };
    for (const Case &c : cases) {
        BrainstormNode n = box("n", 0, 0);
        n.label = c.label;
        n.colorIndex = c.colorIndex;
        const std::optional<QSizeF> size = nodeAutoSize(n);
        ASSERT_TRUE(size) << c.label;
        EXPECT_EQ(size->width(), c.expectedWidth) << c.label;
        EXPECT_EQ(size->width(), std::ceil(size->width())) << c.label;
    }
}

TEST_F(NodeSizeTest, HeightGrowsWithWrappedLinesAndDescriptionUpToItsCap)
{
    BrainstormNode n = box("n", 0, 0);
    n.label = "One";
    const double oneLine = nodeAutoSize(n)->height();
    EXPECT_GE(oneLine, 40);
    EXPECT_LT(oneLine, 60);

    // The same label on a narrow node wraps and so needs more height.
    n.label = "Several words here";
    const QSizeF wide = *nodeAutoSize(n);
    EXPECT_LT(wide.width(), 320);
    EXPECT_GT(nodeHeightForWidth(n, n.label, 100, 2), wide.height());

    // A description, even an empty one, adds a line of the small face and 2 units.
    BrainstormNode described = box("d", 0, 0);
    described.label = "One";
    described.description = QString();
    EXPECT_GT(nodeAutoSize(described)->height(), oneLine + 2);

    // A label wider than 320 − 32 − 2b wraps: the width stays 320, the height grows to 600.
    n.label = QString(5000, QLatin1Char('W'));
    const QSizeF huge = *nodeAutoSize(n);
    EXPECT_EQ(huge.width(), 320);
    EXPECT_EQ(huge.height(), 600);

    // The least height holds for a tiny font; the inner width never falls below 20.
    n.label = "x";
    n.fontSize = 1;
    EXPECT_EQ(nodeAutoSize(n)->height(), 40);
    EXPECT_GT(nodeHeightForWidth(box("t", 0, 0), "MMMM MMMM", 10, 2),
        nodeHeightForWidth(box("t", 0, 0), "MMMM MMMM", 200, 2));
}

TEST_F(NodeSizeTest, ImageNodesHaveNoAutoSize)
{
    BrainstormNode n = box("n", 0, 0);
    n.imagePath = "bild:abc.png";
    EXPECT_EQ(nodeAutoSize(n), std::nullopt);
}

} // namespace
} // namespace tav::brainstorm
