/*
 * Finds clashes between shortcut bindings and prepares the texts and lists that show them.
 * Everything runs over the default registry, with the active bindings laid over its defaults. Two
 * actions clash when their bindings are equal and their scopes can be in force together. The
 * functions keep no state, so results reflect the bindings passed in.
 */
#include "settings/logic/shortcut_conflicts.h"

namespace tav::settings {

using model::ShortcutScope;

// Home and tasks may share a binding, but a global action clashes with an equal binding in every
// scope.
bool scopesMayConflict(ShortcutScope a, ShortcutScope b)
{
    return a == b || a == ShortcutScope::global || b == ShortcutScope::global;
}

std::optional<ui::ShortcutDef> shortcutDef(const QString &actionId)
{
    for (const ui::ShortcutDef &def : ui::defaultShortcuts())
        if (def.id == actionId)
            return def;
    return std::nullopt;
}

namespace {

ui::ShortcutBinding activeBinding(const ui::ShortcutBindings &active, const ui::ShortcutDef &def)
{
    // An action missing from the active map counts with its default binding.
    return active.value(def.id, def.defaultBinding);
}

} // namespace

// Compares the proposed binding, not the edited action's active one, with every other action, so
// it can be asked before anything is stored.
QList<ui::ShortcutDef> findBindingConflicts(
    const QString &editedId, const ui::ShortcutBinding &binding, const ui::ShortcutBindings &active)
{
    const std::optional<ui::ShortcutDef> edited = shortcutDef(editedId);
    QList<ui::ShortcutDef> conflicts;
    for (const ui::ShortcutDef &def : ui::defaultShortcuts()) {
        if (def.id == editedId)
            continue;
        // For an id the registry lacks the scope is unknown, so no action is ruled out by scope.
        if (edited && !scopesMayConflict(edited->scope, def.scope))
            continue;
        if (ui::bindingEquals(activeBinding(active, def), binding))
            conflicts.append(def);
    }
    return conflicts;
}

QSet<QString> duplicateBindingIds(const ui::ShortcutBindings &active)
{
    const QList<ui::ShortcutDef> &registry = ui::defaultShortcuts();
    QSet<QString> ids;
    for (qsizetype i = 0; i < registry.size(); ++i) {
        const ui::ShortcutBinding mine = activeBinding(active, registry[i]);
        // Starts from 0 rather than i + 1 because each pass adds only its own id. If actions 0 and
        // 2 clash, pass 0 adds the first and pass 2 the other.
        for (qsizetype j = 0; j < registry.size(); ++j) {
            if (i == j || !scopesMayConflict(registry[i].scope, registry[j].scope))
                continue;
            if (ui::bindingEquals(mine, activeBinding(active, registry[j]))) {
                ids.insert(registry[i].id);
                // One partner is enough to mark the action.
                break;
            }
        }
    }
    return ids;
}

QString shortcutScopeLabel(ShortcutScope scope)
{
    switch (scope) {
    case ShortcutScope::global:
        return QStringLiteral("Global");
    case ShortcutScope::home:
        return QStringLiteral("Home");
    case ShortcutScope::tasks:
        return QStringLiteral("Boards");
    case ShortcutScope::brainstorm:
        return QStringLiteral("Brainstorm");
    }
    return {};
}

// The search text must already be trimmed and lower-cased, as only the label is lower-cased here.
// A non-empty text searches all scopes and ignores the selected one.
bool shortcutMatchesSearch(
    const ui::ShortcutDef &entry, const QString &searchText, ShortcutScope selected)
{
    if (searchText.isEmpty())
        return entry.scope == selected;
    return entry.label.toLower().contains(searchText);
}

QList<ui::ShortcutDef> shownShortcuts(const QString &fieldText, ShortcutScope selected)
{
    const QString search = fieldText.trimmed().toLower();
    QList<ui::ShortcutDef> shown;
    for (const ui::ShortcutDef &def : ui::defaultShortcuts())
        if (shortcutMatchesSearch(def, search, selected))
            shown.append(def);
    return shown;
}

QString noShortcutsText(const QString &fieldText)
{
    const QString trimmed = fieldText.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("No shortcuts in this section yet.");
    return QStringLiteral("No shortcut matches “%1”.").arg(trimmed);
}

QStringList keyCapTexts(const ui::ShortcutBinding &binding, ui::KeyLabelStyle style)
{
    QStringList caps;
    // The glyph order is ctrl, alt, shift, meta. With shift and meta set and the label "K", the
    // caps are "⇧", "⌘", "K"; in the word style they are "Ctrl", "Shift", "K".
    if (style == ui::KeyLabelStyle::glyphs) {
        if (binding.ctrl)
            caps << QStringLiteral("⌃");
        if (binding.alt)
            caps << QStringLiteral("⌥");
        if (binding.shift)
            caps << QStringLiteral("⇧");
        if (binding.meta)
            caps << QStringLiteral("⌘");
    } else {
        // The order and names of shortcutLabel's word style.
        if (binding.meta)
            caps << QStringLiteral("Ctrl");
        if (binding.alt)
            caps << QStringLiteral("Alt");
        if (binding.shift)
            caps << QStringLiteral("Shift");
        if (binding.ctrl)
            caps << QStringLiteral("Meta");
    }
    // The key itself comes last, after its modifiers, in both styles.
    caps << binding.label;
    return caps;
}

QStringList keyCapTexts(const ui::ShortcutBinding &binding)
{
    return keyCapTexts(binding, ui::systemKeyLabelStyle());
}

QString conflictLine(const QList<ui::ShortcutDef> &conflicts)
{
    QStringList names;
    // Two conflicts labelled A and B give: Used by “A”, “B” · enter swaps.
    for (const ui::ShortcutDef &def : conflicts)
        names << QStringLiteral("“%1”").arg(def.label);
    return QStringLiteral("Used by ") + names.join(QStringLiteral(", "))
        + QStringLiteral(" · enter swaps");
}

} // namespace tav::settings
