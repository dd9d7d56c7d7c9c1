#pragma once

// The rules of the quick switcher's field and panel, apart from the widgets.

#include "settings/logic/search_item.h"
#include "ui/shortcuts/shortcut_binding.h"
#include "ui/shortcuts/shortcut_registry.h"

#include <QList>
#include <QString>

namespace tav::settings {

// The field's hint.
QString switcherHint();

// The key badge at the end of the empty field: the search shortcut's keys as bound now ("⌘K"
// with glyphs, "Ctrl+K" in words by default); its default keys when the bindings lack it.
QString switcherBadgeText(const ui::ShortcutBindings &bindings, ui::KeyLabelStyle style);
QString switcherBadgeText(const ui::ShortcutBindings &bindings);

// What the panel shows for the field's text.
enum class SwitcherPanelContent {
    results, // a query with results
    noResults, // a query without results: the line, and the two create rows when allowed
    recent, // no query, recent items found
    empty, // no query, no recent items: "Type to find a file or space."
};
SwitcherPanelContent switcherPanelContent(const QString &text, const QList<SearchItem> &results);

// The rows the selection can reach: the results (or recent items), or, for a query without
// results, the two create rows when the current space may be edited and none otherwise.
int selectableRowCount(const QString &text, const QList<SearchItem> &results, bool canCreate);

// The selection moved by delta, held between 0 and count - 1 (no wrapping); unchanged when
// there is nothing to select.
int movedSearchSelection(int selection, int delta, int count);

// "Nothing named “<q>” yet." with the trimmed query.
QString nothingNamedText(const QString &text);

} // namespace tav::settings
