// The canvas's decoded pictures stay within their budget of bytes: past it, the picture asked
// for least recently is let go and decoded again when it is shown next.

#include "brainstorm/scene/node/node_images.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tav::brainstorm {
namespace {

TEST(NodeImagesTest, DecodedPicturesStayWithinTheirBudget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Ten distinct pictures of 64 x 64 pixels, 16 KiB each once decoded; room for three.
    constexpr int kPictures = 10;
    constexpr qint64 kOne = 64 * 64 * 4;
    for (int i = 0; i < kPictures; ++i) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 30, 200, 200));
        ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("%1.png").arg(i))));
    }
    QStringList resolved;
    NodeImages images;
    images.setPictureBudget(3 * kOne);
    images.setSources(
        [&](const QString &path) -> std::optional<QString> {
            resolved.append(path);
            return dir.filePath(path);
        },
        {});
    const auto ask = [&](int i) {
        const NodeImageLook look = images.look(QStringLiteral("%1.png").arg(i));
        EXPECT_EQ(look.state, NodeImageLook::State::picture) << i;
        EXPECT_EQ(look.picture.size(), QSize(64, 64)) << i;
        EXPECT_LE(images.pictureBytes(), 3 * kOne) << i;
    };
    for (int i = 0; i < kPictures; ++i)
        ask(i);
    EXPECT_EQ(images.pictureBytes(), 3 * kOne);
    EXPECT_EQ(resolved.size(), kPictures);

    // Kept: the three asked for last, and asking again moves one to the front.
    resolved.clear();
    ask(7);
    ask(9);
    EXPECT_TRUE(resolved.isEmpty()) << resolved.join(u',').toStdString();
    // The first picture comes back decoded anew and takes the place of the one asked for
    // least recently (8).
    ask(0);
    EXPECT_EQ(resolved, QStringList {QStringLiteral("0.png")});
    ask(7);
    ask(9);
    EXPECT_EQ(resolved, QStringList {QStringLiteral("0.png")});
    ask(8);
    EXPECT_EQ(resolved, (QStringList {QStringLiteral("0.png"), QStringLiteral("8.png")}));
    EXPECT_EQ(images.pictureBytes(), 3 * kOne);
}

// A picture larger than the whole budget is still shown; it is the only one kept.
TEST(NodeImagesTest, APictureLargerThanTheBudgetIsShownAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"small.png", "large.png"}) {
        const int side = QByteArray(name) == "small.png" ? 16 : 128;
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(dir.filePath(QString::fromLatin1(name))));
    }
    NodeImages images;
    images.setPictureBudget(64 * 64 * 4);
    images.setSources(
        [&](const QString &path) -> std::optional<QString> { return dir.filePath(path); }, {});
    EXPECT_EQ(images.look(QStringLiteral("small.png")).state, NodeImageLook::State::picture);
    const NodeImageLook large = images.look(QStringLiteral("large.png"));
    EXPECT_EQ(large.state, NodeImageLook::State::picture);
    EXPECT_EQ(images.pictureBytes(), large.picture.sizeInBytes());
}

} // namespace
} // namespace tav::brainstorm
