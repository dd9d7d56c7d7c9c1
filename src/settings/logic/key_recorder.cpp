/*
 * Turns the keys pressed in a shortcut row into a binding and stores it. While recording is on,
 * handleKey passes an ordinary key-down through recordBinding and compares the result with the
 * active bindings. A free binding goes straight back to the caller, a clashing one waits in
 * m_pending beside m_conflicts until Enter confirms it. The recorder writes no setting itself: the
 * caller passes the outcome to applyRecordedBinding and then calls stop().
 */
#include "settings/logic/key_recorder.h"

#include "settings/logic/settings_notifier.h"
#include "settings/logic/shortcut_conflicts.h"

namespace tav::settings {

std::optional<ui::ShortcutBinding> recordBinding(const RecorderKey &key)
{
    if (key.role == RecorderKey::Role::modifier)
        return std::nullopt;
    ui::ShortcutBinding binding;
    binding.physicalKey = key.physicalKey;
    binding.logicalKey = key.alt ? 0 : key.logicalKey;
    const std::optional<QString> tableLabel = ui::keyLabelFor(key.physicalKey);
    const std::optional<QString> characterLabel
        = key.characterLabel.isEmpty() ? std::nullopt : std::optional<QString>(key.characterLabel);
    const std::optional<QString> label = key.alt ? (tableLabel ? tableLabel : characterLabel)
                                                 : (characterLabel ? characterLabel : tableLabel);
    binding.label = label.value_or(QStringLiteral("?"));
    binding.meta = key.meta;
    binding.ctrl = key.ctrl;
    binding.alt = key.alt;
    binding.shift = key.shift;
    return binding;
}

KeyRecorder::KeyRecorder(QString actionId)
    : m_actionId(std::move(actionId))
{ }

void KeyRecorder::start()
{
    m_recording = true;
    m_pending.reset();
    m_conflicts.clear();
}

void KeyRecorder::stop()
{
    m_recording = false;
    m_pending.reset();
    m_conflicts.clear();
}

KeyRecorder::Outcome KeyRecorder::handleKey(
    const RecorderKey &key, const ui::ShortcutBindings &active)
{
    if (!m_recording)
        return {};
    if (key.phase != RecorderKey::Phase::down)
        return {.consumed = true, .apply = std::nullopt};
    // Only the bare key cancels; Ctrl+Escape goes on below and can be recorded as a binding.
    if (key.role == RecorderKey::Role::escape && key.noModifiers()) {
        stop();
        return {.consumed = true, .apply = std::nullopt};
    }
    // Without a pending binding a bare Enter falls through and is recorded like other keys; with
    // one it confirms, so it cannot replace the pending choice.
    if (m_pending && key.role == RecorderKey::Role::enter && key.noModifiers())
        return {.consumed = true, .apply = Apply {*m_pending, m_conflicts}};
    const std::optional<ui::ShortcutBinding> binding = recordBinding(key);
    if (!binding)
        return {.consumed = true, .apply = std::nullopt};
    QList<ui::ShortcutDef> conflicts = findBindingConflicts(m_actionId, *binding, active);
    if (!conflicts.isEmpty()) {
        // A later key with conflicts of its own replaces both members, so they stay a matching
        // pair.
        m_pending = binding;
        m_conflicts = std::move(conflicts);
        return {.consumed = true, .apply = std::nullopt};
    }
    return {.consumed = true, .apply = Apply {*binding, {}}};
}

bool applyRecordedBinding(SettingsNotifier &settings, const ui::ShortcutBindings &active,
    const QString &actionId, const ui::ShortcutBinding &binding,
    const QList<ui::ShortcutDef> &conflicts)
{
    const std::optional<ui::ShortcutDef> def = shortcutDef(actionId);
    // An action absent from active counts as holding its default, and one without a definition as
    // holding an empty binding.
    const ui::ShortcutBinding previous
        = active.value(actionId, def ? def->defaultBinding : ui::ShortcutBinding {});
    if (!settings.setShortcutBinding(actionId, binding))
        return false;
    // If the action held Ctrl+K and takes Ctrl+P from another action, that one now gets Ctrl+K.
    for (const ui::ShortcutDef &other : conflicts)
        if (!settings.setShortcutBinding(other.id, previous))
            return false;
    return true;
}

} // namespace tav::settings
