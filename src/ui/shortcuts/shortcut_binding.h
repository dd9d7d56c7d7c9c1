#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tav::ui {

// A key with its modifiers, as the shortcut registry and the settings keep it. The flags name
// the modifiers as macOS does: meta is Command (the Control key elsewhere), ctrl is Control (the
// Meta key elsewhere), alt is Option.
struct ShortcutBinding
{
    // The key's position: USB HID usage of the keyboard page (A is 0x70004).
    quint32 physicalKey = 0;
    // The character the key produces; letters and digits as their lower-case code (a is 97).
    // 0 means none.
    quint32 logicalKey = 0;
    // The key's caption ("A", "F5", "↵").
    QString label;
    bool meta = false;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    // The physical key when alt is set or there is no logical key, else the logical key.
    quint32 effectiveKey() const;
};

// Equal effective keys and modifier flags; the label takes no part.
bool bindingEquals(const ShortcutBinding &a, const ShortcutBinding &b);
inline bool operator==(const ShortcutBinding &a, const ShortcutBinding &b)
{
    return bindingEquals(a, b);
}
size_t qHash(const ShortcutBinding &binding, size_t seed = 0);

// How modifier names are written in labels.
enum class KeyLabelStyle {
    glyphs, // "⇧⌘Z", as on macOS
    words, // "Ctrl+Shift+Z", elsewhere
};

// The label style of the running system.
KeyLabelStyle systemKeyLabelStyle();

// The caption of a physical key from the key-label table, or none.
std::optional<QString> keyLabelFor(quint32 physicalKey);

// The lower-case code of a one-character label in a-z or 0-9, else 0.
quint32 logicalKeyFromLabel(const std::optional<QString> &label);

// The binding of a physical key with the given modifiers: its caption ("?" when the table has
// none) and the logical key derived from the caption.
struct ModifierFlags
{
    bool ctrl = false;
    bool meta = false;
    bool shift = false;
    bool alt = false;
};
ShortcutBinding defaultBinding(quint32 physicalKey, ModifierFlags modifiers = {});

// The stored text "<modifiers>|<physical key>|<label>|<logical key>" and back. parseBinding
// gives none for a text of other than 3 or 4 parts or a non-numeric physical key.
QString bindingText(const ShortcutBinding &binding);
std::optional<ShortcutBinding> parseBinding(const QString &text);

// "⌃⌥⇧⌘" then the key label in the glyph style; in the word style the same modifiers as the
// keys are named on this keyboard ("Ctrl" for meta, "Alt", "Shift", "Meta" for ctrl), joined by
// "+" with the key label last.
QString shortcutLabel(const ShortcutBinding &binding, KeyLabelStyle style);
QString shortcutLabel(const ShortcutBinding &binding);

} // namespace tav::ui
