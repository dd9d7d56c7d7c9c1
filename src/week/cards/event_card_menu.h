#pragma once

// The menu of an event card (Copy, Paste, Pin or Unpin, Edit, Delete) and the confirmations of
// deleting events. The chosen entry runs after the menu has closed.

#include "model/records/event.h"
#include "ui/navigation/sidebar_rows.h"
#include "ui/shortcuts/shortcut_registry.h"

#include <QList>
#include <QPoint>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace tav::ui {
class BlurredDialog;
}

namespace tav::week {

using model::Event;

class WeekPlannerState;

// The entries for the card's event: Paste only with something copied, and Paste, Pin/Unpin and
// Delete only where the user may edit.
QList<ui::MenuEntry> eventCardMenuEntries(
    const Event &event, bool clipboardEmpty, bool canEdit, const ui::ShortcutBindings &bindings);

// Opens the menu at the global point. Edit calls openEditor.
QMenu *showEventCardMenu(QWidget *context, WeekPlannerState &planner,
    const ui::ShortcutBindings &bindings, const Event &event, const QPoint &globalPos,
    const std::function<void(const Event &)> &openEditor);

// Runs a menu choice ("copy", "paste", "pin", "edit", "delete") for the card's event.
void handleEventMenuChoice(QWidget *context, WeekPlannerState &planner,
    const ui::ShortcutBindings &bindings, const Event &event, const QString &choice,
    const std::function<void(const Event &)> &openEditor);

// "Delete event?" or "Delete <n> events?" with "Cancel" and a red "Delete"; with an undo label,
// the line "Undo with <label>." under the title. onDelete runs on "Delete" only; a click beside
// the dialog or Escape closes it like "Cancel".
ui::BlurredDialog *confirmDeleteEvents(QWidget *context, qsizetype count,
    const std::optional<QString> &undoLabel, std::function<void()> onDelete);

// The label of the current binding of an action ("Ctrl+Z"), empty without one.
QString bindingLabel(const ui::ShortcutBindings &bindings, const QString &actionId);

} // namespace tav::week
