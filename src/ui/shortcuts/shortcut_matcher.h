#pragma once

#include "model/records/enums.h"
#include "ui/shortcuts/shortcut_registry.h"

#include <optional>

class QKeyEvent;

namespace tav::ui {

// What the matcher needs of a key event.
struct KeyInput
{
    enum class Kind { down, repeat, up };
    Kind kind = Kind::down;
    quint32 physicalKey = 0; // USB HID usage
    quint32 logicalKey = 0; // lower-case character code for letters and digits
    bool meta = false; // Command (Control elsewhere)
    bool ctrl = false; // Control (Meta elsewhere)
    bool alt = false;
    bool shift = false;
};

// Whether a binding matches a key: alt bindings and bindings without a logical key compare the
// physical key, others the logical key; all four modifiers must be equal.
bool bindingMatches(const ShortcutBinding &binding, const KeyInput &key);

// The id of the first registry entry of the scope whose binding matches a key-down, or none.
// While a text field has the focus, bindings without meta, ctrl or alt are skipped so that
// plain and Shift-only keys reach the field.
std::optional<QString> matchShortcut(const ShortcutBindings &bindings, model::ShortcutScope scope,
    const KeyInput &key, bool textFieldFocused);

// The key input of a toolkit key event (the physical key from the native code, falling back to
// the key's usual position on a US keyboard when the event carries no native code).
KeyInput keyInputOf(const QKeyEvent &event);

// The adapter screens call from their key handlers.
std::optional<QString> matchShortcut(
    const ShortcutBindings &bindings, model::ShortcutScope scope, const QKeyEvent &event);

// True when the keyboard focus lies in an editable text field.
bool isTextFieldFocused();

// Whether the Command, Control, Option or Shift key (in the binding's sense) is held now.
bool isMetaPressed();
bool isControlPressed();
bool isAltPressed();
bool isShiftPressed();

} // namespace tav::ui
