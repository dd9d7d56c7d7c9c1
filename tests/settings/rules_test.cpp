/*
 * Checks the settings rules that need no window: dialog size, theme cards, contrast, switcher
 * rows, the search badge, profile pictures and the upload body. Most tests call a free function
 * with plain values and compare the result, often from a table of cases. Small builders make
 * spaces, members and PNG bytes. Only the last test touches the disk, where it hands three kinds
 * of file to the upload and reads the answer from its callback.
 */
#include "model/records/user_settings.h"
#include "settings/logic/profile_picture_upload.h"
#include "settings/logic/profile_rules.h"
#include "settings/logic/settings_rules.h"
#include "settings/logic/switcher_rules.h"
#include "ui/theme_editor/custom_theme_rules.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tav::settings {
namespace {

using model::HitKind;
using model::SettingsSection;

TEST(SettingsRulesTest, DialogSizeIsNinetyPercentUpTo1000By680)
{
    // Each side is capped on its own: 90% of 2000 x 1000 is 1800 x 900, cut to 1000 x 680. For 800
    // x 600 it is 720 x 540, below both caps, and for 1280 x 800 it is 1152 x 720, cut again.
    EXPECT_EQ(settingsDialogSize(QSize(2000, 1000)), QSize(1000, 680));
    EXPECT_EQ(settingsDialogSize(QSize(800, 600)), QSize(720, 540));
    EXPECT_EQ(settingsDialogSize(QSize(1280, 800)), QSize(1000, 680));
    // The space section has no page of its own and leads to the appearance page, while shortcuts
    // leads to itself.
    EXPECT_EQ(pageOfSection(SettingsSection::space), SettingsSection::appearance);
    EXPECT_EQ(pageOfSection(SettingsSection::shortcuts), SettingsSection::shortcuts);
}

TEST(SettingsRulesTest, ThemeCardsMarkThePaletteInForce)
{
    // Gathers every marked preset instead of looking for one, so two cards marked at once would
    // fail as well as none.
    const auto selectedPresets = [](const model::UserSettings &s) {
        QStringList ids;
        for (const ui::ThemePalette &preset : ui::themePresets())
            if (presetCardSelected(preset, s))
                ids << preset.id;
        return ids;
    };
    model::UserSettings s;
    // Untouched settings are dark, which marks "dunkel"; turning darkMode off alone moves the mark
    // to "hell".
    EXPECT_EQ(selectedPresets(s), QStringList {QStringLiteral("dunkel")});
    s.darkMode = false;
    EXPECT_EQ(selectedPresets(s), QStringList {QStringLiteral("hell")});
    // "eigenes" with an unusable text falls back to the dark flag's preset; no custom card.
    s.themeId = QStringLiteral("eigenes");
    // A custom palette takes three numbers, so two make it unusable.
    s.customPalette = QStringLiteral("1,2");
    EXPECT_EQ(selectedPresets(s), QStringList {QStringLiteral("hell")});
    EXPECT_FALSE(storedCustomPalette(s));
    // Three readable numbers make the palette usable. The mark then moves from the presets to the
    // custom card, so exactly one card is marked in either case.
    s.customPalette = QStringLiteral("4294967295,4293848814,4278190080");
    EXPECT_TRUE(selectedPresets(s).isEmpty());
    EXPECT_TRUE(customCardSelected(s));
    // The custom palette is still stored here and darkMode is still off. The theme id decides, so
    // neither the custom card nor "hell" is marked.
    s.themeId = QStringLiteral("nord");
    EXPECT_EQ(selectedPresets(s), QStringList {QStringLiteral("nord")});
    EXPECT_FALSE(customCardSelected(s));
}

TEST(SettingsRulesTest, ContrastChecksOfTheCustomPalette)
{
    QStringList shown;
    // The order of the checks matters as well as their text: the list is compared as a whole, and
    // the card-on-page check is later taken by its index 2.
    for (const ui::ContrastCheck &check : ui::contrastChecks(ui::defaultCustomColors())) {
        EXPECT_TRUE(check.passes()) << check.label.toStdString();
        shown << check.text();
    }
    EXPECT_EQ(shown,
        (QStringList {QStringLiteral("Text on card  14.7:1"),
            QStringLiteral("Secondary text on card  8.1:1"),
            QStringLiteral("Card on page  1.2:1")}));
    // The page colour equal to the card's: 1.0, below 1.1.
    const ui::CustomColors flat {
        QColor::fromRgba(0xFF1F1F1F), QColor::fromRgba(0xFF1F1F1F), QColor::fromRgba(0xFFF2F2F2)};
    // Two equal colours have a contrast of exactly 1, the lowest possible ratio, whatever the
    // colour.
    const ui::ContrastCheck cardOnPage = ui::contrastChecks(flat)[2];
    EXPECT_FALSE(cardOnPage.passes());
    EXPECT_EQ(cardOnPage.text(), QStringLiteral("Card on page  1.0:1"));
    EXPECT_EQ(cardOnPage.hint(), QStringLiteral("hard to read — 1.1 recommended"));
    // Rounded only for display.
    const ui::ContrastCheck close {QStringLiteral("Text on card"), 4.46, 4.5};
    EXPECT_EQ(close.text(), QStringLiteral("Text on card  4.5:1"));
    EXPECT_FALSE(close.passes());
    // One part that is not a number discards the whole text: the editor starts from the default
    // colours, not from a mix.
    EXPECT_EQ(ui::initialCustomColors(QStringLiteral("1,x,3")), ui::defaultCustomColors());
}

TEST(SwitcherRulesTest, SelectionAndRows)
{
    const QList<SearchItem> two {
        SearchItem {HitKind::board, QStringLiteral("a"), QStringLiteral("A")},
        SearchItem {HitKind::board, QStringLiteral("b"), QStringLiteral("B")}};
    // With results the rows are the results alone: 2, not 2 plus the create rows, even where
    // creating is allowed.
    EXPECT_EQ(selectableRowCount(QStringLiteral("a"), two, true), 2);
    // No results for a real query leaves the two create rows, for a new brainstorm and a new
    // board.
    EXPECT_EQ(selectableRowCount(QStringLiteral(" zz "), {}, true), 2);
    EXPECT_EQ(selectableRowCount(QStringLiteral(" zz "), {}, false), 0)
        << "a viewer gets no create rows";
    // With an empty field the list holds the recent items, and having none gives no rows: there is
    // no name to create anything with. A field of blanks counts as empty too, so the next line
    // gets its 2 from the items.
    EXPECT_EQ(selectableRowCount(QString(), {}, true), 0);
    EXPECT_EQ(selectableRowCount(QStringLiteral("  "), two, true), 2);
    // No wrapping, and nothing to do without rows.
    EXPECT_EQ(movedSearchSelection(1, 1, 2), 1);
    EXPECT_EQ(movedSearchSelection(0, -1, 2), 0);
    EXPECT_EQ(movedSearchSelection(0, 1, 2), 1);
    EXPECT_EQ(movedSearchSelection(0, 1, 0), 0);
    // The text decides which pair applies, results or noResults with a query and recent or empty
    // without one. The list then picks within the pair, so the same two items count as results or
    // as recent items.
    EXPECT_EQ(switcherPanelContent(QStringLiteral("q"), two), SwitcherPanelContent::results);
    EXPECT_EQ(switcherPanelContent(QStringLiteral("q"), {}), SwitcherPanelContent::noResults);
    EXPECT_EQ(switcherPanelContent(QString(), two), SwitcherPanelContent::recent);
    EXPECT_EQ(switcherPanelContent(QString(), {}), SwitcherPanelContent::empty);
    EXPECT_EQ(
        nothingNamedText(QStringLiteral("  Mars  ")), QStringLiteral("Nothing named “Mars” yet."));
}

// The badge names the search shortcut as bound now: the default, a rebinding, and the default
// again for bindings that lack the id.
TEST(SwitcherRules, TheBadgeShowsTheSearchShortcutAsBound)
{
    const ui::ShortcutBindings defaults = ui::effectiveShortcutBindings(model::UserSettings {});
    // A copy, so the default rows of the table keep the untouched bindings.
    ui::ShortcutBindings rebound = defaults;
    rebound.insert(QStringLiteral("global.search"),
        ui::defaultBinding(0x7000D, ui::ModifierFlags {.meta = true})); // J
    struct Case
    {
        ui::ShortcutBindings bindings;
        // Given explicitly so that both spellings are checked on every platform. The same meta
        // modifier reads "⌘" as a glyph and "Ctrl+" in words.
        ui::KeyLabelStyle style;
        QString badge;
    };
    const QList<Case> cases {
        {defaults, ui::KeyLabelStyle::glyphs, QStringLiteral("⌘K")},
        {defaults, ui::KeyLabelStyle::words, QStringLiteral("Ctrl+K")},
        {rebound, ui::KeyLabelStyle::glyphs, QStringLiteral("⌘J")},
        {rebound, ui::KeyLabelStyle::words, QStringLiteral("Ctrl+J")},
        {{}, ui::KeyLabelStyle::words, QStringLiteral("Ctrl+K")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(switcherBadgeText(c.bindings, c.style), c.badge) << c.badge.toStdString();
}

model::Space spaceWith(const QList<model::SpaceMember> &members)
{
    model::Space s;
    s.id = QStringLiteral("s");
    s.members = members;
    return s;
}

// Only the address and the picture vary, since the lookup under test depends on these two;
// std::nullopt stands for a member without a picture.
model::SpaceMember member(const QString &email, std::optional<QString> avatar)
{
    return model::SpaceMember {QStringLiteral("u"), QStringLiteral("U"), email,
        QStringLiteral("editor"), false, std::move(avatar)};
}

TEST(ProfileRulesTest, ThePictureOfTheFirstSpaceThatHasOne)
{
    // Written in mixed case on purpose: the members below spell it differently and still have to
    // match.
    const QString me = QStringLiteral("Ann@Example.com");
    const QList<model::Space> both {
        spaceWith({member(QStringLiteral("bob@example.com"), QStringLiteral("b")),
            member(QStringLiteral("ann@example.com"), QStringLiteral("first"))}),
        spaceWith({member(QStringLiteral("ANN@example.com"), QStringLiteral("second"))})};
    // Bob comes first in the first space and has a picture, but it is not his address that is
    // asked for. Ann's own entry there wins over the one in the second space.
    EXPECT_EQ(profileAvatar(both, me), QStringLiteral("first"));
    const QList<model::Space> firstHasNone {
        spaceWith({member(QStringLiteral("ann@example.com"), std::nullopt)}),
        spaceWith({member(QStringLiteral("ann@example.com"), QStringLiteral("second"))})};
    // A matching member without a picture does not end the search; it goes on to the next space.
    EXPECT_EQ(profileAvatar(firstHasNone, me), QStringLiteral("second"));
    // An empty address matches nobody, neither as the user's own nor as a member's, so a member
    // without an address lends no picture to anyone.
    EXPECT_EQ(profileAvatar(firstHasNone, QString()), std::nullopt);
    EXPECT_EQ(
        profileAvatar({spaceWith({member(QString(), QStringLiteral("x"))})}, QStringLiteral("x@y")),
        std::nullopt);
}

TEST(ProfileRulesTest, MimeTypesAndTheUploadBody)
{
    const struct
    {
        // The type follows from the suffix alone, in any letter case, and no file is opened.
        // "heif" shares the type of "heic", and an unknown suffix or none at all falls back to
        // image/png.
        const char *path;
        const char *mime;
    } cases[] = {{"/a/me.JPG", "image/jpeg"}, {"me.jpeg", "image/jpeg"}, {"me.gif", "image/gif"},
        {"me.webp", "image/webp"}, {"me.bmp", "image/bmp"}, {"me.heic", "image/heic"},
        {"me.HEIF", "image/heic"}, {"me.png", "image/png"}, {"me.tiff", "image/png"},
        {"me", "image/png"}};
    for (const auto &c : cases)
        EXPECT_EQ(imageMimeType(QString::fromLatin1(c.path)), QString::fromLatin1(c.mime))
            << c.path;
    // The length is given because these are raw bytes, not text. Four bytes become six base64
    // characters and two of padding. The comparison is on the dumped text, so the order of the
    // keys counts too.
    EXPECT_EQ(dumpJson(avatarUploadBody(QByteArray("\x89PNG", 4), QStringLiteral("image/png"))),
        R"({"typ":"image/png","data":"iVBORw=="})");
    EXPECT_EQ(aboutLineText(QStringLiteral("1.4.2"), QStringLiteral("57")),
        QStringLiteral("Tavrino 1.4.2 (57)"));
}

// Makes a real, decodable PNG in memory, so the tests need no picture files. The side length is in
// pixels; the byte count depends on the encoder.
QByteArray pngBytes(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(QColor(0x8B, 0x5C, 0xF6));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(ProfileRulesTest, PicturesTooLargeOrUnreadableAreRefused)
{
    EXPECT_EQ(pictureRefusal(pngBytes(32)), std::nullopt);
    QByteArray big = pngBytes(32);
    // Zeros after the end of a PNG do not stop it from decoding, so only the size can be the
    // reason for refusal. 6 * 1024 * 1024 is 6,291,456 bytes, above 5 MB whether a megabyte is
    // counted in thousands or in 1024s.
    big.append(QByteArray(6 * 1024 * 1024, '\0'));
    EXPECT_EQ(pictureRefusal(big), QStringLiteral("Pictures can be at most 5 MB."));
    // Small enough to pass the size limit, so the refusal comes from the content.
    EXPECT_EQ(pictureRefusal(QByteArray("hello, not a picture")),
        QStringLiteral("This file is not a picture."));
    // A picture cut short does not decode.
    EXPECT_EQ(pictureRefusal(pngBytes(64).left(60)), QStringLiteral("This file is not a picture."));
    // A picture Qt reads but the server does not take (it keeps PNG, JPEG, GIF, WebP, BMP and
    // HEIC only).
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray xpm;
    QBuffer out(&xpm);
    out.open(QIODevice::WriteOnly);
    // Fatal: without a written XPM the bytes would be empty, and the refusal below would prove
    // nothing about the format.
    ASSERT_TRUE(small.save(&out, "XPM"));
    EXPECT_EQ(pictureRefusal(xpm), QStringLiteral("This file is not a picture."));
}

// A chosen file is looked at before it is read: one of many gigabytes is refused by its size
// and a pipe as no picture, at once; a small picture goes on to be sent.
TEST(ProfileRulesTest, AChosenFileIsCheckedBeforeItIsRead)
{
    // Removes itself and the files in it when the test ends, also after a failed assertion.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    {
        // Starts with a real picture, so nothing but the size speaks against it. The size is 64 <<
        // 30, which is 64 GiB and needs the 64-bit operand. The block closes the file before the
        // upload looks at it.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(32));
        // Sparse: nothing of it is on the disk.
        ASSERT_TRUE(file.resize(qint64 {64} << 30));
    }
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    // mkfifo returns 0 on success. The name ends in .png like the others, so only the kind of file
    // can give the pipe away.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString small = dir.filePath(QStringLiteral("small.png"));
    {
        QFile file(small);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(32));
    }
    const struct
    {
        QString path;
        const char *message;
    } rows[] {
        {huge, "Pictures can be at most 5 MB."},
        // Opening a pipe for reading would wait for a writer that never comes.
        {pipe, "This file is not a picture."},
        {small, "Not connected to the server."},
    };
    // There is never a client, so nothing is sent. "Not connected to the server." therefore proves
    // that the small picture passed the checks before it.
    const PictureUpload upload {[] { return std::optional<sync::SyncHttpClient>(); }, {}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        // The outer optional tells whether the callback ran at all, the inner one holds the text
        // it gave. One level could not tell "no answer yet" from "answered without a message".
        std::optional<std::optional<QString>> answer;
        uploadPictureFile(upload, row.path, [&](std::optional<QString> text) { answer = text; });
        // No event loop runs between the call and this line, so the answer must have come within
        // the call. That also matters for the lambda, which writes to a local of this round by
        // reference.
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, QString::fromUtf8(row.message));
    }
}

} // namespace
} // namespace tav::settings
