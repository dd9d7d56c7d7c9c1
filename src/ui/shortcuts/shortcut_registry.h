#pragma once

#include "base/notifier.h"
#include "model/records/enums.h"
#include "ui/shortcuts/shortcut_binding.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tav::model {
struct UserSettings;
}

namespace tav::ui {

// One entry of the shortcut registry.
struct ShortcutDef
{
    QString id;
    model::ShortcutScope scope = model::ShortcutScope::global;
    QString label; // shown to the user
    ShortcutBinding defaultBinding;
};

// The fixed registry of 32 shortcuts, in matching order.
const QList<ShortcutDef> &defaultShortcuts();

// Shortcut id to its effective binding.
using ShortcutBindings = QHash<QString, ShortcutBinding>;

// Every registry id with its stored override when that parses, else its default.
ShortcutBindings effectiveShortcutBindings(const model::UserSettings &settings);

// The effective bindings for whoever shows or matches shortcuts; the owner sets a new value
// whenever the settings record changes.
using ShortcutBindingsNotifier = Notifier<ShortcutBindings>;

} // namespace tav::ui
