/*
 * Compares key bindings, converts them to and from stored text, and writes them as labels. A
 * single table gives the caption of a physical key, and the logical key is derived from that
 * caption both for default bindings and for stored texts that lack one. Equality and hashing both
 * rest on effectiveKey, so they agree on which bindings are the same. Apart from the table, which
 * is built once, no state is kept.
 */
#include "ui/shortcuts/shortcut_binding.h"

#include <QHash>
#include <QStringList>

namespace tav::ui {
namespace {

// The table is built on the first call and then shared, so the reference stays valid and iterators
// from separate calls can be compared.
const QHash<quint32, QString> &keyLabels()
{
    static const QHash<quint32, QString> labels = [] {
        QHash<quint32, QString> map;
        for (quint32 i = 0; i < 26; ++i)
            map.insert(0x70004 + i, QString(QChar(u'A' + i)));
        for (quint32 i = 0; i < 9; ++i)
            map.insert(0x7001E + i, QString(QChar(u'1' + i)));
        // Zero follows nine in these codes, so the loop from 1 to 9 can't produce it.
        map.insert(0x70027, QStringLiteral("0"));
        for (quint32 i = 0; i < 12; ++i)
            map.insert(0x7003A + i, QStringLiteral("F%1").arg(i + 1));
        map.insert(0x7002C, QStringLiteral("Space"));
        map.insert(0x70028, QStringLiteral("↵"));
        map.insert(0x7002B, QStringLiteral("Tab"));
        map.insert(0x7002A, QStringLiteral("⌫"));
        map.insert(0x7004C, QStringLiteral("⌦"));
        map.insert(0x70029, QStringLiteral("Esc"));
        map.insert(0x70052, QStringLiteral("↑"));
        map.insert(0x70051, QStringLiteral("↓"));
        map.insert(0x70050, QStringLiteral("←"));
        map.insert(0x7004F, QStringLiteral("→"));
        map.insert(0x7002D, QStringLiteral("-"));
        map.insert(0x7002E, QStringLiteral("="));
        map.insert(0x70036, QStringLiteral(","));
        map.insert(0x70037, QStringLiteral("."));
        map.insert(0x70038, QStringLiteral("/"));
        map.insert(0x70033, QStringLiteral(";"));
        map.insert(0x70034, QStringLiteral("'"));
        map.insert(0x70035, QStringLiteral("`"));
        map.insert(0x7002F, QStringLiteral("["));
        map.insert(0x70030, QStringLiteral("]"));
        map.insert(0x70031, QStringLiteral("\\"));
        return map;
    }();
    return labels;
}

} // namespace

// With alt held a key may produce another character, so its position is the steadier choice. The A
// key gives 97 without alt and 0x70004 with it.
quint32 ShortcutBinding::effectiveKey() const
{
    return alt || logicalKey == 0 ? physicalKey : logicalKey;
}

// Without alt, bindings with the same nonzero logical key are equal even if their physical keys
// differ.
bool bindingEquals(const ShortcutBinding &a, const ShortcutBinding &b)
{
    return a.effectiveKey() == b.effectiveKey() && a.meta == b.meta && a.ctrl == b.ctrl
        && a.alt == b.alt && a.shift == b.shift;
}

// This must hash just what bindingEquals compares. Adding the label or the raw physical key would
// give equal bindings different hashes, and lookups would miss them.
size_t qHash(const ShortcutBinding &binding, size_t seed)
{
    return qHashMulti(
        seed, binding.effectiveKey(), binding.meta, binding.ctrl, binding.alt, binding.shift);
}

KeyLabelStyle systemKeyLabelStyle()
{
#ifdef Q_OS_MACOS
    return KeyLabelStyle::glyphs;
#else
    return KeyLabelStyle::words;
#endif
}

std::optional<QString> keyLabelFor(quint32 physicalKey)
{
    const auto it = keyLabels().constFind(physicalKey);
    if (it == keyLabels().constEnd())
        return std::nullopt;
    return *it;
}

quint32 logicalKeyFromLabel(const std::optional<QString> &label)
{
    // Longer captions such as "F5" give 0, as do single symbols further down, so their bindings
    // are compared by physical key.
    if (!label || label->size() != 1)
        return 0;
    const QChar c = label->at(0).toLower();
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return c.unicode();
    return 0;
}

// Key 0x70004 gets the caption "A" and logical key 97; key 0x7003E gets "F5" and 0; a key outside
// the table gets "?" and 0.
ShortcutBinding defaultBinding(quint32 physicalKey, ModifierFlags modifiers)
{
    const std::optional<QString> caption = keyLabelFor(physicalKey);
    ShortcutBinding binding;
    binding.physicalKey = physicalKey;
    binding.logicalKey = logicalKeyFromLabel(caption);
    binding.label = caption.value_or(QStringLiteral("?"));
    binding.meta = modifiers.meta;
    binding.ctrl = modifiers.ctrl;
    binding.alt = modifiers.alt;
    binding.shift = modifiers.shift;
    return binding;
}

// The modifiers are written in a fixed order, so equal flags give equal text. Meta and shift with
// Z become "meta+shift|458781|Z|122"; without modifiers the text starts with "|".
QString bindingText(const ShortcutBinding &binding)
{
    QStringList modifiers;
    if (binding.meta)
        modifiers << QStringLiteral("meta");
    if (binding.ctrl)
        modifiers << QStringLiteral("ctrl");
    if (binding.alt)
        modifiers << QStringLiteral("alt");
    if (binding.shift)
        modifiers << QStringLiteral("shift");
    return QStringList {modifiers.join(u'+'), QString::number(binding.physicalKey), binding.label,
        QString::number(binding.logicalKey)}
        .join(u'|');
}

std::optional<ShortcutBinding> parseBinding(const QString &text)
{
    // Empty parts are kept, so a binding without modifiers still splits into the full number of
    // parts.
    const QStringList parts = text.split(u'|');
    if (parts.size() != 3 && parts.size() != 4)
        return std::nullopt;
    bool ok = false;
    const quint32 physical = parts[1].toUInt(&ok);
    if (!ok)
        return std::nullopt;
    // The order of the words doesn't matter and unknown words are ignored. An empty first part
    // leaves all four flags off.
    const QStringList words = parts[0].split(u'+');
    ShortcutBinding binding;
    binding.physicalKey = physical;
    binding.meta = words.contains(QStringLiteral("meta"));
    binding.ctrl = words.contains(QStringLiteral("ctrl"));
    binding.alt = words.contains(QStringLiteral("alt"));
    binding.shift = words.contains(QStringLiteral("shift"));
    binding.label = parts[2];
    // A text of three parts gets its logical key from the label: "|458756|A" gives 97. An
    // unreadable fourth part counts as 0, which makes the binding match by physical key instead of
    // being rejected.
    if (parts.size() == 4) {
        const quint32 logical = parts[3].toUInt(&ok);
        binding.logicalKey = ok ? logical : 0;
    } else {
        binding.logicalKey = logicalKeyFromLabel(binding.label);
    }
    return binding;
}

// Ctrl and alt with F5 read "⌃⌥F5" as glyphs and "Alt+Meta+F5" as words, because the word style
// names the ctrl flag Meta and puts it last among the modifiers.
QString shortcutLabel(const ShortcutBinding &binding, KeyLabelStyle style)
{
    if (style == KeyLabelStyle::glyphs) {
        QString label;
        if (binding.ctrl)
            label += QStringLiteral("⌃");
        if (binding.alt)
            label += QStringLiteral("⌥");
        if (binding.shift)
            label += QStringLiteral("⇧");
        if (binding.meta)
            label += QStringLiteral("⌘");
        return label + binding.label;
    }
    QStringList words;
    if (binding.meta)
        words << QStringLiteral("Ctrl");
    if (binding.alt)
        words << QStringLiteral("Alt");
    if (binding.shift)
        words << QStringLiteral("Shift");
    if (binding.ctrl)
        words << QStringLiteral("Meta");
    // The caption joins the list before the plus signs are added, so a key without modifiers shows
    // just its caption.
    words << binding.label;
    return words.join(u'+');
}

QString shortcutLabel(const ShortcutBinding &binding)
{
    return shortcutLabel(binding, systemKeyLabelStyle());
}

} // namespace tav::ui
