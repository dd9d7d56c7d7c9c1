/*
 * Tests how user settings are changed, saved and published. Most tests place a notifier over a
 * store in memory, call one of its setters and compare the stored record, the value shown and the
 * signals sent. They cover shortcut overrides, preset and custom themes, the accent colour and
 * saves that fail. The last test uses the box of a real profile instead, closing and reopening it
 * to see what was kept.
 */
#include "../model/store_fixture.h"

#include "settings/logic/settings_notifier.h"
#include "settings/logic/settings_store.h"
#include "store/box.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/theme_palette.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tav::settings {
namespace {

using model::UserSettings;

// Number of the physical key A. The other letters are counted from here: V comes 21 after A, so
// its key is 458756 + 21 = 458777, the number in the override texts below.
constexpr quint32 kLetterA = 0x70004;

// Takes the capital letters A to Z only, since the result is the distance from 'A'.
quint32 letter(char c)
{
    return kLetterA + static_cast<quint32>(c - 'A');
}

// The shortcut that a plain press of this letter with these modifiers gives, with its usual label
// and logical key. Tests that need another label or logical key change the result.
ui::ShortcutBinding binding(char key, ui::ModifierFlags modifiers)
{
    return ui::defaultBinding(letter(key), modifiers);
}

// A store in memory that counts its writes and can be told to fail.
class FakeStore
{
public:
    // The callbacks refer to this object, so it must outlive every notifier built on the store.
    // Stores made from the same object share one record.
    SettingsStore store()
    {
        return SettingsStore([this] { return stored; },
            [this](const UserSettings &settings) {
                // Thrown before anything changes, so a failed save leaves both the record and the
                // count as they were.
                if (failing)
                    throw std::runtime_error("disk full");
                ++writes;
                stored = settings;
            });
    }

    // What the notifier reads when it is built. A test that changes it later has to call rebuild()
    // for the notifier to see it.
    UserSettings stored;
    int writes = 0;
    bool failing = false;
};

// The record belongs to the fixture and the notifiers are locals of the test bodies, so it is
// still there when they are destroyed.
class SettingsNotifierTest : public ::testing::Test
{
protected:
    FakeStore m_store;
};

TEST_F(SettingsNotifierTest, ABindingEqualToTheDefaultRemovesTheOverride)
{
    // brainstorm.zoomOut is Option+Q; brainstorm.copy is Command+C.
    ui::ShortcutBinding relabelled = binding('C', {.meta = true});
    relabelled.label = QStringLiteral("c (other caption)");
    // Carries a different logical key from the default. With Option held the character depends on
    // the keyboard layout, so the comparison has to go by the physical key.
    ui::ShortcutBinding optionQ = binding('Q', {.alt = true});
    optionQ.logicalKey = 0x153; // what Option+Q types on some layout
    const struct
    {
        const char *name;
        const char *id;
        ui::ShortcutBinding binding;
    } cases[] = {
        {"the default itself", "brainstorm.copy", binding('C', {.meta = true})},
        {"the label aside", "brainstorm.copy", relabelled},
        {"Alt by physical key", "brainstorm.zoomOut", optionQ},
    };
    for (const auto &c : cases) {
        // Each case starts with the command moved to Command+V. Without an override in place, an
        // empty map at the end would prove nothing.
        m_store.stored.shortcutOverrides
            = {{QString::fromLatin1(c.id), QStringLiteral("meta|458777|V|118")}};
        SettingsNotifier settings(m_store.store());
        EXPECT_TRUE(settings.setShortcutBinding(QString::fromLatin1(c.id), c.binding)) << c.name;
        EXPECT_TRUE(settings.value().shortcutOverrides.isEmpty()) << c.name;
        EXPECT_TRUE(m_store.stored.shortcutOverrides.isEmpty()) << c.name;
        // With no override left this yields the built-in shortcut. It must equal the one chosen,
        // although label or logical key may differ, or the user's choice would be lost by dropping
        // the override.
        const ui::ShortcutBindings active = ui::effectiveShortcutBindings(settings.value());
        EXPECT_TRUE(ui::bindingEquals(active.value(QString::fromLatin1(c.id)), c.binding))
            << c.name;
    }
}

TEST_F(SettingsNotifierTest, AnOtherBindingIsStoredAsItsText)
{
    SettingsNotifier settings(m_store.store());
    QSignalSpy changed(&settings, &NotifierBase::changed);
    ASSERT_TRUE(settings.setShortcutBinding(
        QStringLiteral("brainstorm.copy"), binding('V', {.meta = true, .shift = true})));
    // The modifiers come first, joined by a plus sign, then the physical key, the label and the
    // logical key, with a bar between them.
    EXPECT_EQ(m_store.stored.shortcutOverrides.value(QStringLiteral("brainstorm.copy")),
        QStringLiteral("meta+shift|458777|V|118"));
    EXPECT_EQ(settings.value(), m_store.stored);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SettingsNotifierTest, ResettingAnAbsentOverrideWritesAndPublishesNothing)
{
    SettingsNotifier settings(m_store.store());
    QSignalSpy changed(&settings, &NotifierBase::changed);
    // Succeeds although there was nothing to remove: the result tells whether saving failed, not
    // whether something changed.
    EXPECT_TRUE(settings.resetShortcutBinding(QStringLiteral("home.copy")));
    EXPECT_EQ(m_store.writes, 0);
    EXPECT_EQ(changed.count(), 0);

    // A present one goes, the others stay.
    m_store.stored.shortcutOverrides = {{QStringLiteral("home.copy"), QStringLiteral("meta|1|X|0")},
        {QStringLiteral("home.undo"), QStringLiteral("meta|2|Y|0")}};
    // The record was changed behind the notifier's back; without this it would still see no
    // override and skip the reset.
    settings.rebuild();
    EXPECT_TRUE(settings.resetShortcutBinding(QStringLiteral("home.copy")));
    EXPECT_EQ(m_store.stored.shortcutOverrides.keys(), QStringList {QStringLiteral("home.undo")});
    // "Reset all" writes even when nothing is left to reset.
    const int before = m_store.writes;
    EXPECT_TRUE(settings.resetAllShortcuts());
    EXPECT_TRUE(settings.resetAllShortcuts());
    // The second call finds an empty map and still writes, so the count rises by two, unlike the
    // reset of a single shortcut.
    EXPECT_EQ(m_store.writes, before + 2);
    EXPECT_TRUE(m_store.stored.shortcutOverrides.isEmpty());
}

TEST_F(SettingsNotifierTest, CustomThemeStoresItsExactTextAndTheDarkFlagOfItsColours)
{
    // The palette is stored as page, card and text, each a whole ARGB value in decimal: 0xFF1F1F1F
    // becomes 4280229663. A white page gives a light theme, a black or nearly black one a dark
    // theme.
    const struct
    {
        quint32 page, card, text;
        const char *stored;
        bool dark;
    } cases[] = {
        {0xFFFFFFFF, 0xFFEEEEEE, 0xFF000000, "4294967295,4293848814,4278190080", false},
        {0xFF000000, 0xFF1F1F1F, 0xFFFFFFFF, "4278190080,4280229663,4294967295", true},
        {0xFF0A0A0A, 0xFF1F1F1F, 0xFFF2F2F2, "4278848010,4280229663,4294111986", true},
    };
    for (const auto &c : cases) {
        m_store.stored = UserSettings {};
        // Starts from the opposite flag, so the check below passes only if saving the theme really
        // sets it.
        m_store.stored.darkMode = !c.dark;
        m_store.stored.accentColor = 0xFF10B981;
        SettingsNotifier settings(m_store.store());
        // fromRgba keeps the alpha byte, which is part of the stored number.
        ASSERT_TRUE(settings.saveCustomTheme(
            QColor::fromRgba(c.page), QColor::fromRgba(c.card), QColor::fromRgba(c.text)));
        EXPECT_EQ(m_store.stored.customPalette, QString::fromLatin1(c.stored));
        EXPECT_EQ(m_store.stored.themeId, QStringLiteral("eigenes"));
        EXPECT_EQ(m_store.stored.darkMode, c.dark) << c.stored;
        EXPECT_EQ(m_store.stored.accentColor, 0xFF10B981) << "other fields stay";
    }
}

TEST_F(SettingsNotifierTest, ChoosingTheCustomCardKeepsItsPaletteText)
{
    // A palette saved earlier while another theme is in use: choosing its card has to switch the
    // theme without writing the text anew in another form.
    m_store.stored.customPalette = QStringLiteral("4294967295,4293848814,4278190080");
    m_store.stored.themeId = QStringLiteral("nord");
    SettingsNotifier settings(m_store.store());
    const ui::ThemePalette custom = *ui::parseCustomPalette(m_store.stored.customPalette);
    ASSERT_TRUE(settings.selectThemePreset(custom));
    EXPECT_EQ(m_store.stored.themeId, QStringLiteral("eigenes"));
    EXPECT_FALSE(m_store.stored.darkMode);
    EXPECT_EQ(m_store.stored.customPalette, QStringLiteral("4294967295,4293848814,4278190080"));

    // The flag passed here does not decide the result: "papier" with true is stored as light, and
    // "nord" with false, further down, as dark.
    ASSERT_TRUE(settings.selectThemePreset(ui::presetPalette(QStringLiteral("papier"), true)));
    EXPECT_EQ(m_store.stored.themeId, QStringLiteral("papier"));
    EXPECT_FALSE(m_store.stored.darkMode);
    ASSERT_TRUE(settings.selectThemePreset(ui::presetPalette(QStringLiteral("nord"), false)));
    EXPECT_TRUE(m_store.stored.darkMode);
}

TEST_F(SettingsNotifierTest, AFailingSaveKeepsTheOldRecordAndSaysWhy)
{
    m_store.stored.accentColor = 0xFF3B82F6;
    SettingsNotifier settings(m_store.store());
    QSignalSpy changed(&settings, &NotifierBase::changed);
    QSignalSpy failed(&settings, &SettingsNotifier::saveFailed);
    m_store.failing = true;
    EXPECT_FALSE(settings.setAccentColor(0xFFEF4444));
    // Would set the theme id as well as the palette. The end of the test checks that no trace of
    // it slips into the next successful save.
    EXPECT_FALSE(settings.saveCustomTheme(Qt::white, Qt::gray, Qt::black));
    EXPECT_FALSE(
        settings.setShortcutBinding(QStringLiteral("home.copy"), binding('X', {.meta = true})));
    EXPECT_EQ(settings.value().accentColor, 0xFF3B82F6);
    EXPECT_EQ(settings.value(), m_store.stored);
    EXPECT_EQ(changed.count(), 0);
    // One signal for each of the three refused setters, and no change signal, since the value
    // shown stays that of the last good save.
    ASSERT_EQ(failed.count(), 3);
    EXPECT_EQ(failed.first().first().toString(), QStringLiteral("disk full"));
    EXPECT_EQ(saveFailureText(QStringLiteral("disk full")),
        QStringLiteral("Settings could not be saved: disk full"));

    // The next write that succeeds starts from the record in force.
    m_store.failing = false;
    EXPECT_TRUE(settings.setAccentColor(0xFF10B981));
    EXPECT_EQ(m_store.stored.accentColor, 0xFF10B981);
    // Still unset: the next save starts from the old record, not from the one that could not be
    // written.
    EXPECT_EQ(m_store.stored.themeId, std::nullopt);
}

// Each setter has to start from the record the previous one left. If one began from defaults or
// from an old copy, the accent colour or the theme set before it would be gone at the end.
TEST_F(SettingsNotifierTest, WritersBuildOnEachOther)
{
    SettingsNotifier settings(m_store.store());
    settings.setAccentColor(0xFFF59E0B);
    settings.selectThemePreset(ui::presetPalette(QStringLiteral("mitternacht"), false));
    settings.setShortcutBinding(QStringLiteral("home.copy"), binding('X', {.meta = true}));
    EXPECT_EQ(m_store.stored.accentColor, 0xFFF59E0B);
    EXPECT_EQ(m_store.stored.themeId, QStringLiteral("mitternacht"));
    EXPECT_TRUE(m_store.stored.darkMode);
    EXPECT_EQ(m_store.stored.shortcutOverrides.size(), 1);
}

// The record in the profile's own box: kept across a restart, defaults without a profile.
class SettingsBoxTest : public model::testing::StoreFixture
{
};

TEST_F(SettingsBoxTest, TheRecordLivesInTheProfileBox)
{
    {
        // The inner block ends this notifier before the profile closes, so what is read after
        // reopening comes from the box and not from its memory.
        SettingsNotifier settings(SettingsStore::forEngine(m_engine));
        EXPECT_EQ(settings.value(), UserSettings {});
        ASSERT_TRUE(settings.selectThemePreset(ui::presetPalette(QStringLiteral("hell"), false)));
        ASSERT_TRUE(settings.setAccentColor(0xFF10B981));
    }
    m_profiles->close();
    // No profile open: defaults, and a writer still changes what is shown.
    SettingsNotifier closed(SettingsStore::forEngine(m_engine));
    EXPECT_EQ(closed.value(), UserSettings {});
    // Reports success with no profile open, but the colour lives only in this notifier; after
    // reopening, the one from the box, 0xFF10B981, is back.
    EXPECT_TRUE(closed.setAccentColor(0xFFEF4444));
    EXPECT_EQ(closed.value().accentColor, 0xFFEF4444);

    m_profiles->open(QStringLiteral("1000"));
    // Opening the profile alone is not relied on to refresh the notifier; rebuild() reads the
    // record from the box.
    closed.rebuild();
    EXPECT_EQ(closed.value().themeId, QStringLiteral("hell"));
    EXPECT_FALSE(closed.value().darkMode);
    EXPECT_EQ(closed.value().accentColor, 0xFF10B981);
}

} // namespace
} // namespace tav::settings
