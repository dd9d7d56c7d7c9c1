#pragma once

#include "ui/shortcuts/shortcut_registry.h"

#include <QList>
#include <QString>

#include <optional>

namespace tav::settings {

class SettingsNotifier;

// What the recorder needs of a key event, whatever the toolkit reported.
struct RecorderKey
{
    enum class Phase { down, repeat, up };
    // The keys the recorder treats apart. Modifiers are Control, Shift, Alt, Meta (left, right
    // or either), Caps Lock, Fn, and on Linux AltGr, Super, Hyper, Num Lock and the level-5
    // shift: pressed alone they record nothing.
    enum class Role { other, modifier, escape, enter };

    Phase phase = Phase::down;
    Role role = Role::other;
    quint32 physicalKey = 0; // USB HID usage
    quint32 logicalKey = 0; // the matcher's logical key id
    // The logical key's own label, upper-cased, when it is exactly one character; else empty.
    QString characterLabel;
    bool meta = false;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    bool noModifiers() const { return !meta && !ctrl && !alt && !shift; }
};

// The binding of a key-down, or none for a modifier key. With Option held the logical key id
// is 0 and the label comes from the key-label table first (so Option+Q is "Q", not the
// character Option produces); without it the key's own character comes first. "?" when neither
// gives a label.
std::optional<ui::ShortcutBinding> recordBinding(const RecorderKey &key);

// The recording state of one shortcut row and what its keys do.
class KeyRecorder
{
public:
    explicit KeyRecorder(QString actionId);

    const QString &actionId() const { return m_actionId; }
    bool isRecording() const { return m_recording; }
    const std::optional<ui::ShortcutBinding> &pending() const { return m_pending; }
    const QList<ui::ShortcutDef> &conflicts() const { return m_conflicts; }

    // Recording on; pending binding and conflicts cleared.
    void start();
    // Recording off; pending binding and conflicts cleared.
    void stop();

    // A binding to store now, with the actions that lose theirs to it.
    struct Apply
    {
        ui::ShortcutBinding binding;
        QList<ui::ShortcutDef> conflicts;
    };
    struct Outcome
    {
        bool consumed = false;
        // Set when a binding is to be applied (applyRecordedBinding, then stop()).
        std::optional<Apply> apply;
    };

    // A key while the row has the keyboard: not consumed unless recording; every event consumed
    // while recording. Escape alone stops; Enter alone applies a pending binding; a modifier
    // alone keeps recording; any other key-down records a binding, which is applied at once
    // without conflicts and held pending with them.
    Outcome handleKey(const RecorderKey &key, const ui::ShortcutBindings &active);

private:
    QString m_actionId;
    bool m_recording = false;
    std::optional<ui::ShortcutBinding> m_pending;
    QList<ui::ShortcutDef> m_conflicts;
};

// Gives the action the binding and every conflicting action the action's previous binding (read
// before any change), one write after the other: with one conflict the two swap their keys.
// Stops at the first write that fails; true when all were stored.
bool applyRecordedBinding(SettingsNotifier &settings, const ui::ShortcutBindings &active,
    const QString &actionId, const ui::ShortcutBinding &binding,
    const QList<ui::ShortcutDef> &conflicts);

} // namespace tav::settings
