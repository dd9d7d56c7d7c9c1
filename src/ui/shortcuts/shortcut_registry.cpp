/*
 * Builds the fixed list of shortcuts once and merges the user's stored overrides into it. The
 * merge walks the list in order, looks each id up in the settings and puts one binding per id into
 * a new hash, so the settings are only read. The ids tie the parts together: they key both the
 * overrides and the result, so an id renamed here no longer finds an override stored under its old
 * name.
 */
#include "ui/shortcuts/shortcut_registry.h"

#include "model/records/user_settings.h"

namespace tav::ui {
namespace {

using model::ShortcutScope;

// Codes run in alphabetical order from 'A', so 'A' gives 0x70004, 'C' gives 0x70006 and 'Z' gives
// 0x7001D. The argument must be an upper-case ASCII letter: 'a' lies 32 further on and would give
// 0x70024.
constexpr quint32 letter(char c)
{
    return 0x70004 + static_cast<quint32>(c - 'A');
}

// The id is read as Latin-1 and the label as UTF-8, so text beyond ASCII belongs in the label
// only.
ShortcutDef def(
    const char *id, ShortcutScope scope, const char *label, char key, ModifierFlags modifiers)
{
    return ShortcutDef {QString::fromLatin1(id), scope, QString::fromUtf8(label),
        defaultBinding(letter(key), modifiers)};
}

} // namespace

const QList<ShortcutDef> &defaultShortcuts()
{
    // The lambda runs on the first call alone; later calls return the same list, so references to
    // its entries stay valid while the program runs.
    static const QList<ShortcutDef> registry = [] {
        const ModifierFlags cmd {.meta = true};
        const ModifierFlags shift {.shift = true};
        const ModifierFlags shiftCmd {.meta = true, .shift = true};
        const ModifierFlags ctrl {.ctrl = true};
        const ModifierFlags opt {.alt = true};
        const auto global = ShortcutScope::global;
        const auto home = ShortcutScope::home;
        const auto brainstorm = ShortcutScope::brainstorm;
        const auto tasks = ShortcutScope::tasks;
        // No scope uses a key with the same modifiers twice, but scopes may share one: meta+A is
        // select all in both home and brainstorm. Undo and redo differ only in shift, on the same
        // Z.
        return QList<ShortcutDef> {
            def("global.sidebarToggle", global, "Toggle sidebar", 'B', cmd),
            def("global.search", global, "Search", 'K', cmd),
            def("home.addEvent", home, "Create event on the day under the cursor", 'A', shift),
            def("home.selectAll", home, "Select all events of the week", 'A', cmd),
            def("home.copy", home, "Copy", 'C', cmd),
            def("home.paste", home, "Paste on the day under the cursor", 'V', cmd),
            def("home.duplicate", home, "Duplicate", 'D', cmd),
            def("home.undo", home, "Undo", 'Z', cmd),
            def("home.redo", home, "Redo", 'Z', shiftCmd),
            def("brainstorm.addNode", brainstorm, "New node", 'A', shift),
            def("brainstorm.fitText", brainstorm, "Fit size to text (selection)", 'F', ctrl),
            def("brainstorm.selectAll", brainstorm, "Select all nodes", 'A', cmd),
            def("brainstorm.copy", brainstorm, "Copy", 'C', cmd),
            def("brainstorm.paste", brainstorm, "Paste at cursor position", 'V', cmd),
            def("brainstorm.duplicate", brainstorm, "Duplicate", 'D', cmd),
            def("brainstorm.undo", brainstorm, "Undo", 'Z', cmd),
            def("brainstorm.redo", brainstorm, "Redo", 'Z', shiftCmd),
            def("brainstorm.zoomOut", brainstorm, "Zoom out", 'Q', opt),
            def("brainstorm.zoomIn", brainstorm, "Zoom in", 'W', opt),
            def("brainstorm.zoomReset", brainstorm, "Zoom to 100 %", 'A', opt),
            def("brainstorm.fit", brainstorm, "Fit to view", 'E', opt),
            def("brainstorm.resetView", brainstorm, "Reset view", 'R', opt),
            def("brainstorm.spread", brainstorm, "Resolve overlaps", 'S', opt),
            def("brainstorm.tidy", brainstorm, "Tidy up selection (align & spacing)", 'T', opt),
            def("brainstorm.optimizeConnections", brainstorm, "Optimize connections", 'C', opt),
            def("brainstorm.aiSummarize", brainstorm, "AI: Summarize", 'D', opt),
            def("brainstorm.aiSettings", brainstorm, "AI settings", 'G', opt),
            def("tasks.copy", tasks, "Copy card", 'C', cmd),
            def("tasks.paste", tasks, "Paste card", 'V', cmd),
            def("tasks.duplicate", tasks, "Duplicate card", 'D', cmd),
            def("tasks.undo", tasks, "Undo", 'Z', cmd),
            def("tasks.redo", tasks, "Redo", 'Z', shiftCmd),
        };
    }();
    return registry;
}

ShortcutBindings effectiveShortcutBindings(const model::UserSettings &settings)
{
    ShortcutBindings bindings;
    for (const ShortcutDef &entry : defaultShortcuts()) {
        // Stays empty both when the user has no override and when parseBinding yields nothing, so
        // both cases end at the default below.
        std::optional<ShortcutBinding> binding;
        const auto it = settings.shortcutOverrides.constFind(entry.id);
        if (it != settings.shortcutOverrides.constEnd())
            binding = parseBinding(*it);
        // Runs for every registry entry, so a lookup by a registry id always succeeds. Overrides
        // under ids the registry lacks are never visited and do not reach the result.
        bindings.insert(entry.id, binding.value_or(entry.defaultBinding));
    }
    return bindings;
}

} // namespace tav::ui
