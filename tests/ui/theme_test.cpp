/*
 * Checks how settings become colours on screen. Saved settings pick a preset palette or derive a
 * custom one from three colours, and palette plus accent form a theme. From the theme come accent
 * shades, shadows, toolkit colours and borders, and a transition blends one theme into the next.
 * Tests that install a theme change state shared by the whole application.
 */
#include "model/records/user_settings.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/colors.h"
#include "ui/theme/theme_transition.h"
#include "ui/theme/themed_border.h"
#include "ui/theme/toolkit_theme.h"
#include "ui/theme/view_context.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace tav::ui {
namespace {

using model::UserSettings;

// Settings with just the theme fields filled in. The accent is 64 bits wide because an opaque ARGB
// value such as 0xFF8B5CF6 doesn't fit a signed 32-bit integer.
UserSettings settings(bool darkMode, std::optional<QString> themeId,
    std::optional<QString> custom = std::nullopt, qint64 accent = 0xFF8B5CF6)
{
    UserSettings s;
    s.darkMode = darkMode;
    s.themeId = std::move(themeId);
    s.customPalette = std::move(custom);
    s.accentColor = accent;
    return s;
}

TEST(ThemePaletteTest, PresetsInOrderWithTheirColours)
{
    const QList<ThemePalette> &presets = themePresets();
    // Stops the test if the count is off, since the loop indexes the list and the three arrays in
    // parallel.
    ASSERT_EQ(presets.size(), 5);
    const char *ids[] = {"dunkel", "mitternacht", "nord", "hell", "papier"};
    const char *labels[] = {"Dark", "Midnight", "Nord", "Light", "Paper"};
    const bool dark[] = {true, true, true, false, false};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(presets[i].id, QLatin1String(ids[i]));
        EXPECT_EQ(presets[i].label, QLatin1String(labels[i]));
        EXPECT_EQ(presets[i].isDark, dark[i]);
        EXPECT_FALSE(presets[i].isCustom);
    }
    // Spot checks across the table: first, last and odd columns.
    EXPECT_EQ(presets[0].page.rgba(), 0xFF0A0A0Au);
    // The alpha 0x14 is 20 of 255, so a dark palette's highlight is a faint white veil, while the
    // light preset below has an opaque one.
    EXPECT_EQ(presets[0].highlight.rgba(), 0x14FFFFFFu);
    EXPECT_EQ(presets[1].hover.rgba(), 0xFF2E3850u);
    EXPECT_EQ(presets[2].textSecondary.rgba(), 0xFFD8DEE9u);
    EXPECT_EQ(presets[3].emphasis.rgba(), 0xFF404040u);
    EXPECT_EQ(presets[3].highlight.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(presets[4].dot.rgba(), 0xFFADA493u);
    EXPECT_EQ(presets[4].inputFill.rgba(), 0xFFBFB6A3u);
}

TEST(ThemePaletteTest, PresetLookup)
{
    struct Case
    {
        std::optional<QString> id;
        bool darkMode;
        const char *expected;
    };
    // A known id wins whatever darkMode says. For an unknown or missing id, darkMode picks dunkel
    // or hell. The custom id isn't a preset, so it falls back in the same way.
    const Case cases[] = {
        {QStringLiteral("nord"), false, "nord"},
        {QStringLiteral("nord"), true, "nord"},
        {QStringLiteral("papier"), true, "papier"},
        {QStringLiteral("Nord"), false, "hell"}, // ids compare exactly
        {QStringLiteral("unknown"), true, "dunkel"},
        {QStringLiteral("unknown"), false, "hell"},
        {std::nullopt, true, "dunkel"},
        {std::nullopt, false, "hell"},
        {QStringLiteral("eigenes"), false, "hell"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(presetPalette(c.id, c.darkMode).id, QLatin1String(c.expected))
            << c.id.value_or(QStringLiteral("<none>")).toStdString() << " " << c.darkMode;
}

TEST(ThemePaletteTest, CustomTextParsing)
{
    // The numbers are ARGB values in decimal, in the order page, card, text: 4278848010 is
    // 0xFF0A0A0A.
    const auto dark = parseCustomPalette(QStringLiteral("4278848010,4280229663,4294111986"));
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->page.rgba(), 0xFF0A0A0Au);
    EXPECT_EQ(dark->card.rgba(), 0xFF1F1F1Fu);
    EXPECT_EQ(dark->text.rgba(), 0xFFF2F2F2u);
    EXPECT_TRUE(dark->isCustom);
    EXPECT_EQ(dark->id, QLatin1String("eigenes"));
    EXPECT_EQ(dark->label, QLatin1String("Custom"));

    const auto blanks
        = parseCustomPalette(QStringLiteral(" 4278848010 ,\t4280229663, 4294111986 "));
    ASSERT_TRUE(blanks);
    EXPECT_EQ(*blanks, *dark);

    // The text must hold exactly three whole numbers. Empty text, two or four parts, a letter, an
    // empty part and a fraction each give no palette.
    for (const char *bad : {"", "4278848010,4280229663", "1,2,3,4", "1,x,3", "1,,3", "1.5,2,3"})
        EXPECT_FALSE(parseCustomPalette(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(parseCustomPalette(std::nullopt));

    // Writing gives the same text that was parsed above, so a saved palette reads back unchanged.
    EXPECT_EQ(customPaletteText(argb(0xFF0A0A0A), argb(0xFF1F1F1F), argb(0xFFF2F2F2)),
        QLatin1String("4278848010,4280229663,4294111986"));
}

TEST(ThemePaletteTest, CustomPaletteDerivation)
{
    // Black page, white text: dark.
    const QColor page = argb(0xFF000000), card = argb(0xFF202020), text = argb(0xFFFFFFFF);
    const ThemePalette dark = buildCustomPalette(page, card, text);
    // The caller passes no dark flag; it is worked out from the colours.
    EXPECT_TRUE(dark.isDark);
    EXPECT_EQ(dark.highlight.rgba(), 0x14FFFFFFu);
    // Factors above 1 ask for a colour past the card, further from the page. In the light case
    // below, hover and raised use 0.7 and 0.85 and so stay between the two.
    EXPECT_EQ(dark.hover, mix(page, card, 1.95));
    EXPECT_EQ(dark.raised, mix(page, card, 1.71));
    EXPECT_EQ(dark.border, mix(card, text, 0.06));
    EXPECT_EQ(dark.borderStrong, mix(card, text, 0.135));
    EXPECT_EQ(dark.panel, mix(page, card, 0.46));
    EXPECT_EQ(dark.bar, mix(page, card, 1.24));
    EXPECT_EQ(dark.inputFill, mix(page, card, 0.18));
    EXPECT_EQ(dark.faint, mix(page, text, 0.35));
    EXPECT_EQ(dark.faintFill, mix(page, text, 0.14));
    // Muted text starts at the text colour and moves towards the page, 0.26 of the way here and
    // 0.47 for the weaker one.
    EXPECT_EQ(dark.textSecondary, mix(text, page, 0.26));
    EXPECT_EQ(dark.textMuted, mix(text, page, 0.47));
    EXPECT_EQ(dark.dot, mix(page, text, 0.12));
    EXPECT_EQ(dark.emphasis, text);

    // The same colours the other way round: light.
    const ThemePalette light = buildCustomPalette(text, argb(0xFFEEEEEE), page);
    EXPECT_FALSE(light.isDark);
    // A light palette's highlight is the card moved 0.85 towards white, not the fixed translucent
    // white of a dark one.
    EXPECT_EQ(light.highlight, mix(argb(0xFFEEEEEE), argb(0xFFFFFFFF), 0.85));
    EXPECT_EQ(light.hover, mix(text, argb(0xFFEEEEEE), 0.7));
    EXPECT_EQ(light.raised, mix(text, argb(0xFFEEEEEE), 0.85));
    EXPECT_EQ(light.border, mix(argb(0xFFEEEEEE), page, 0.235));
    EXPECT_EQ(light.borderStrong, mix(argb(0xFFEEEEEE), page, 0.335));

    // The Dark preset's three colours give back most of Dark.
    const ThemePalette preset = presetPalette(QStringLiteral("dunkel"), true);
    // Only three colours go in, so a matching panel and hover show that the dark factors were
    // fitted to this preset.
    const ThemePalette rebuilt = buildCustomPalette(preset.page, preset.card, preset.text);
    EXPECT_EQ(rebuilt.panel, preset.panel);
    EXPECT_EQ(rebuilt.hover, preset.hover);
}

TEST(AppThemeTest, ThemeFromSettings)
{
    const QString darkText = QStringLiteral("4278848010,4280229663,4294111986");
    EXPECT_EQ(appThemeFromSettings(UserSettings {}).palette.id, QLatin1String("dunkel"));
    EXPECT_EQ(appThemeFromSettings(UserSettings {}).accent.rgba(), 0xFF8B5CF6u);
    EXPECT_EQ(appThemeFromSettings(settings(false, QStringLiteral("nord"))).palette.id,
        QLatin1String("nord"));
    // darkMode is false here, yet the palette comes out dark, because a custom palette is judged
    // by its own colours.
    const AppTheme custom
        = appThemeFromSettings(settings(false, QStringLiteral("eigenes"), darkText));
    EXPECT_TRUE(custom.palette.isCustom);
    EXPECT_TRUE(custom.palette.isDark);
    // An unusable custom text falls back to the preset lookup of the same id.
    EXPECT_EQ(
        appThemeFromSettings(settings(false, QStringLiteral("eigenes"), QStringLiteral("1,2")))
            .palette.id,
        QLatin1String("hell"));
    EXPECT_EQ(
        appThemeFromSettings(settings(true, QStringLiteral("eigenes"), QStringLiteral("1,x,3")))
            .palette.id,
        QLatin1String("dunkel"));
    // A custom text without the custom id is ignored.
    EXPECT_EQ(appThemeFromSettings(settings(true, QStringLiteral("hell"), darkText)).palette.id,
        QLatin1String("hell"));
    // The accent is independent of the palette and is taken from the settings as it is.
    EXPECT_EQ(appThemeFromSettings(settings(true, std::nullopt, {}, 0xFFD4D4D4)).accent.rgba(),
        0xFFD4D4D4u);
}

TEST(AppThemeTest, EffectiveAccentOnLightPalettes)
{
    for (const ThemePalette &palette : themePresets()) {
        const AppTheme grey {palette, argb(0xFFD4D4D4)};
        // Light grey would hardly show on a light palette, so 0xFFD4D4D4 turns into 0xFF4D4D4D
        // there. Violet is strong enough and passes unchanged on every preset.
        EXPECT_EQ(effectiveAccentColor(grey).rgba(), palette.isDark ? 0xFFD4D4D4u : 0xFF4D4D4Du)
            << palette.id.toStdString();
        const AppTheme violet {palette, argb(0xFF8B5CF6)};
        EXPECT_EQ(effectiveAccentColor(violet).rgba(), 0xFF8B5CF6u);
    }
}

TEST(AppThemeTest, OnAccentAndTint)
{
    struct Case
    {
        const char *palette;
        quint32 accent, onAccent, tint;
    };
    // The tint is the effective accent with alpha 0x1F. In the last row the grey first becomes
    // 0xFF4D4D4D, which is dark enough for white on top; on dunkel the same grey stays light and
    // gets 0xFF111111.
    const Case cases[] = {
        {"dunkel", 0xFFFFFFFF, 0xFF111111, 0x1FFFFFFF},
        {"dunkel", 0xFF8B5CF6, 0xFFFFFFFF, 0x1F8B5CF6},
        {"dunkel", 0xFFD4D4D4, 0xFF111111, 0x1FD4D4D4},
        {"hell", 0xFFD4D4D4, 0xFFFFFFFF, 0x1F4D4D4D}, // the effective accent decides
    };
    for (const Case &c : cases) {
        // Both ids are known presets, so the darkMode argument of true has no effect, not even for
        // hell.
        const AppTheme theme {presetPalette(QString::fromLatin1(c.palette), true), argb(c.accent)};
        EXPECT_EQ(onAccentColor(theme).rgba(), c.onAccent) << c.palette << std::hex << c.accent;
        EXPECT_EQ(accentTint(theme).rgba(), c.tint) << c.palette << std::hex << c.accent;
    }
}

TEST(AppThemeTest, LerpSwitchesPaletteAtHalfAndFadesAccent)
{
    const AppTheme dark = test::darkTheme();
    const AppTheme light {presetPalette(QStringLiteral("hell"), false), argb(0xFF3B82F6)};
    // Without a second theme there is nothing to blend towards, so the theme itself comes back at
    // any fraction.
    EXPECT_EQ(dark.lerp(std::nullopt, 0.7), dark);
    EXPECT_EQ(dark.lerp(light, 0.0), dark);
    // A palette is never mixed: 0.49 still has the old one and 0.5 already the new one. Only the
    // accent moves gradually.
    EXPECT_EQ(dark.lerp(light, 0.49).palette.id, QLatin1String("dunkel"));
    EXPECT_EQ(dark.lerp(light, 0.5).palette.id, QLatin1String("hell"));
    EXPECT_EQ(dark.lerp(light, 1.0), light);
    EXPECT_EQ(dark.lerp(light, 0.25).accent, mix(dark.accent, light.accent, 0.25));
    EXPECT_EQ(dark.lerp(light, 0.75).accent, mix(dark.accent, light.accent, 0.75));
}

// A theme change installs the blend of the two themes step by step over 200 ms: the accent
// fades, the palette flips at the midpoint, the end installs the new theme itself.
TEST(ThemeTransitionTest, InstallsTheBlendOverTwoHundredMilliseconds)
{
    const AppTheme dark = test::darkTheme();
    const AppTheme light {presetPalette(QStringLiteral("hell"), false), argb(0xFF3B82F6)};
    // Declared before the transition because the callback holds a reference to it, and the list
    // must outlive the transition.
    QList<AppTheme> installed;
    ThemeTransition transition(dark, [&](const AppTheme &theme) { installed << theme; });
    // Constructing the transition already installs the starting theme, once.
    ASSERT_EQ(installed, QList<AppTheme> {dark});

    QSignalSpy finished(&transition, &ThemeTransition::finished);
    transition.setTarget(light);
    EXPECT_TRUE(transition.isRunning());
    struct Step
    {
        int ms;
        QString palette;
        double accent; // fraction of the way to the new accent
    };
    const Step steps[]
        = {{50, QStringLiteral("dunkel"), 0.25}, {99, QStringLiteral("dunkel"), 0.495},
            {100, QStringLiteral("hell"), 0.5}, {150, QStringLiteral("hell"), 0.75}};
    for (const Step &step : steps) {
        // Seeking sets the time by hand, so the steps don't depend on the clock. The accent moves
        // evenly: 50 of 200 ms is 0.25 and 99 ms is 0.495, just short of the flip.
        transition.seek(step.ms);
        EXPECT_EQ(transition.shown().palette.id, step.palette) << step.ms;
        EXPECT_EQ(installed.last(), transition.shown()) << step.ms;
        EXPECT_EQ(transition.shown().accent, mix(dark.accent, light.accent, step.accent))
            << step.ms;
    }
    transition.finish();
    EXPECT_EQ(installed.last(), light);
    // The end is announced once, however many steps were shown before.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(transition.isRunning());

    // A new theme during a change starts from the blend shown; the same theme again is no change.
    transition.setTarget(dark);
    transition.seek(100);
    const AppTheme midway = transition.shown();
    transition.setTarget(light);
    // At time 0 the new run must show the blend it broke off from, not the dark theme it was
    // heading for, or the colours would jump.
    transition.seek(0);
    EXPECT_EQ(transition.shown(), midway);
    // This run isn't finished by hand. The spy runs the event loop until the animation ends on its
    // own, for at most five seconds.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(installed.last(), light);
    const qsizetype count = installed.size();
    transition.setTarget(light);
    EXPECT_FALSE(transition.isRunning());
    // Setting the theme already shown neither starts a run nor calls the callback again.
    EXPECT_EQ(installed.size(), count);
}

TEST(AppThemeTest, CardShadowsOnlyOnLightPalettes)
{
    EXPECT_TRUE(test::darkTheme().cardShadows().isEmpty());
    const QList<BoxShadow> shadows = test::lightTheme().cardShadows();
    // Fatal, since the next lines index both shadows. They are black with alpha 0x33 and 0x1F,
    // about 20 and 12 percent.
    ASSERT_EQ(shadows.size(), 2);
    EXPECT_EQ(shadows[0], (BoxShadow {argb(0x33000000), QPointF(0, 2), 4, 0}));
    EXPECT_EQ(shadows[1], (BoxShadow {argb(0x1F000000), QPointF(0, 16), 40, 0}));
}

TEST(ToolkitThemeTest, DarkAndLightDiffer)
{
    const ToolkitTheme dark = toolkitTheme(test::darkTheme());
    const ToolkitTheme light = toolkitTheme(test::lightTheme());
    EXPECT_EQ(dark.dialogElevation, 0);
    EXPECT_EQ(dark.menuElevation, 0);
    EXPECT_EQ(light.dialogElevation, 12);
    EXPECT_EQ(light.menuElevation, 8);
    // On a dark palette the check mark takes the page colour; on a light one it is plain white.
    EXPECT_EQ(dark.checkMark, test::darkTheme().palette.page);
    EXPECT_EQ(light.checkMark.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.onSecondary, test::darkTheme().palette.text);
    EXPECT_EQ(light.onSecondary.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.onError.rgba(), 0xFF000000u);
    EXPECT_EQ(light.onError.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.tooltipBackground.rgba(), 0xFF3B3B3Bu);
    EXPECT_EQ(light.tooltipBackground.rgba(), 0xFF1C1C1Cu);
    EXPECT_EQ(dark.surface, test::darkTheme().palette.bar);
    // The selection is the accent with alpha 0x4D, about 30 percent.
    EXPECT_EQ(dark.selection.rgba(), 0x4D8B5CF6u);

    // A white accent needs dark content on top, so onPrimary becomes 0xFF111111 here while violet
    // keeps white.
    const AppTheme white {test::darkTheme().palette, argb(0xFFFFFFFF)};
    EXPECT_EQ(toolkitTheme(white).onPrimary.rgba(), 0xFF111111u);
    EXPECT_EQ(dark.onPrimary.rgba(), 0xFFFFFFFFu);
}

TEST(ToolkitThemeTest, InstalledThemeReachesViews)
{
    const AppTheme light = test::lightTheme();
    test::useTheme(light);
    QWidget window;
    // Declared after its parent, so it is destroyed first and the window doesn't delete it a
    // second time.
    QWidget child(&window);
    // The child has no theme of its own and gets the installed one.
    EXPECT_EQ(appThemeOf(&child), light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), light.palette.page);
    // The font is found because main registers the bundled fonts before any test runs.
    EXPECT_TRUE(QApplication::font().families().contains(QStringLiteral("IBM Plex Mono")));

    // A window can carry its own theme.
    const AppTheme nord {presetPalette(QStringLiteral("nord"), true), argb(0xFF10B981)};
    // Set on the window, but seen by the child too: the nearest theme up the parent chain wins
    // over the application's.
    setAppThemeContext(&window, nord);
    EXPECT_EQ(appThemeOf(&child), nord);
    // Puts back the dark theme that main installed, so later tests don't inherit the light one. A
    // null view then reads the application's theme.
    test::useTheme(test::darkTheme());
    EXPECT_EQ(appThemeOf(nullptr), test::darkTheme());
}

TEST(ThemedBorderTest, HairlineAlongTheTopOnly)
{
    EXPECT_EQ(themedBorder(test::lightTheme(), 14), (ThemedBorder {argb(0xFFFFFFFF), 14}));
    EXPECT_FALSE(themedBorder(test::lightTheme(), 14) == themedBorder(test::lightTheme(), 7));

    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    // On black, any red in a pixel can only come from the border.
    image.fill(Qt::black);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        themedBorder(test::lightTheme(), 10).paint(painter, QRectF(0, 0, 60, 40));
        // A rectangle of zero width must draw nothing and must not disturb the first border.
        themedBorder(test::lightTheme(), 10).paint(painter, QRectF(0, 0, 0, 40)); // nothing
    }
    EXPECT_GT(qRed(image.pixel(30, 0)), 200); // bright at the top edge
    EXPECT_EQ(qRed(image.pixel(30, 20)), 0); // nothing below the band
    EXPECT_EQ(qRed(image.pixel(0, 30)), 0); // the sides fade out within the band
    EXPECT_EQ(qRed(image.pixel(30, 39)), 0); // and no bottom edge
}

} // namespace
} // namespace tav::ui
