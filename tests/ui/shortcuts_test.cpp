/*
 * Checks keyboard shortcuts from stored text to matched action. The registry's defaults are merged
 * with the user's text overrides into one set of bindings, and the matcher then looks through that
 * set by scope, modifiers and key. Most matcher tests build their key input by hand, so they need
 * no window. The last two go through real toolkit events, where modifiers are swapped and the
 * focused widget has a say.
 */
#include "model/records/user_settings.h"
#include "ui/shortcuts/shortcut_matcher.h"
#include "ui/shortcuts/shortcut_registry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

namespace tav::ui {
namespace {

using model::ShortcutScope;

// Physical key codes. Stored bindings write them in decimal, so kA is 458756, kZ is 458781 and kF5
// is 458814 in the texts below.
constexpr quint32 kA = 0x70004, kF = 0x70009, kW = 0x7001A, kZ = 0x7001D, kF5 = 0x7003E;

// Builds a key input without a toolkit event. KeyInput takes its modifiers by position as meta,
// ctrl, alt, shift, while the designated initializers of ModifierFlags must run ctrl, meta, shift,
// alt. All are plain flags, so a mixed-up order here would still compile and test the wrong keys.
KeyInput key(quint32 physical, quint32 logical, ModifierFlags mods = {},
    KeyInput::Kind kind = KeyInput::Kind::down)
{
    return KeyInput {kind, physical, logical, mods.meta, mods.ctrl, mods.alt, mods.shift};
}

// Takes the same path as user overrides, but from untouched settings, so tests compare against
// what a new user gets.
ShortcutBindings defaults()
{
    return effectiveShortcutBindings(model::UserSettings {});
}

TEST(ShortcutRegistryTest, ThirtyTwoEntriesWithDefaults)
{
    const QList<ShortcutDef> &registry = defaultShortcuts();
    // Fatal on purpose: the cases below index up to 31, which would run out of range in a shorter
    // list.
    ASSERT_EQ(registry.size(), 32);
    QSet<QString> ids;
    for (const ShortcutDef &entry : registry)
        ids.insert(entry.id);
    // The set drops duplicates, so 32 here proves that no id is used twice.
    EXPECT_EQ(ids.size(), 32);
    EXPECT_EQ(registry.first().id, QLatin1String("global.sidebarToggle"));
    EXPECT_EQ(registry.last().id, QLatin1String("tasks.redo"));

    struct Case
    {
        int index;
        const char *id;
        const char *glyphs;
        const char *words;
    };
    // Each row pins a position, since order in the registry decides between equal bindings. The
    // words follow the toolkit's names: ctrl shows as ⌃ in glyphs but as Meta in words, and meta
    // shows as ⌘ and Ctrl.
    const Case cases[] = {
        {0, "global.sidebarToggle", "⌘B", "Ctrl+B"},
        {2, "home.addEvent", "⇧A", "Shift+A"},
        {8, "home.redo", "⇧⌘Z", "Ctrl+Shift+Z"},
        {10, "brainstorm.fitText", "⌃F", "Meta+F"},
        {18, "brainstorm.zoomIn", "⌥W", "Alt+W"},
        {23, "brainstorm.tidy", "⌥T", "Alt+T"},
        {31, "tasks.redo", "⇧⌘Z", "Ctrl+Shift+Z"},
    };
    for (const Case &c : cases) {
        const ShortcutDef &entry = registry.at(c.index);
        EXPECT_EQ(entry.id, QLatin1String(c.id));
        EXPECT_EQ(shortcutLabel(entry.defaultBinding, KeyLabelStyle::glyphs),
            QString::fromUtf8(c.glyphs));
        EXPECT_EQ(
            shortcutLabel(entry.defaultBinding, KeyLabelStyle::words), QString::fromUtf8(c.words));
    }
    // 122 is lower-case z although the binding has shift: the logical key is stored unshifted.
    // 458781 is kZ.
    EXPECT_EQ(registry.at(8).defaultBinding.logicalKey, 122u);
    EXPECT_EQ(registry.at(8).defaultBinding.physicalKey, 458781u);
}

TEST(ShortcutBindingTest, KeyLabelsAndLogicalKeys)
{
    EXPECT_EQ(keyLabelFor(kA), QStringLiteral("A"));
    EXPECT_EQ(keyLabelFor(0x70027), QStringLiteral("0"));
    EXPECT_EQ(keyLabelFor(0x70045), QStringLiteral("F12"));
    EXPECT_EQ(keyLabelFor(0x70028), QStringLiteral("↵"));
    EXPECT_EQ(keyLabelFor(0x70031), QStringLiteral("\\"));
    EXPECT_EQ(keyLabelFor(0x70032), std::nullopt);
    // Only a label of one letter or digit yields a logical key, namely the code of its lower-case
    // character: A gives 97 and 7 gives 55. F5, ↵ and a missing label give 0.
    EXPECT_EQ(logicalKeyFromLabel(QStringLiteral("A")), 97u);
    EXPECT_EQ(logicalKeyFromLabel(QStringLiteral("7")), 55u);
    EXPECT_EQ(logicalKeyFromLabel(QStringLiteral("F5")), 0u);
    EXPECT_EQ(logicalKeyFromLabel(QStringLiteral("↵")), 0u);
    EXPECT_EQ(logicalKeyFromLabel(std::nullopt), 0u);

    // A key without a label still makes a binding, with a question mark as label and 0 as logical
    // key.
    const ShortcutBinding unknown = defaultBinding(0x70032, {.meta = true});
    EXPECT_EQ(unknown.label, QLatin1String("?"));
    EXPECT_EQ(unknown.logicalKey, 0u);
}

TEST(ShortcutBindingTest, StoredTextRoundTrip)
{
    const ShortcutBinding redo = defaultBinding(kZ, {.meta = true, .shift = true});
    // The parts are modifiers, physical key, label and logical key. Without modifiers the first
    // part is empty but its separator stays, as in the F5 text below.
    EXPECT_EQ(bindingText(redo), QStringLiteral("meta+shift|458781|Z|122"));
    const ShortcutBinding f5 = defaultBinding(kF5);
    EXPECT_EQ(bindingText(f5), QStringLiteral("|458814|F5|0"));
    const ShortcutBinding all
        = defaultBinding(kA, {.ctrl = true, .meta = true, .shift = true, .alt = true});
    for (const ShortcutBinding &b : {redo, f5, all}) {
        const auto parsed = parseBinding(bindingText(b));
        ASSERT_TRUE(parsed);
        // Equality ignores the label and looks at only one of the two keys, so the fields are
        // compared one by one as well.
        EXPECT_TRUE(bindingEquals(*parsed, b));
        EXPECT_EQ(parsed->label, b.label);
        EXPECT_EQ(parsed->logicalKey, b.logicalKey);
        EXPECT_EQ(parsed->physicalKey, b.physicalKey);
    }

    // Three parts: the logical key comes from the label.
    const auto three = parseBinding(QStringLiteral("meta|458756|A"));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->logicalKey, 97u);
    EXPECT_TRUE(three->meta);
    EXPECT_FALSE(three->shift);
    // Unknown words are ignored; a bad logical key reads 0.
    const auto odd = parseBinding(QStringLiteral("hyper+alt|458756|A|x"));
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->alt);
    EXPECT_FALSE(odd->meta);
    EXPECT_EQ(odd->logicalKey, 0u);

    // Rejected are two parts, five parts, a physical key that is no number, empty text and a
    // negative key. A bad physical key fails the whole text, unlike a bad logical key.
    for (const char *bad : {"meta|458756", "meta|458756|A|97|x", "meta|abc|A|97", "", "|-1|A"})
        EXPECT_FALSE(parseBinding(QString::fromLatin1(bad))) << bad;
}

TEST(ShortcutBindingTest, EqualityIgnoresLabelAndUsesEffectiveKey)
{
    ShortcutBinding a = defaultBinding(kA, {.meta = true});
    ShortcutBinding b = a;
    b.label = QStringLiteral("Other");
    EXPECT_TRUE(bindingEquals(a, b));
    // Equal bindings must hash alike, or hashed containers would miss them, so the hash has to
    // leave out the label too.
    EXPECT_EQ(qHash(a), qHash(b));
    b.physicalKey = kW; // the logical key decides without alt
    EXPECT_TRUE(bindingEquals(a, b));
    b.shift = true;
    EXPECT_FALSE(bindingEquals(a, b));
    // With alt the physical key decides.
    ShortcutBinding c = defaultBinding(kA, {.alt = true});
    ShortcutBinding d = c;
    // The logical keys are now 97 and 98, yet both bindings still sit on the physical key kA, so
    // they stay equal.
    d.logicalKey = 98;
    EXPECT_TRUE(bindingEquals(c, d));
    d.physicalKey = kW;
    EXPECT_FALSE(bindingEquals(c, d));
}

TEST(ShortcutBindingsTest, OverridesFallBackToDefaults)
{
    model::UserSettings settings;
    // The first and the three-part text are usable, the middle three are malformed, and the last
    // names an id the registry doesn't have.
    settings.shortcutOverrides = {
        {QStringLiteral("home.undo"), QStringLiteral("|458814|F5|0")},
        {QStringLiteral("home.redo"), QStringLiteral("meta|458781")}, // two parts
        {QStringLiteral("home.copy"), QStringLiteral("a|b|c|d|e")}, // five parts
        {QStringLiteral("home.paste"), QStringLiteral("meta|V|V|118")}, // not a number
        {QStringLiteral("brainstorm.copy"), QStringLiteral("meta|458756|A")}, // three parts
        {QStringLiteral("unknown.id"), QStringLiteral("|458814|F5|0")},
    };
    const ShortcutBindings bindings = effectiveShortcutBindings(settings);
    // The result holds the registry's ids and nothing else: overrides replace values but don't add
    // entries.
    EXPECT_EQ(bindings.size(), 32);
    EXPECT_FALSE(bindings.contains(QStringLiteral("unknown.id")));
    EXPECT_EQ(bindings.value(QStringLiteral("home.undo")).label, QLatin1String("F5"));
    const ShortcutBindings def = defaults();
    for (const char *id : {"home.redo", "home.copy", "home.paste"})
        EXPECT_TRUE(bindingEquals(
            bindings.value(QString::fromLatin1(id)), def.value(QString::fromLatin1(id))))
            << id;
    // The stored text has no fourth part, so 97 is derived from the label A.
    EXPECT_EQ(bindings.value(QStringLiteral("brainstorm.copy")).logicalKey, 97u);
}

TEST(ShortcutMatcherTest, MatchesByScopeModifiersAndFocus)
{
    const ShortcutBindings b = defaults();
    struct Case
    {
        const char *what;
        ShortcutScope scope;
        KeyInput key;
        bool textField;
        std::optional<QString> expected;
    };
    const auto id = [](const char *s) { return std::optional<QString>(QString::fromLatin1(s)); };
    // In a text field, shift A has to type a letter and matches nothing, while cmd Z still works
    // there. The ∑ row is what alt can do to a logical key: the character is no longer w, so only
    // the physical key can find zoomIn.
    const Case cases[] = {
        {"cmd Z", ShortcutScope::home, key(kZ, 'z', {.meta = true}), false, id("home.undo")},
        {"shift cmd Z is redo, not undo", ShortcutScope::home,
            key(kZ, 'z', {.meta = true, .shift = true}), false, id("home.redo")},
        {"extra modifier", ShortcutScope::home, key(kZ, 'z', {.ctrl = true, .meta = true}), false,
            std::nullopt},
        {"scope decides", ShortcutScope::tasks, key(kZ, 'z', {.meta = true}), false,
            id("tasks.undo")},
        {"global scope only global", ShortcutScope::global, key(kZ, 'z', {.meta = true}), false,
            std::nullopt},
        {"shift A", ShortcutScope::brainstorm, key(kA, 'a', {.shift = true}), false,
            id("brainstorm.addNode")},
        {"shift A in a text field", ShortcutScope::brainstorm, key(kA, 'a', {.shift = true}), true,
            std::nullopt},
        {"cmd Z in a text field", ShortcutScope::brainstorm, key(kZ, 'z', {.meta = true}), true,
            id("brainstorm.undo")},
        {"alt uses the physical key", ShortcutScope::brainstorm,
            key(kW, 0x2211 /* ∑ */, {.alt = true}), false, id("brainstorm.zoomIn")},
        {"logical key without alt", ShortcutScope::home, key(kW, 'z', {.meta = true}), false,
            id("home.undo")},
        {"repeat is skipped", ShortcutScope::home,
            key(kZ, 'z', {.meta = true}, KeyInput::Kind::repeat), false, std::nullopt},
        {"key up is skipped", ShortcutScope::home, key(kZ, 'z', {.meta = true}, KeyInput::Kind::up),
            false, std::nullopt},
        {"control F", ShortcutScope::brainstorm, key(kF, 'f', {.ctrl = true}), false,
            id("brainstorm.fitText")},
        {"cmd F is not control F", ShortcutScope::brainstorm, key(kF, 'f', {.meta = true}), false,
            std::nullopt},
    };
    // An empty optional equals only another empty one, so rows without a match also fail if any id
    // comes back.
    for (const Case &c : cases)
        EXPECT_EQ(matchShortcut(b, c.scope, c.key, c.textField), c.expected) << c.what;
}

TEST(ShortcutMatcherTest, FirstEntryOfTheScopeWins)
{
    // Bind brainstorm.copy to what brainstorm.addNode already uses: addNode comes first.
    model::UserSettings settings;
    // 458756 is kA and 97 is a, so copy and addNode now have equal bindings within one scope.
    settings.shortcutOverrides.insert(
        QStringLiteral("brainstorm.copy"), QStringLiteral("shift|458756|A|97"));
    const ShortcutBindings b = effectiveShortcutBindings(settings);
    EXPECT_EQ(matchShortcut(b, ShortcutScope::brainstorm, key(kA, 'a', {.shift = true}), false),
        QStringLiteral("brainstorm.addNode"));
    // An override takes the place of the default instead of adding to it, so meta with c finds
    // nothing in this scope.
    EXPECT_EQ(matchShortcut(b, ShortcutScope::brainstorm, key(0x70006, 'c', {.meta = true}), false),
        std::nullopt);
}

TEST(ShortcutMatcherTest, KeyEventAdapter)
{
    // Control is the binding's meta, Meta its ctrl.
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"));
    KeyInput input = keyInputOf(undo);
    EXPECT_EQ(input.kind, KeyInput::Kind::down);
    EXPECT_EQ(input.physicalKey, kZ);
    EXPECT_EQ(input.logicalKey, 122u);
    EXPECT_TRUE(input.meta);
    EXPECT_FALSE(input.ctrl);

    QKeyEvent fit(QEvent::KeyPress, Qt::Key_F, Qt::MetaModifier);
    EXPECT_TRUE(keyInputOf(fit).ctrl);
    EXPECT_FALSE(keyInputOf(fit).meta);

    // The last argument marks auto-repeat. The event type is still KeyPress, so the adapter has to
    // check the flag to tell the two apart.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString(), true);
    EXPECT_EQ(keyInputOf(repeat).kind, KeyInput::Kind::repeat);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(keyInputOf(release).kind, KeyInput::Kind::up);

    // The native code wins over the toolkit key: xcb 25 is the W position on any layout.
    QKeyEvent azerty(QEvent::KeyPress, Qt::Key_Z, Qt::AltModifier, 25, 0, 0);
#ifndef Q_OS_MACOS
    EXPECT_EQ(keyInputOf(azerty).physicalKey, kW);
#endif

    const ShortcutBindings b = defaults();
    // This overload takes the toolkit event and finds out about text focus itself.
    EXPECT_EQ(matchShortcut(b, ShortcutScope::home, undo), QStringLiteral("home.undo"));
    EXPECT_EQ(matchShortcut(b, ShortcutScope::home, repeat), std::nullopt);
}

TEST(ShortcutMatcherTest, TextFieldFocus)
{
    // The window is on the stack and owns both children, which are deleted with it.
    QWidget window;
    auto *field = new QLineEdit(&window);
    auto *other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    field->setFocus();
    // Activation and focus may arrive as events, so they are processed before the focus is read.
    QApplication::processEvents();
    if (QApplication::focusWidget() != field)
        GTEST_SKIP() << "the platform gives no focus";
    EXPECT_TRUE(isTextFieldFocused());
    QKeyEvent shiftA(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    // The same event gives nothing here and addNode at the end. Only the focus differs between the
    // two calls.
    EXPECT_EQ(matchShortcut(defaults(), ShortcutScope::brainstorm, shiftA), std::nullopt);
    // A read-only field can't be typed into, so it doesn't hold shortcuts back even while it has
    // focus.
    field->setReadOnly(true);
    EXPECT_FALSE(isTextFieldFocused());
    field->setReadOnly(false);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(isTextFieldFocused());
    EXPECT_EQ(matchShortcut(defaults(), ShortcutScope::brainstorm, shiftA),
        QStringLiteral("brainstorm.addNode"));
}

} // namespace
} // namespace tav::ui
