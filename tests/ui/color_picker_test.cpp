/*
 * Checks the colour picker in three layers: the plain rules for parsing, tile selection, recent
 * lists and HSV dragging; the recent list as each profile stores it; and the popover and swatch
 * button driven by simulated clicks, keys and hover. A colour travels as one qint64: negative
 * means no colour, small numbers are palette indexes and large ones are unsigned ARGB. In the
 * widget tests the PickerTest fixture plays both storage and owner, so a pick can be followed from
 * its tile to the reported value, the recent list and the stored form.
 */
#include "base/clock.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/value.h"
#include "store/zell.h"
#include "ui/color/color_chip.h"
#include "ui/color/color_picker_popover.h"
#include "ui/color/color_picker_rules.h"
#include "ui/color/color_swatch_button.h"
#include "ui/color/color_tile.h"
#include "ui/color/recent_colors.h"
#include "ui/theme/colors.h"
#include "ui/theme/palette_colors.h"
#include "ui_test_support.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace tav::ui {
namespace {

// Three, six or eight hex digits are accepted, with outer blanks and one leading # allowed. Three
// digits are doubled, so abc becomes AABBCC, and eight digits put the alpha first. The blank in
// "ab cdef" must not be skipped, or the six digits left would pass as a colour.
TEST(ColorPickerRulesTest, ParseHexColor)
{
    struct Case
    {
        const char *text;
        std::optional<quint32> argb;
    };
    const Case cases[] = {
        {"  #abc ", 0xFFAABBCC},
        {"8B5CF6", 0xFF8B5CF6},
        {"#8b5cf6", 0xFF8B5CF6},
        {"808B5CF6", 0x808B5CF6},
        {"00FFFFFF", 0x00FFFFFF},
        {"12345", std::nullopt},
        {"#GG0000", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"##abc", std::nullopt},
        {"1234567", std::nullopt},
        {"ab cdef", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<QColor> color = parseHexColor(QString::fromLatin1(c.text));
        ASSERT_EQ(color.has_value(), c.argb.has_value()) << c.text;
        if (color) {
            EXPECT_EQ(color->rgba(), *c.argb) << c.text;
        }
    }
    // The text form drops the alpha, so 0x808B5CF6 and 0xFF8B5CF6 read the same, and it pads with
    // zeros to six digits.
    EXPECT_EQ(colorHexText(argb(0x808B5CF6)), QStringLiteral("#8B5CF6"));
    EXPECT_EQ(colorHexText(argb(0xFF00000A)), QStringLiteral("#00000A"));
}

// Selection compares the colours that values resolve to, not the numbers. Indexes wrap at the
// palette's 12 entries, so 12 selects tile 0 and 22 selects tile 10, while a free colour selects
// the tile that shows the same ARGB. 0x803B82F6 differs from tile 1 in its alpha alone and selects
// nothing.
TEST(ColorPickerRulesTest, TileSelection)
{
    EXPECT_EQ(offeredPaletteIndices(), (QList<int> {0, 1, 2, 3, 4, 5, 6, 10}));
    struct Case
    {
        qint64 value;
        std::optional<int> paletteTile; // the index of the selected palette tile, if any
    };
    const Case cases[] = {
        {-1, std::nullopt},
        {0, 0},
        {7, 0}, // the same violet as index 0
        {8, std::nullopt}, // indigo is not offered
        {12, 0},
        {22, 10},
        {4282090230, 1}, // 0xFF3B82F6 as a free colour
        {0x803B82F6, std::nullopt},
    };
    for (const Case &c : cases) {
        std::optional<int> selected;
        // Goes through the tiles without stopping at the first match, because entries 0 and 7
        // share a violet and a value must not light up two tiles.
        for (int index : offeredPaletteIndices())
            if (isPaletteTileSelected(c.value, index)) {
                EXPECT_FALSE(selected) << "two tiles for " << c.value;
                selected = index;
            }
        EXPECT_EQ(selected, c.paletteTile) << c.value;
        EXPECT_EQ(isNoColorTileSelected(c.value), c.value < 0);
    }
    EXPECT_TRUE(isRecentTileSelected(4282090230, 4282090230));
    // Index 1 resolves to 0xFF3B82F6, which is 4282090230, so a palette value also marks the
    // recent tile of that colour.
    EXPECT_TRUE(isRecentTileSelected(1, 4282090230));
    EXPECT_FALSE(isRecentTileSelected(-1, 4285428352));
    // Recent colours are kept as ARGB numbers: index 2 becomes 0xFF10B981, which is 4279286145. A
    // free colour passes through as it is, and no colour yields nothing to remember.
    EXPECT_EQ(recentValueOfPick(2), 4279286145);
    EXPECT_EQ(recentValueOfPick(4282090230), 4282090230);
    EXPECT_EQ(recentValueOfPick(-1), std::nullopt);
}

// The newest colour goes to the front, a repeated one moves there instead of appearing twice, and
// the list holds at most ten.
TEST(ColorPickerRulesTest, RecentColorRules)
{
    EXPECT_EQ(withRecentColor({}, 5), (QList<qint64> {5}));
    EXPECT_EQ(withRecentColor({1, 2, 3}, 2), (QList<qint64> {2, 1, 3}));
    QList<qint64> ten;
    for (qint64 i = 1; i <= 10; ++i)
        ten << i;
    // Adding 99 to 1..10 gives 99, 1..9: the oldest entry, 10, falls off the end.
    const QList<qint64> eleven = withRecentColor(ten, 99);
    EXPECT_EQ(eleven.size(), 10);
    EXPECT_EQ(eleven.first(), 99);
    EXPECT_EQ(eleven.last(), 9);

    // Stored forms; anything malformed counts as empty.
    EXPECT_EQ(
        recentColorsFromValue(recentColorsValue({4279286145, 1})), (QList<qint64> {4279286145, 1}));
    // A general list holding integers is read as well as the dedicated integer list.
    EXPECT_EQ(
        recentColorsFromValue(store::Value::list({store::Value(int64_t(7))})), QList<qint64> {7});
    EXPECT_TRUE(recentColorsFromValue(store::Value()).isEmpty());
    EXPECT_TRUE(recentColorsFromValue(store::Value("4279286145")).isEmpty());
    // One bad entry empties the whole list; the valid 7 beside it is not rescued. The same goes
    // for a negative number and for one that needs more than 32 bits.
    EXPECT_TRUE(
        recentColorsFromValue(store::Value::list({store::Value(int64_t(7)), store::Value("x")}))
            .isEmpty());
    EXPECT_TRUE(recentColorsFromValue(store::Value::intList({7, -1})).isEmpty());
    EXPECT_TRUE(recentColorsFromValue(store::Value::intList({int64_t(1) << 33})).isEmpty());
    // A stored list that is too long is cut to ten, not refused. Its equal entries are left alone,
    // since otherwise the twelve threes would shrink to one.
    std::vector<int64_t> twelve(12, 3);
    EXPECT_EQ(recentColorsFromValue(store::Value::intList(twelve)).size(), 10);
}

// The fields run alpha, hue, saturation, value. Black, white and grey are among the round trips
// because they have no hue of their own, yet must come back bit for bit.
TEST(ColorPickerRulesTest, HsvModel)
{
    for (quint32 value :
        {0xFF8B5CF6u, 0xFF000000u, 0xFFFFFFFFu, 0x80FF0000u, 0xFF10B981u, 0xFF7F7F7Fu})
        EXPECT_EQ(HsvColor::fromColor(argb(value)).toColor().rgba(), value) << std::hex << value;
    const HsvColor red = HsvColor::fromColor(argb(0xFFFF0000));
    EXPECT_DOUBLE_EQ(red.hue, 0);
    // Hue 360 is a legal end position that gives the same red as hue 0.
    EXPECT_EQ((HsvColor {1, 360, 1, 1}).toColor().rgba(), 0xFFFF0000u);

    // Dragging outside the square or slider pins to the edges.
    const HsvColor c {0.5, 200, 0.3, 0.3};
    EXPECT_EQ(withSquarePoint(c, -50, 500, 248, 120), (HsvColor {0.5, 200, 0, 0}));
    EXPECT_EQ(withSquarePoint(c, 400, -10, 248, 120), (HsvColor {0.5, 200, 1, 1}));
    // Saturation grows to the right and value grows upwards: 124 / 248 is 0.5 and 1 - 30 / 120 is
    // 0.75. Alpha and hue stay as they were.
    EXPECT_EQ(withSquarePoint(c, 124, 30, 248, 120), (HsvColor {0.5, 200, 0.5, 0.75}));
    // The slider maps its width to 360 degrees, so 62 of 248 gives hue 90. The far right stays 360
    // and does not wrap to 0, which would throw the handle back to the left edge.
    EXPECT_EQ(withSliderPoint(c, 62, 248), (HsvColor {0.5, 90, 0.3, 0.3}));
    EXPECT_EQ(withSliderPoint(c, 999, 248).hue, 360);
    EXPECT_EQ(withSliderPoint(c, -5, 248).hue, 0);
}

TEST(RecentColorsTest, EachProfileKeepsItsOwnList)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Set before the engine and the profile storage exist, so that the profiles opened below go to
    // the temporary directory. It is declared first and therefore removed last, after the objects
    // that use it are gone.
    qputenv("TAVRINO_DATA_DIR", dir.path().toUtf8());
    store::Zell engine;
    FakeClock clock;
    model::ProfileStorage profiles(engine);
    model::Stores stores(engine, clock);
    // Switching accounts takes two steps in this order: open the profile, then raise the storage
    // revision. One RecentColors object lives through all the switches, so a list it holds from
    // the previous account must not survive them.
    auto open = [&](const QString &account) {
        profiles.open(account);
        stores.raiseStorageRevision();
    };
    QObject owner;
    RecentColors *recent = RecentColors::forStores(stores, &owner);

    open(QStringLiteral("1"));
    recent->remember(4279286145);
    EXPECT_EQ(recentColorsFromValue(stores.uiStateGet(QStringLiteral("recentColors"))),
        QList<qint64> {4279286145});

    // Another account opened in the same run starts from its own, empty list and writes there.
    open(QStringLiteral("2"));
    EXPECT_TRUE(recent->colors().isEmpty());
    recent->remember(4282090230);
    EXPECT_EQ(recent->colors(), QList<qint64> {4282090230});

    // Back in the first account, its list is there as it was.
    open(QStringLiteral("1"));
    EXPECT_EQ(recent->colors(), QList<qint64> {4279286145});
    profiles.close();
    qunsetenv("TAVRINO_DATA_DIR");
}

// Replaces the profile storage with the stored member and counts the writes to it. Pickers are
// built on the same host, where the recent colours are set as context, so several pickers in one
// test share one list.
class PickerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::useTheme(test::darkTheme());
        recent = new RecentColors([this] { return stored; },
            [this](const store::Value &value) {
                stored = value;
                ++writes;
            },
            &host);
        setRecentColorsContext(&host, recent);
    }

    ColorPickerPopover *picker(qint64 value, std::optional<QString> noneLabel = std::nullopt)
    {
        ColorPickerPopover::Options options;
        options.value = value;
        options.noneLabel = std::move(noneLabel);
        // Picks and previews are recorded in order, so tests can compare the whole history and
        // also catch a report that should not have come.
        options.onSelect = [this](qint64 v) { selected << v; };
        options.onPreview = [this](std::optional<qint64> v) { previews << v; };
        return new ColorPickerPopover(options, &host);
    }

    QWidget host;
    RecentColors *recent = nullptr;
    store::Value stored;
    int writes = 0;
    QList<qint64> selected;
    QList<std::optional<qint64>> previews;
};

TEST_F(PickerTest, NoColorTile)
{
    ColorPickerPopover *basic = picker(-1, QStringLiteral("Basic"));
    ASSERT_TRUE(basic->noColorTile());
    EXPECT_TRUE(basic->noColorTile()->isSelected());
    EXPECT_EQ(basic->noColorTile()->glyph(), 0u);
    EXPECT_EQ(basic->noColorTile()->toolTip(), QStringLiteral("Basic"));
    ColorPickerPopover *border = picker(3, QStringLiteral("No border"));
    EXPECT_NE(border->noColorTile()->glyph(), 0u);
    EXPECT_FALSE(border->noColorTile()->isSelected());
    // Without a label for it, the picker has no such tile and the accessor gives null.
    EXPECT_FALSE(picker(3)->noColorTile());

    // The no-colour pick leaves the recent colours alone.
    QTest::mouseClick(basic->noColorTile(), Qt::LeftButton);
    EXPECT_EQ(selected, QList<qint64> {-1});
    EXPECT_EQ(writes, 0);
}

TEST_F(PickerTest, PalettePicksAndRecentColours)
{
    // Seven positions hold the indexes 0 to 6 and the eighth holds 10. Value 7 has no tile of its
    // own but shares its violet with index 0, so the first tile is selected.
    ColorPickerPopover *popover = picker(7);
    ASSERT_EQ(popover->paletteTiles().size(), 8);
    EXPECT_TRUE(popover->paletteTiles()[0]->isSelected());
    EXPECT_TRUE(popover->recentTiles().isEmpty());

    QTest::mouseClick(popover->paletteTiles()[2], Qt::LeftButton);
    // The owner is told the index 2, while the recent list gets the ARGB number of that colour.
    EXPECT_EQ(selected, QList<qint64> {2});
    EXPECT_EQ(recent->colors(), QList<qint64> {4279286145});
    EXPECT_EQ(recentColorsFromValue(stored), QList<qint64> {4279286145});
    ASSERT_EQ(popover->recentTiles().size(), 1); // every open picker redraws
    EXPECT_EQ(popover->recentTiles()[0]->fill().rgba(), 0xFF10B981u);

    // The test acts as the owner and hands the picked value back. Both the palette tile and the
    // recent tile resolve to 0xFF10B981, so both are selected.
    popover->setValue(2);
    EXPECT_TRUE(popover->paletteTiles()[2]->isSelected());
    EXPECT_TRUE(popover->recentTiles()[0]->isSelected());

    // A recent tile picks its ARGB value.
    QTest::mouseClick(popover->recentTiles()[0], Qt::LeftButton);
    EXPECT_EQ(selected.last(), 4279286145);

    // Hovering a tile previews it; leaving ends the preview.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(popover->paletteTiles()[1], &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(popover->paletteTiles()[1], &leave);
    // Comparing the full list also shows that the clicks above sent no previews.
    EXPECT_EQ(previews, (QList<std::optional<qint64>> {1, std::nullopt}));
}

TEST_F(PickerTest, RecentColoursLoadOnceFromStorage)
{
    // Must be filled before the picker is built, because the list is read from storage once. The
    // later change bypasses RecentColors and so goes unnoticed.
    stored = store::Value::intList({4282090230});
    ColorPickerPopover *popover = picker(4282090230);
    ASSERT_EQ(popover->recentTiles().size(), 1);
    EXPECT_TRUE(popover->recentTiles()[0]->isSelected());
    EXPECT_TRUE(popover->paletteTiles()[1]->isSelected());
    stored = store::Value::intList({1, 2, 3});
    EXPECT_EQ(recent->colors(), QList<qint64> {4282090230}); // kept in memory
}

TEST_F(PickerTest, CustomColour)
{
    ColorPickerPopover *popover = picker(-1);
    EXPECT_FALSE(popover->isCustomOpen());
    EXPECT_EQ(popover->customColor().toColor().rgba(), 0xFF8B5CF6u);
    EXPECT_EQ(popover->hexField()->text(), QStringLiteral("#8B5CF6"));

    const int closedHeight = popover->sizeHint().height();
    QTest::mouseClick(popover->customToggle(), Qt::LeftButton);
    EXPECT_TRUE(popover->isCustomOpen());
    // The section grows open over 180 ms.
    for (QVariantAnimation *animation : popover->findChildren<QVariantAnimation *>())
        if (animation->duration() == 180)
            animation->setCurrentTime(180);
    EXPECT_GT(popover->sizeHint().height(), closedHeight + 200);
    EXPECT_TRUE(popover->customToggle()->isSelected());
    // Opening the section previews its starting colour at once: 4287323382 is 0xFF8B5CF6.
    EXPECT_EQ(previews.last(), std::optional<qint64>(4287323382));

    // Typing: accepted texts move the colour and keep the field's text.
    popover->hexField()->setFocus();
    popover->hexField()->selectAll();
    // The field keeps the short form just typed; rewriting it to #AABBCC would disturb the user in
    // the middle of typing.
    QTest::keyClicks(popover->hexField(), QStringLiteral("#abc"));
    EXPECT_EQ(popover->customColor().toColor().rgba(), 0xFFAABBCCu);
    EXPECT_EQ(popover->hexField()->text(), QStringLiteral("#abc"));
    QTest::keyClicks(popover->hexField(), QStringLiteral("d")); // four digits: no change
    EXPECT_EQ(popover->customColor().toColor().rgba(), 0xFFAABBCCu);
    // Return picks the last accepted colour, 0xFFAABBCC or 4289379276, although the text now has
    // four digits.
    QTest::keyClick(popover->hexField(), Qt::Key_Return);
    EXPECT_EQ(selected, QList<qint64> {4289379276});
    EXPECT_EQ(recent->colors().first(), 4289379276);

    // A colour from the square rewrites the field.
    popover->setCustomColor(HsvColor {1, 0, 1, 1}, false);
    EXPECT_EQ(popover->hexField()->text(), QStringLiteral("#FF0000"));
    QTest::mouseClick(popover->applyButton(), Qt::LeftButton);
    EXPECT_EQ(selected.last(), 4294901760);

    // Fully transparent: "Apply" and Return do nothing.
    popover->hexField()->selectAll();
    // The keys pass through 00F and 00FF00, both valid opaque colours, so the button has to be
    // disabled again when the eighth digit brings the alpha to 0.
    QTest::keyClicks(popover->hexField(), QStringLiteral("00FF0000"));
    EXPECT_FALSE(popover->applyButton()->isEnabled());
    QTest::keyClick(popover->hexField(), Qt::Key_Return);
    EXPECT_EQ(selected.size(), 2);

    QTest::mouseClick(popover->customToggle(), Qt::LeftButton);
    EXPECT_FALSE(popover->isCustomOpen());
    EXPECT_EQ(previews.last(), std::nullopt);
}

TEST_F(PickerTest, SwatchButtonOpensAndReports)
{
    test::useTheme(test::darkTheme());
    QList<qint64> picked;
    // Declared after the list its handler fills, and destroyed before the host, which it leaves on
    // its own destruction.
    ColorSwatchButton swatch(
        -1, [&picked](qint64 v) { picked << v; }, QStringLiteral("Basic"), 28, &host);
    host.show();
    EXPECT_EQ(swatch.fillColor(), test::darkTheme().palette.card);
    EXPECT_EQ(swatch.toolTip(), QStringLiteral("Choose color"));
    EXPECT_EQ(swatch.size(), QSize(28, 28));
    swatch.setValue(4);
    EXPECT_EQ(swatch.fillColor(), paletteColor(4));

    QTest::mouseClick(&swatch, Qt::LeftButton);
    ASSERT_TRUE(swatch.popup());
    ASSERT_TRUE(swatch.picker());
    EXPECT_TRUE(swatch.picker()->noColorTile());
    QTest::mouseClick(swatch.picker()->paletteTiles()[5], Qt::LeftButton);
    EXPECT_EQ(picked, QList<qint64> {5});
    // No event loop runs here, so deferred deletes have to be delivered by hand before the popup
    // is seen to be gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(swatch.popup());

    // Dismissed: nothing reported.
    QTest::mouseClick(&swatch, Qt::LeftButton);
    ASSERT_TRUE(swatch.popup());
    swatch.popup()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Still the single 5: neither setValue(4) nor closing the popup counts as a pick.
    EXPECT_EQ(picked, QList<qint64> {5});
}

} // namespace
} // namespace tav::ui
