/*
 * Turns Qt key events into plain key inputs and finds the shortcut of a scope that they trigger.
 * The physical key comes from the event's native codes, or else from its Qt key, while the logical
 * key comes from the Qt key alone. The search walks the default registry in order, letting a
 * binding passed in replace an entry's default. Whether an editable field has the focus decides if
 * bindings without meta, ctrl or alt take part.
 */
#include "ui/shortcuts/shortcut_matcher.h"

#include "platform/native_key_map.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tav::ui {
namespace {

// The usual position of a key on a US keyboard, for events without a native code (synthesised
// input).
quint32 usageOfQtKey(int key)
{
    // Letters are consecutive in both numberings, so the distance from A carries over: C is 2
    // further and gives 0x70006.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x70004 + static_cast<quint32>(key - Qt::Key_A);
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return 0x7001E + static_cast<quint32>(key - Qt::Key_1);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 0x7003A + static_cast<quint32>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_0:
        return 0x70027;
    case Qt::Key_Return:
    // The keypad's Enter is treated as the main Return key here.
    case Qt::Key_Enter:
        return 0x70028;
    case Qt::Key_Escape:
        return 0x70029;
    case Qt::Key_Backspace:
        return 0x7002A;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, though it is the same physical key.
    case Qt::Key_Backtab:
        return 0x7002B;
    case Qt::Key_Space:
        return 0x7002C;
    case Qt::Key_Minus:
        return 0x7002D;
    case Qt::Key_Equal:
        return 0x7002E;
    case Qt::Key_BracketLeft:
        return 0x7002F;
    case Qt::Key_BracketRight:
        return 0x70030;
    case Qt::Key_Backslash:
        return 0x70031;
    case Qt::Key_Semicolon:
        return 0x70033;
    case Qt::Key_Apostrophe:
        return 0x70034;
    case Qt::Key_QuoteLeft:
        return 0x70035;
    case Qt::Key_Comma:
        return 0x70036;
    case Qt::Key_Period:
        return 0x70037;
    case Qt::Key_Slash:
        return 0x70038;
    case Qt::Key_Delete:
        return 0x7004C;
    case Qt::Key_Right:
        return 0x7004F;
    case Qt::Key_Left:
        return 0x70050;
    case Qt::Key_Down:
        return 0x70051;
    case Qt::Key_Up:
        return 0x70052;
    default:
        return 0;
    }
}

// Key A (65) becomes 97, the form bindings store. Codes from 0x01000000 up are Qt's own numbers
// for keys such as Escape, not characters, so they pass through without case conversion.
quint32 logicalKeyOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return u'a' + static_cast<quint32>(key - Qt::Key_A);
    if (key > 0 && key < 0x01000000)
        return QChar::toLower(static_cast<char32_t>(key));
    return key > 0 ? static_cast<quint32>(key) : 0;
}

// Read-only fields don't count, so plain-key shortcuts keep working in them. A null widget gives
// false, as the casts yield null.
bool isEditable(const QWidget *widget)
{
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return false;
}

} // namespace

bool bindingMatches(const ShortcutBinding &binding, const KeyInput &key)
{
    // This is the same choice as in ShortcutBinding::effectiveKey and must change with it. It
    // depends on the binding alone: logical key 97 without alt matches the key that types A on any
    // layout, while with alt the position must match.
    const bool byLogical = !binding.alt && binding.logicalKey != 0;
    if (byLogical ? key.logicalKey != binding.logicalKey : key.physicalKey != binding.physicalKey)
        return false;
    // An extra modifier prevents a match, so a binding for meta with Z doesn't react to meta and
    // shift with Z.
    return key.meta == binding.meta && key.ctrl == binding.ctrl && key.alt == binding.alt
        && key.shift == binding.shift;
}

std::optional<QString> matchShortcut(const ShortcutBindings &bindings, model::ShortcutScope scope,
    const KeyInput &key, bool textFieldFocused)
{
    // Repeats and releases are turned away, so holding a key down triggers its shortcut once.
    if (key.kind != KeyInput::Kind::down)
        return std::nullopt;
    for (const ShortcutDef &entry : defaultShortcuts()) {
        if (entry.scope != scope)
            continue;
        // The default applies just where the given bindings have no entry for the id. The focus
        // test below looks at the resulting binding, so a changed shortcut is judged by its new
        // modifiers.
        const ShortcutBinding binding = bindings.value(entry.id, entry.defaultBinding);
        if (textFieldFocused && !binding.meta && !binding.ctrl && !binding.alt)
            continue;
        if (bindingMatches(binding, key))
            return entry.id;
    }
    return std::nullopt;
}

KeyInput keyInputOf(const QKeyEvent &event)
{
    KeyInput input;
    // The release is tested first because Qt also marks the releases of a held key as auto-repeat;
    // those must count as up.
    if (event.type() == QEvent::KeyRelease)
        input.kind = KeyInput::Kind::up;
    else if (event.isAutoRepeat())
        input.kind = KeyInput::Kind::repeat;
    input.physicalKey
        = platform::usbUsageFromNativeScanCode(event.nativeScanCode(), event.nativeVirtualKey());
    if (input.physicalKey == 0)
        input.physicalKey = usageOfQtKey(event.key());
    input.logicalKey = logicalKeyOf(event.key());
    const Qt::KeyboardModifiers mods = event.modifiers();
    // By default Qt on macOS reports Command as ControlModifier and Control as MetaModifier. The
    // crossed names therefore give meta for Command there and for the Control key elsewhere.
    input.meta = mods.testFlag(Qt::ControlModifier);
    input.ctrl = mods.testFlag(Qt::MetaModifier);
    input.alt = mods.testFlag(Qt::AltModifier);
    input.shift = mods.testFlag(Qt::ShiftModifier);
    return input;
}

std::optional<QString> matchShortcut(
    const ShortcutBindings &bindings, model::ShortcutScope scope, const QKeyEvent &event)
{
    return matchShortcut(bindings, scope, keyInputOf(event), isTextFieldFocused());
}

bool isTextFieldFocused()
{
    // The focus may lie on a widget inside an editable one, so the parents are checked too.
    // Without a focused widget the loop doesn't run.
    for (const QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (isEditable(w))
            return true;
    return false;
}

bool isMetaPressed()
{
    // This asks for the keys held at this moment, not those known from the last event, with the
    // same crossed names as in keyInputOf.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

bool isControlPressed()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::MetaModifier);
}

bool isAltPressed()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

bool isShiftPressed()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

} // namespace tav::ui
