/*
 * Checks the hint of an empty canvas at two levels: the pure rules for layout, opacity and tint,
 * which need no widget, and then the widget itself under synthetic enter, leave and double click
 * events. The widget test moves the fade to its end by hand, so it depends on no real time or
 * cursor. Hovering changes a flag at once, while the text colour follows the progress of the fade.
 */
#include "brainstorm/panels/empty_canvas_hint.h"
#include "canvas_view_fixture.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace tav::brainstorm {
namespace {

TEST(EmptyCanvasHintRules, PictureShowsAboveFourHundredPixelsAndItsWidthIsClamped)
{
    struct Case
    {
        QSizeF area;
        bool picture;
        double width; // of the picture, when it shows
    };
    // The picture takes 0.4 of the width left after 32 px on each side, held between 200 and 380.
    // An area 900 wide gives 0.4 × 836 = 334.4. The heights 401 and 400 pin the limit: exactly 400
    // shows no picture.
    const Case cases[] = {
        {{900, 560}, true, 0.4 * (900 - 64)},
        {{1000, 700}, true, 0.4 * (1000 - 64)},
        {{400, 600}, true, 200}, // 0.4 × 336 is below the floor
        {{200, 600}, true, 200}, // even when wider than the room left
        {{1400, 900}, true, 380}, // 0.4 × 1336 is above the ceiling
        {{900, 401}, true, 0.4 * (900 - 64)},
        {{900, 400}, false, 0},
        {{900, 120}, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.area.width() << "x" << c.area.height());
        EXPECT_EQ(emptyHintShowsPicture(c.area.height()), c.picture);
        // The height of 100 is arbitrary; only the width comes from the rules under test.
        const QSizeF picture(emptyHintPictureWidth(emptyHintAvailableWidth(c.area.width())), 100);
        const EmptyHintLayout layout = emptyHintLayout(c.area, picture, 18);
        EXPECT_EQ(layout.picture.isEmpty(), !c.picture);
        if (c.picture) {
            EXPECT_DOUBLE_EQ(layout.picture.width(), c.width);
            EXPECT_DOUBLE_EQ(layout.picture.center().x(), c.area.width() / 2);
            // Picture, 26 px, text: the column is centred top to bottom.
            EXPECT_DOUBLE_EQ(layout.text.top() - layout.picture.bottom(), 26);
            EXPECT_DOUBLE_EQ(layout.picture.top(), c.area.height() - layout.text.bottom());
        } else {
            // Without a picture the text alone is centred, with no room kept for the missing
            // picture or the gap.
            EXPECT_DOUBLE_EQ(layout.text.center().y(), c.area.height() / 2);
        }
        // The text spans the width less 32 px on each side.
        EXPECT_DOUBLE_EQ(layout.text.left(), 32);
        EXPECT_DOUBLE_EQ(layout.text.right(), c.area.width() - 32);
    }
}

TEST(EmptyCanvasHintRules, PictureOpacityFollowsTheHover)
{
    // Opacity rises linearly from 0.45 to 0.75, so halfway it is 0.45 + 0.5 × 0.3 = 0.6. Progress
    // outside 0 to 1 is clamped first.
    const std::pair<double, double> cases[]
        = {{0, 0.45}, {0.5, 0.6}, {1, 0.75}, {-1, 0.45}, {2, 0.75}};
    for (const auto &[hover, opacity] : cases)
        EXPECT_DOUBLE_EQ(emptyHintPictureOpacity(hover), opacity) << hover;
}

TEST(EmptyCanvasHintRules, TintReplacesTheColourAndKeepsTheAlpha)
{
    testing::testApplication();
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixelColor(0, 0, QColor(255, 0, 0, 255));
    picture.setPixelColor(1, 0, QColor(0, 0, 255, 128));
    picture.setPixelColor(2, 0, Qt::transparent);
    // Converting to a format without premultiplied alpha makes the colours comparable whatever
    // format the tint returns.
    const QImage tinted
        = tintedPicture(picture, QColor(0x40, 0x80, 0xc0)).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(tinted.pixelColor(0, 0), QColor(0x40, 0x80, 0xc0));
    const QColor half = tinted.pixelColor(1, 0);
    EXPECT_EQ(half.alpha(), 128);
    // Colour multiplied by an alpha of 128 and divided out again can be rounded, hence the
    // tolerance of 2. The opaque pixel above must match exactly.
    EXPECT_NEAR(half.red(), 0x40, 2);
    EXPECT_NEAR(half.green(), 0x80, 2);
    EXPECT_NEAR(half.blue(), 0xc0, 2);
    EXPECT_EQ(tinted.pixelColor(2, 0).alpha(), 0);
}

// The hover brightens the picture and the text over 180 ms, and fades back on leaving.
TEST(EmptyCanvasHintView, HoverFadesTheTextToTheSecondaryColour)
{
    testing::testApplication();
    QList<QPointF> clicks;
    EmptyCanvasHint hint([&](QPointF p) { clicks.append(p); });
    const QColor muted(0x70, 0x70, 0x70), secondary(0xc0, 0xc0, 0xc0);
    hint.setColors(muted, secondary);
    hint.resize(800, 600);
    hint.show();
    EXPECT_FALSE(hint.hovered());
    EXPECT_EQ(hint.textColor(), muted);
    // The picture is drawn from the compiled-in art: some of it is in the muted colour.
    QImage shot(hint.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is filled before drawing; any pixel that is no
    // longer black was then put there by the hint.
    shot.fill(Qt::black);
    hint.render(&shot);
    const QRect picture = hint.currentLayout().picture.toAlignedRect();
    // Every second pixel in each direction is sampled, so a count of 100 stands for roughly 400
    // drawn pixels.
    int inked = 0;
    for (int y = picture.top(); y <= picture.bottom(); y += 2)
        for (int x = picture.left(); x <= picture.right(); x += 2)
            inked += shot.pixelColor(x, y) != QColor(Qt::black);
    EXPECT_GT(inked, 100);

    // Jumps the animations to their last value. They are looked up on each call, so this works
    // whether the hint reuses one animation or starts another for the way back.
    const auto finish = [&] {
        for (auto *a : hint.findChildren<QAbstractAnimation *>())
            a->setCurrentTime(a->totalDuration());
    };
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    // sendEvent delivers before it returns, so the flag can be checked without running the event
    // loop.
    QApplication::sendEvent(&hint, &enter);
    EXPECT_TRUE(hint.hovered());
    auto *fade = hint.findChild<QAbstractAnimation *>();
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->totalDuration(), 180);
    finish();
    EXPECT_DOUBLE_EQ(hint.hoverProgress(), 1);
    EXPECT_EQ(hint.textColor(), secondary);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&hint, &leave);
    EXPECT_FALSE(hint.hovered());
    // The flag is already down at this point; progress and colour return only once the fade back
    // has finished.
    finish();
    EXPECT_DOUBLE_EQ(hint.hoverProgress(), 0);
    EXPECT_EQ(hint.textColor(), muted);

    // The simulated double click includes ordinary presses and releases. A single entry in the
    // list shows that those do not call back, and that the point arrives in the hint's own
    // coordinates.
    QTest::mouseDClick(&hint, Qt::LeftButton, {}, QPoint(120, 80));
    EXPECT_EQ(clicks, QList<QPointF> {QPointF(120, 80)});
}

} // namespace
} // namespace tav::brainstorm
