/*
 * Checks the rules for picture nodes as plain functions, with no widget or file access: the size
 * and place of a new node, which paths count as pictures, what copying and missing texts say, and
 * which part of a picture fills its box. Paths and sources are judged by their text alone.
 */
#include "brainstorm/logic/geometry/image_node_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tav::brainstorm {
namespace {

TEST(ImageNodeRules, SizeOfANewImageNode)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        std::optional<QSizeF> pixels;
        QSizeF size;
    };
    // A new node is 320 wide with the height following the picture's ratio, so small pictures are
    // enlarged too. Input without a finite ratio above zero falls back to 240 × 180.
    const Case cases[] = {
        {QSizeF(1600, 800), {320, 160}},
        {QSizeF(400, 800), {180, 360}}, // 640 high would be too high: 360, and 180 wide
        {QSizeF(320, 360), {320, 360}}, // exactly the highest
        {QSizeF(100, 100), {320, 320}},
        {std::nullopt, {240, 180}}, // undecodable
        {QSizeF(100, 0), {240, 180}}, // infinite ratio
        {QSizeF(0, 100), {240, 180}}, // zero ratio
        {QSizeF(nan, 10), {240, 180}},
        {QSizeF(inf, inf), {240, 180}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(imageNodeSize(c.pixels), c.size) << (c.pixels ? c.pixels->width() : -1);
}

// The screen point is first turned into canvas coordinates: ((500 - 100) / 2, (300 - 100) / 2) =
// (200, 100). Half the node's size is then taken off.
TEST(ImageNodeRules, PlacementAndPickedSize)
{
    // Centred on the point, whatever the zoom.
    EXPECT_EQ(imageNodeTopLeft({500, 300}, Viewport {{100, 100}, 2.0}, {320, 160}),
        QPointF(200 - 160, 100 - 80));
    // Width and height are raised to 180 and 120 separately, so the ratio may change: 100 × 500
    // becomes 180 × 500.
    EXPECT_EQ(pickedImageNodeSize(140, 60), QSizeF(180, 120));
    EXPECT_EQ(pickedImageNodeSize(300, 200), QSizeF(300, 200));
    EXPECT_EQ(pickedImageNodeSize(100, 500), QSizeF(180, 500));
}

TEST(ImageNodeRules, WhichFilesArePicturesAndTheirExtensions)
{
    // Only the ending of the last path part counts, in any letter case, so a folder called x.png
    // does not make its content a picture. The order given is kept.
    EXPECT_EQ(imageFilesAmong({"/d/a.PNG", "/d/notes.txt", "/d/b.jpg", "/d/x.png/readme",
                  "/d/c.JPEG", "/d/d.heif", "/d/e.tiff", "/d/.gif"}),
        (QStringList {"/d/a.PNG", "/d/b.jpg", "/d/c.JPEG", "/d/d.heif", "/d/.gif"}));
    EXPECT_EQ(fileNameOf("/a.b/c.Png"), "c.Png");
    EXPECT_EQ(imageExtensionOf("c.Png"), "Png");
    EXPECT_EQ(imageExtensionOf("archive.tar.gz"), "gz");
    // A name without a dot falls back to "png".
    EXPECT_EQ(imageExtensionOf("noextension"), "png");
}

TEST(ImageNodeRules, CopyAndMissingTexts)
{
    EXPECT_EQ(imageCopyOf("bild:abc.png"), ImageCopy::picture);
    EXPECT_EQ(imageCopyOf("/home/a/Photo.PNG"), ImageCopy::picture);
    EXPECT_EQ(imageCopyOf("bild:abc.jpg"), ImageCopy::file);
    // The ending needs its dot: a file merely called "png" is copied as a file.
    EXPECT_EQ(imageCopyOf("/home/a/png"), ImageCopy::file);
    EXPECT_EQ(missingImageText("bild:abc.png"), "Image not here yet");
    // The prefix alone picks the text, even when the rest is no usable name.
    EXPECT_EQ(missingImageText("bild:../../x"), "Image not here yet");
    EXPECT_EQ(missingImageText("/home/a/b.png"), "Image is on another computer");
}

TEST(ImageNodeRules, CoverFitCutsTheLongerDirectionEvenly)
{
    // A wide picture in a square box: its middle square.
    EXPECT_EQ(coverSourceRect({200, 100}, {50, 50}), QRectF(50, 0, 100, 100));
    // A tall picture in a wide box: a band across its middle.
    EXPECT_EQ(coverSourceRect({100, 400}, {200, 100}), QRectF(0, 175, 100, 50));
    EXPECT_EQ(coverSourceRect({100, 50}, {320, 160}), QRectF(0, 0, 100, 50));
    // An empty picture or box gives an empty rectangle, as no ratio can be worked out from a zero
    // side.
    EXPECT_TRUE(coverSourceRect({0, 0}, {10, 10}).isEmpty());
    EXPECT_TRUE(coverSourceRect({10, 10}, {0, 10}).isEmpty());
}

} // namespace
} // namespace tav::brainstorm
