#include "brainstorm/logic/editing/canvas_clipboard.h"
#include "brainstorm/logic/layout/connection_optimizer.h"

#include "canvas_fixture.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>

namespace tav::brainstorm {
namespace {

using testing::box;

TEST(ConnectionOptimizerTest, PicksTheSidesThatFaceEachOther)
{
    struct Case
    {
        QPointF to;
        QSizeF half;
        ConnectionSide side;
    };
    const Case cases[] = {
        {{10, 1}, {1, 1}, ConnectionSide::right},
        {{-10, 1}, {1, 1}, ConnectionSide::left},
        {{1, 10}, {1, 1}, ConnectionSide::bottom},
        {{1, -10}, {1, 1}, ConnectionSide::top},
        {{5, 5}, {1, 1}, ConnectionSide::right}, // a tie goes to the horizontal sides
        {{-5, -5}, {1, 1}, ConnectionSide::left},
        {{0, 0}, {1, 1}, ConnectionSide::right}, // coinciding centres
        {{10, 8}, {10, 5}, ConnectionSide::bottom}, // relative to the half sizes
        // Zero half sizes (pen strokes) give a side, never a division by zero.
        {{0, 5}, {0, 0}, ConnectionSide::bottom},
        {{0, 5}, {0, 3}, ConnectionSide::bottom},
        {{0, -5}, {0, 3}, ConnectionSide::top},
        {{3, 5}, {0, 3}, ConnectionSide::right},
        {{0, 0}, {0, 0}, ConnectionSide::right},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pickConnectionSide({0, 0}, c.half, c.to), c.side)
            << c.to.x() << "," << c.to.y() << " half " << c.half.width() << "x" << c.half.height();
}

TEST(ConnectionOptimizerTest, ReroutesColoursDuplicatesAndSelection)
{
    const QList<BrainstormNode> nodes {
        box("a", 0, 0, 140, 60,
            {"b:top:bottom", "b:left:left:3", "b:top:top:x", "b:bottom:bottom:9", "gone:top:top",
                "b:top"}),
        box("b", 300, 20),
        box("c", 0, 300, 140, 60, {"a:left:left"}),
    };
    const QList<BrainstormNode> changed = rerouteConnections(nodes);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0].id, "a");
    // Same target and sides become one entry; the first one's colour remains; a colour part
    // that is no number is dropped; malformed and dangling entries stay as they are.
    EXPECT_EQ(changed[0].connections, (QStringList {"b:right:left", "gone:top:top", "b:top"}));
    EXPECT_EQ(changed[1].connections, QStringList {"a:top:bottom"});

    // The colour of the first entry of a key survives.
    const QList<BrainstormNode> coloured {
        box("a", 0, 0, 140, 60, {"b:top:top:3", "b:left:left"}), box("b", 300, 20)};
    EXPECT_EQ(rerouteConnections(coloured)[0].connections, QStringList {"b:right:left:3"});

    // With a selection only connections touching a selected node change.
    const QList<BrainstormNode> onlyC = rerouteConnections(nodes, {"c"});
    ASSERT_EQ(onlyC.size(), 1);
    EXPECT_EQ(onlyC[0].id, "c");
    const QList<BrainstormNode> viaTarget = rerouteConnections(nodes, {"b"});
    ASSERT_EQ(viaTarget.size(), 1);
    EXPECT_EQ(viaTarget[0].id, "a");

    // Running it again on its own result changes nothing.
    QList<BrainstormNode> after = nodes;
    for (const BrainstormNode &n : changed)
        for (BrainstormNode &m : after)
            if (m.id == n.id)
                m = n;
    EXPECT_TRUE(rerouteConnections(after).isEmpty());
}

TEST(CanvasClipboardTest, ImageFileNames)
{
    struct Case
    {
        const char *name;
        bool image;
    };
    const Case cases[] = {
        {"photo.png", true},
        {"PHOTO.JPG", true},
        {"a/b/c.jpeg", true},
        {"scan.HEIC", true},
        {"x.heif", true},
        {"anim.gif", true},
        {"x.webp", true},
        {"x.bmp", true},
        {"photo.png.zip", false},
        {"png", false},
        {"photo_png", false},
        {"photo.jpgx", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isImageFileName(c.name), c.image) << c.name;

    BrainstormNode n = box("n", 0, 0);
    EXPECT_FALSE(isImageNode(n));
    n.imagePath = "";
    EXPECT_FALSE(isImageNode(n));
    n.imagePath = "bild:abc.png";
    EXPECT_TRUE(isImageNode(n));
}

TEST(CanvasClipboardTest, WrappersRoundTripFilesAndImages)
{
    testing::ensureGuiApp();
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(readClipboardFiles(), QStringList {});
    EXPECT_EQ(readClipboardImage(), std::nullopt);

    QTemporaryDir dir;
    const QString path = dir.filePath("a.png");
    EXPECT_TRUE(writeClipboardFiles({path}));
    EXPECT_EQ(readClipboardFiles(), QStringList {path});

    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    writeClipboardImage(png);
    const std::optional<QByteArray> read = readClipboardImage();
    ASSERT_TRUE(read);
    EXPECT_EQ(QImage::fromData(*read).size(), QSize(3, 2));
}

} // namespace
} // namespace tav::brainstorm
