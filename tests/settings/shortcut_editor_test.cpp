/*
 * Checks how a pressed key becomes a stored shortcut, how clashes with other shortcuts are swapped
 * or cancelled, and how shortcuts are listed and drawn as key caps. The recording tests build
 * synthetic key events and pass them to a KeyRecorder, mostly through the fixture's press(), which
 * stores a finished recording in settings held in memory. The bindings in force are derived again
 * from those settings, so each step sees the result of the one before. The remaining tests call
 * the recording, listing and text functions directly with fixed input.
 */
#include "settings/logic/key_recorder.h"
#include "settings/logic/settings_notifier.h"
#include "settings/logic/shortcut_conflicts.h"

#include <gtest/gtest.h>

namespace tav::settings {
namespace {

using model::ShortcutScope;

// Expects an upper-case letter, since codes count up from 'A': 'C' gives 0x70004 + 2 = 0x70006. A
// lower-case letter would land 32 codes too far.
quint32 letter(char c)
{
    return 0x70004 + static_cast<quint32>(c - 'A');
}

// A key-down of a letter with the modifiers.
RecorderKey letterKey(char c, ui::ModifierFlags modifiers = {})
{
    RecorderKey key;
    key.physicalKey = letter(c);
    // The logical key is the lower-case character code even when shift is set, so 'V' gives 118,
    // while the label stays upper case.
    key.logicalKey = static_cast<quint32>(c - 'A' + 'a');
    key.characterLabel = QString(QChar(c));
    key.meta = modifiers.meta;
    key.ctrl = modifiers.ctrl;
    key.alt = modifiers.alt;
    key.shift = modifiers.shift;
    return key;
}

// Enter and Escape get fixed key codes, but a modifier gets no physical key. No role sets a
// character label, so a label recorded from one of these keys has to come from somewhere else.
RecorderKey roleKey(RecorderKey::Role role, ui::ModifierFlags modifiers = {})
{
    RecorderKey key;
    key.role = role;
    if (role == RecorderKey::Role::escape) {
        key.physicalKey = 0x70029;
        key.logicalKey = 0x01000000;
    } else if (role == RecorderKey::Role::enter) {
        key.physicalKey = 0x70028;
        key.logicalKey = 0x01000004;
    } else {
        key.logicalKey = 0x01000020;
    }
    key.meta = modifiers.meta;
    key.ctrl = modifiers.ctrl;
    key.alt = modifiers.alt;
    key.shift = modifiers.shift;
    return key;
}

// Keeps the order of the definitions, so comparing the result with a list also checks the order.
QStringList ids(const QList<ui::ShortcutDef> &defs)
{
    QStringList out;
    for (const ui::ShortcutDef &def : defs)
        out << def.id;
    return out;
}

// The settings in memory, with the effective bindings derived from them.
class ShortcutEditorTest : public ::testing::Test
{
protected:
    ShortcutEditorTest()
        : m_settings(SettingsStore(
            [this] { return m_stored; }, [this](const model::UserSettings &s) { m_stored = s; }))
    { }

    // Derived afresh on each call and never cached, so an override stored by press() shows up in
    // the next call.
    ui::ShortcutBindings active() const
    {
        return ui::effectiveShortcutBindings(m_settings.value());
    }

    // Runs a key through the recorder and applies what it asks for, as the row does.
    KeyRecorder::Outcome press(KeyRecorder &recorder, const RecorderKey &key)
    {
        KeyRecorder::Outcome outcome = recorder.handleKey(key, active());
        if (outcome.apply) {
            applyRecordedBinding(m_settings, active(), recorder.actionId(), outcome.apply->binding,
                outcome.apply->conflicts);
            // Stopping comes last because the recorder's action id is still needed to store the
            // binding. A key that only leaves a swap pending has nothing to apply, so recording
            // goes on.
            recorder.stop();
        }
        return outcome;
    }

    // Must stay declared before m_settings: members are built in this order, and the store's
    // callbacks read and write this object.
    model::UserSettings m_stored;
    SettingsNotifier m_settings;
};

TEST_F(ShortcutEditorTest, TheDefaultRegistryHasNoDuplicates)
{
    EXPECT_TRUE(duplicateBindingIds(active()).isEmpty());
    // Command+C is bound in three scopes that never meet.
    EXPECT_TRUE(findBindingConflicts(
        QStringLiteral("home.copy"), ui::defaultBinding(letter('C'), {.meta = true}), active())
                    .isEmpty());
}

TEST_F(ShortcutEditorTest, ASwapWithEnterStoresBothOverrides)
{
    KeyRecorder recorder(QStringLiteral("brainstorm.copy"));
    recorder.start();
    press(recorder, letterKey('V', {.meta = true}));
    ASSERT_TRUE(recorder.pending());
    EXPECT_EQ(ids(recorder.conflicts()), QStringList {QStringLiteral("brainstorm.paste")});
    EXPECT_EQ(conflictLine(recorder.conflicts()),
        QStringLiteral("Used by “Paste at cursor position” · enter swaps"));
    EXPECT_TRUE(m_stored.shortcutOverrides.isEmpty()) << "nothing stored before Enter";

    const KeyRecorder::Outcome entered = press(recorder, roleKey(RecorderKey::Role::enter));
    EXPECT_TRUE(entered.consumed);
    EXPECT_FALSE(recorder.isRecording());
    // The stored text holds the modifier, the physical key in decimal, the label and the logical
    // key. For V that is 0x70004 + 21 = 458777 and 'v' = 118.
    EXPECT_EQ(m_stored.shortcutOverrides.value(QStringLiteral("brainstorm.copy")),
        QStringLiteral("meta|458777|V|118"));
    // Paste receives the combination that copy gave up: C is 0x70004 + 2 = 458758, with 'c' = 99.
    EXPECT_EQ(m_stored.shortcutOverrides.value(QStringLiteral("brainstorm.paste")),
        QStringLiteral("meta|458758|C|99"));
    EXPECT_TRUE(duplicateBindingIds(active()).isEmpty());
}

TEST_F(ShortcutEditorTest, AGlobalClashMovesTheProblemAndMarksAllThreeRows)
{
    KeyRecorder recorder(QStringLiteral("home.copy"));
    recorder.start();
    press(recorder, letterKey('K', {.meta = true}));
    EXPECT_EQ(ids(recorder.conflicts()), QStringList {QStringLiteral("global.search")});
    press(recorder, roleKey(RecorderKey::Role::enter));
    // The swap hands Command+C to global.search. The global scope meets the other scopes, so it
    // now clashes with the copy actions of brainstorm and tasks, which still use that combination.
    // home.copy has moved to Command+K and is not in the set.
    const QSet<QString> duplicates = duplicateBindingIds(active());
    EXPECT_EQ(duplicates,
        (QSet<QString> {QStringLiteral("global.search"), QStringLiteral("brainstorm.copy"),
            QStringLiteral("tasks.copy")}));
}

TEST_F(ShortcutEditorTest, EscapeDuringAPendingSwapStoresNothing)
{
    KeyRecorder recorder(QStringLiteral("brainstorm.copy"));
    recorder.start();
    press(recorder, letterKey('V', {.meta = true}));
    // Another combination replaces the pending one.
    press(recorder, letterKey('D', {.meta = true}));
    // Only the clash of the latest combination is listed; brainstorm.paste from the first one is
    // gone.
    EXPECT_EQ(ids(recorder.conflicts()), QStringList {QStringLiteral("brainstorm.duplicate")});
    const KeyRecorder::Outcome escaped = press(recorder, roleKey(RecorderKey::Role::escape));
    EXPECT_TRUE(escaped.consumed);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.pending());
    EXPECT_TRUE(m_stored.shortcutOverrides.isEmpty());
}

TEST_F(ShortcutEditorTest, ModifiersAloneRecordNothing)
{
    // This action is chosen because the last step records its own default, which must leave the
    // overrides empty.
    KeyRecorder recorder(QStringLiteral("home.addEvent"));
    // Not recording: nothing is consumed.
    EXPECT_FALSE(recorder.handleKey(letterKey('A'), active()).consumed);
    recorder.start();
    // Shift alone (and AltGr, which the toolkit reports as a modifier) keeps recording.
    EXPECT_TRUE(press(recorder, roleKey(RecorderKey::Role::modifier, {.shift = true})).consumed);
    EXPECT_TRUE(press(recorder, roleKey(RecorderKey::Role::modifier)).consumed);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_FALSE(recorder.pending());
    // Releases and repeats are taken and change nothing.
    RecorderKey release = letterKey('Q');
    release.phase = RecorderKey::Phase::up;
    RecorderKey repeat = letterKey('Q');
    repeat.phase = RecorderKey::Phase::repeat;
    EXPECT_TRUE(press(recorder, release).consumed);
    EXPECT_TRUE(press(recorder, repeat).consumed);
    EXPECT_TRUE(recorder.isRecording());
    // Shift+A without a clash is stored at once: it is home.addEvent's default, so no override.
    press(recorder, letterKey('A', {.shift = true}));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(m_stored.shortcutOverrides.isEmpty());
    EXPECT_TRUE(ui::bindingEquals(active().value(QStringLiteral("home.addEvent")),
        ui::defaultBinding(letter('A'), {.shift = true})));
}

TEST_F(ShortcutEditorTest, RecordedBindingsTakeTheirLabelAndKeyByTheRules)
{
    // With Alt held, the typed character is ignored: the label comes from the physical key, and
    // the logical key is recorded as 0.
    RecorderKey optionQ = letterKey('Q', {.alt = true});
    optionQ.characterLabel = QStringLiteral("Œ"); // what Option+Q types on a Mac
    optionQ.logicalKey = 0x153;
    RecorderKey unlabelled;
    unlabelled.physicalKey = 0x70064; // no caption in the table
    unlabelled.logicalKey = 0x010000A0;
    RecorderKey shiftEscape = roleKey(RecorderKey::Role::escape, {.shift = true});
    RecorderKey digit = letterKey('A');
    // One past letter('Z'), which is 0x7001D, so this is no longer a letter key. The fields taken
    // over from 'A' are all replaced below.
    digit.physicalKey = 0x7001E;
    digit.logicalKey = '!';
    digit.characterLabel = QStringLiteral("!");
    digit.shift = true;
    const struct
    {
        const char *name;
        RecorderKey key;
        quint32 logical;
        const char *label;
    } cases[] = {
        {"Alt+Q by its position", optionQ, 0, "Q"},
        {"no caption anywhere", unlabelled, 0x010000A0, "?"},
        {"Escape with a modifier is a key", shiftEscape, 0x01000000, "Esc"},
        {"the character first without Option", digit, '!', "!"},
    };
    for (const auto &c : cases) {
        const std::optional<ui::ShortcutBinding> recorded = recordBinding(c.key);
        // Has to be an ASSERT, as the lines below dereference the optional.
        ASSERT_TRUE(recorded) << c.name;
        EXPECT_EQ(recorded->logicalKey, c.logical) << c.name;
        EXPECT_EQ(recorded->label, QString::fromUtf8(c.label)) << c.name;
        EXPECT_EQ(recorded->physicalKey, c.key.physicalKey) << c.name;
    }
    EXPECT_FALSE(recordBinding(roleKey(RecorderKey::Role::modifier)));
}

TEST_F(ShortcutEditorTest, TheListFollowsTheSearchOrTheScope)
{
    // A search ignores case and surrounding spaces, and it overrides the scope: global is passed,
    // yet the matches come from three other scopes.
    const QList<ui::ShortcutDef> undo
        = shownShortcuts(QStringLiteral("  UNDO "), ShortcutScope::global);
    EXPECT_EQ(ids(undo),
        (QStringList {QStringLiteral("home.undo"), QStringLiteral("brainstorm.undo"),
            QStringLiteral("tasks.undo")}));
    QStringList scopes;
    for (const ui::ShortcutDef &def : undo)
        scopes << shortcutScopeLabel(def.scope);
    EXPECT_EQ(scopes,
        (QStringList {
            QStringLiteral("Home"), QStringLiteral("Brainstorm"), QStringLiteral("Boards")}));
    // With an empty search the scope decides. These counts follow the default registry and change
    // when a shortcut is added to either scope.
    EXPECT_EQ(shownShortcuts(QString(), ShortcutScope::global).size(), 2);
    EXPECT_EQ(shownShortcuts(QString(), ShortcutScope::tasks).size(), 5);
    // The message shows the search text trimmed but with its case kept.
    EXPECT_EQ(
        noShortcutsText(QStringLiteral("  Zzz ")), QStringLiteral("No shortcut matches “Zzz”."));
    EXPECT_EQ(noShortcutsText(QString()), QStringLiteral("No shortcuts in this section yet."));
}

TEST_F(ShortcutEditorTest, KeyCapsShowOneCapPerModifierThenTheKey)
{
    const ui::ShortcutBinding redo = ui::defaultBinding(letter('Z'), {.meta = true, .shift = true});
    EXPECT_EQ(keyCapTexts(redo, ui::KeyLabelStyle::glyphs),
        (QStringList {QStringLiteral("⇧"), QStringLiteral("⌘"), QStringLiteral("Z")}));
    // In the words style meta reads "Ctrl" and comes before Shift, whereas the glyphs put ⇧ before
    // ⌘.
    EXPECT_EQ(keyCapTexts(redo, ui::KeyLabelStyle::words),
        (QStringList {QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("Z")}));
    const ui::ShortcutBinding all
        = ui::defaultBinding(letter('F'), {.ctrl = true, .meta = true, .shift = true, .alt = true});
    EXPECT_EQ(keyCapTexts(all, ui::KeyLabelStyle::glyphs).join(QString()), QStringLiteral("⌃⌥⇧⌘F"));
    // Compared with shortcutLabel() instead of a literal, so the caps and the one-line label
    // cannot drift apart in wording or order.
    EXPECT_EQ(keyCapTexts(all, ui::KeyLabelStyle::words).join(u'+'),
        ui::shortcutLabel(all, ui::KeyLabelStyle::words));
}

} // namespace
} // namespace tav::settings
