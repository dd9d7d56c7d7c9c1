/*
 * Turns the switcher's field text, search results and key bindings into the texts, panel state and
 * selection bounds its widgets show, keeping no state of its own.
 */
#include "settings/logic/switcher_rules.h"

#include <algorithm>

namespace tav::settings {

QString switcherHint()
{
    return QStringLiteral("Jump to a file or space…");
}

QString switcherBadgeText(const ui::ShortcutBindings &bindings, ui::KeyLabelStyle style)
{
    const QString id = QStringLiteral("global.search");
    if (const auto it = bindings.constFind(id); it != bindings.constEnd())
        return ui::shortcutLabel(*it, style);
    for (const ui::ShortcutDef &def : ui::defaultShortcuts())
        if (def.id == id)
            return ui::shortcutLabel(def.defaultBinding, style);
    return {};
}

QString switcherBadgeText(const ui::ShortcutBindings &bindings)
{
    return switcherBadgeText(bindings, ui::systemKeyLabelStyle());
}

SwitcherPanelContent switcherPanelContent(const QString &text, const QList<SearchItem> &results)
{
    if (!text.trimmed().isEmpty())
        return results.isEmpty() ? SwitcherPanelContent::noResults : SwitcherPanelContent::results;
    return results.isEmpty() ? SwitcherPanelContent::empty : SwitcherPanelContent::recent;
}

int selectableRowCount(const QString &text, const QList<SearchItem> &results, bool canCreate)
{
    // A blank field without recent items gives 0 here, so the two create rows count only for a
    // typed query.
    if (!results.isEmpty() || text.trimmed().isEmpty())
        return static_cast<int>(results.size());
    return canCreate ? 2 : 0;
}

int movedSearchSelection(int selection, int delta, int count)
{
    // std::clamp needs its lower bound not above the upper one, and a count of 0 would give the
    // range 0 to -1.
    if (count <= 0)
        return selection;
    // With 5 rows, 4 moved by 1 stays 4, and 0 moved by -1 stays 0.
    return std::clamp(selection + delta, 0, count - 1);
}

QString nothingNamedText(const QString &text)
{
    return QStringLiteral("Nothing named “") + text.trimmed() + QStringLiteral("” yet.");
}

} // namespace tav::settings
