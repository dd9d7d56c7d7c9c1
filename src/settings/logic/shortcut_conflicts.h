#pragma once

// The rules of the shortcut editor: which actions clash, which ones a search shows, and how a
// binding is shown as key caps.

#include "model/records/enums.h"
#include "ui/shortcuts/shortcut_registry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::settings {

// Two actions of these scopes can clash: equal scopes, or either of them global. Actions of two
// different screens never do, since each screen matches only its own scope.
bool scopesMayConflict(model::ShortcutScope a, model::ShortcutScope b);

// The registry entry of an action id, or none.
std::optional<ui::ShortcutDef> shortcutDef(const QString &actionId);

// The other registry entries, in registry order, whose active binding equals the binding and
// whose scope may clash with the edited action's.
QList<ui::ShortcutDef> findBindingConflicts(const QString &editedId,
    const ui::ShortcutBinding &binding, const ui::ShortcutBindings &active);

// The ids of every action that clashes with at least one other (both sides of each clash).
QSet<QString> duplicateBindingIds(const ui::ShortcutBindings &active);

// The tab label of a scope: "Global", "Home", "Boards", "Brainstorm".
QString shortcutScopeLabel(model::ShortcutScope scope);

// The registry entries the list shows, in registry order: with a search text (trimmed,
// compared lower-cased) those of every scope whose label contains it; without one those of
// the selected scope.
bool shortcutMatchesSearch(
    const ui::ShortcutDef &entry, const QString &searchText, model::ShortcutScope selected);
QList<ui::ShortcutDef> shownShortcuts(const QString &fieldText, model::ShortcutScope selected);

// The line shown instead of an empty list.
QString noShortcutsText(const QString &fieldText);

// One key cap per held modifier, then one for the key. In the glyph style ⌃ ⌥ ⇧ ⌘ in this
// order; in the word style the modifiers as shortcutLabel names them ("Ctrl", "Alt", "Shift",
// "Meta").
QStringList keyCapTexts(const ui::ShortcutBinding &binding, ui::KeyLabelStyle style);
QStringList keyCapTexts(const ui::ShortcutBinding &binding);

// "Used by “A”, “B” · enter swaps".
QString conflictLine(const QList<ui::ShortcutDef> &conflicts);

} // namespace tav::settings
