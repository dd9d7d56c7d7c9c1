/*
 * Builds the entry lists of the library's menus and turns a chosen entry's string value into an
 * action on the tree. A show function opens the menu with a handler that compares the value with
 * the same strings the list builders wrote, so both sides must change together. The handlers may
 * run long after the menu opened, so they hold the tree through a QPointer and keep copies of the
 * folder or brainstorm. Whether import and export appear is settled on opening, from the tree's
 * file exchange.
 */
#include "brainstorm/library/library_menus.h"

#include "brainstorm/library/brainstorm_tree.h"
#include "brainstorm/library/library_dialogs.h"
#include "brainstorm/library/library_exchange.h"
#include "model/repositories/stores.h"
#include "ui/navigation/sidebar_rows.h"

#include <QPointer>

namespace tav::brainstorm {

namespace {

constexpr char32_t kNewBrainstormGlyph = 0xF2C8;
constexpr char32_t kNewFolderGlyph = 0xF30D;
constexpr char32_t kRenameGlyph = 0xF291;
constexpr char32_t kDuplicateGlyph = 0xF252;
constexpr char32_t kDeleteGlyph = 0xF546;
constexpr char32_t kImportGlyph = 0xF287;
constexpr char32_t kExportGlyph = 0xF561;

// Shared by the folder menu and the New menu, so both handlers can test for the one value
// "import".
ui::MenuEntry importEntry()
{
    return {kImportGlyph, QStringLiteral("Import\u2026"), QStringLiteral("import")};
}

ui::MenuEntry exportEntry()
{
    return {kExportGlyph, QStringLiteral("Export\u2026"), QStringLiteral("export")};
}

ui::MenuEntry deleteEntry()
{
    return {kDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"), true};
}

// Import into the folder (none: the top level), or the export the caller gives.
void runFileExchange(BrainstormTree &tree, const QString &value,
    const std::optional<QString> &folderId, const std::function<void()> &exportIt)
{
    // Looked up again at the moment of the choice, so an exchange that has gone since the menu
    // opened ends the action quietly.
    LibraryExchange *exchange = tree.fileExchange();
    if (!exchange)
        return;
    // An export needs the caller's function: calling an empty std::function throws. The New menu
    // passes an empty one, which holds because it comes here with "import" alone.
    if (value == QLatin1String("export")) {
        exportIt();
        return;
    }
    // The selection callback comes back from the import, by which time the tree may have been
    // destroyed; the guard then drops the selection.
    QPointer<BrainstormTree> guard(&tree);
    exchange->importFromMenu(&tree, folderId, &tree.collapsed(), [guard](const QString &id) {
        if (guard)
            guard->selectBrainstorm(id);
    });
}

} // namespace

// With the exchange, the full menu has eight entries counting its two dividers and the compact one
// has three; without it they have six and two.
QList<ui::MenuEntry> folderMenuEntries(bool compact, bool withFileExchange)
{
    QList<ui::MenuEntry> entries {
        {kNewBrainstormGlyph, QStringLiteral("New brainstorm"), QStringLiteral("newBrainstorm")},
        {kNewFolderGlyph, QStringLiteral("New folder"), QStringLiteral("newFolder")},
    };
    if (withFileExchange)
        entries.append(importEntry());
    // The compact form ends here, so an entry that must show under the plus button has to be
    // appended above this line.
    if (compact)
        return entries;
    if (withFileExchange)
        entries.append(exportEntry());
    entries.append(ui::menuDivider());
    entries.append({kRenameGlyph, QStringLiteral("Rename"), QStringLiteral("rename")});
    entries.append(ui::menuDivider());
    entries.append(deleteEntry());
    return entries;
}

// The values here are "brainstorm" and "folder", not the folder menu's "newBrainstorm" and
// "newFolder"; the handler in showBrainstormNewMenu tests for exactly these.
QList<ui::MenuEntry> newMenuEntries(bool withFileExchange)
{
    QList<ui::MenuEntry> entries {
        {kNewBrainstormGlyph, QStringLiteral("New brainstorm"), QStringLiteral("brainstorm")},
        {kNewFolderGlyph, QStringLiteral("New folder"), QStringLiteral("folder")},
    };
    if (withFileExchange) {
        entries.append(ui::menuDivider());
        entries.append(importEntry());
    }
    return entries;
}

QList<ui::MenuEntry> brainstormMenuEntries(bool withFileExchange)
{
    QList<ui::MenuEntry> entries {
        {kRenameGlyph, QStringLiteral("Rename"), QStringLiteral("rename")},
        {kDuplicateGlyph, QStringLiteral("Duplicate"), QStringLiteral("duplicate")},
    };
    if (withFileExchange)
        entries.append(exportEntry());
    entries.append(ui::menuDivider());
    entries.append(deleteEntry());
    return entries;
}

QMenu *showBrainstormContextMenu(
    BrainstormTree &tree, const model::Folder &folder, const QPoint &globalPos, bool compact)
{
    QPointer<BrainstormTree> guard(&tree);
    return ui::showEntryMenu(&tree, globalPos,
        folderMenuEntries(compact, tree.fileExchange() != nullptr), ui::MenuEntryStyle::library,
        [guard, folder](const QString &value) {
            // The choice is dropped when the tree was destroyed or hidden while the menu was open.
            if (!guard || !guard->isVisible())
                return;
            // The inner function may capture by reference because runFileExchange calls it before
            // returning. It can use the exchange without a test, since runFileExchange has already
            // returned if there was none.
            if (value == QLatin1String("import") || value == QLatin1String("export"))
                runFileExchange(*guard, value, folder.id,
                    [&] { guard->fileExchange()->exportFolder(guard, folder); });
            else if (value == QLatin1String("newBrainstorm"))
                guard->newBrainstormInFolder(folder.id);
            else if (value == QLatin1String("newFolder"))
                openFolderDialog(*guard, std::nullopt, folder.id);
            else if (value == QLatin1String("rename"))
                openFolderDialog(*guard, folder, std::nullopt);
            else if (value == QLatin1String("delete"))
                confirmDeleteFolder(*guard, folder);
        });
}

// QRect's bottom is the last row inside the rectangle, so 5 px more leaves a gap of 4: a button at
// y 5 with height 20 has bottom 24, and the menu opens at 29.
QMenu *showFolderAddMenu(
    BrainstormTree &tree, const model::Folder &folder, QWidget *row, const QRect &plusButton)
{
    return showBrainstormContextMenu(
        tree, folder, row->mapToGlobal(plusButton.bottomLeft() + QPoint(0, 5)), true);
}

QMenu *showBrainstormNewMenu(BrainstormTree &tree, QWidget *button)
{
    QPointer<BrainstormTree> guard(&tree);
    // Here the height already names the first row below the button, so 4 is added, not 5.
    return ui::showEntryMenu(button, button->mapToGlobal(QPoint(0, button->height() + 4)),
        newMenuEntries(tree.fileExchange() != nullptr), ui::MenuEntryStyle::libraryNew,
        [guard](const QString &value) {
            if (!guard || !guard->isVisible())
                return;
            if (value == QLatin1String("import"))
                runFileExchange(*guard, value, std::nullopt, {});
            else if (value == QLatin1String("brainstorm"))
                guard->newBrainstormInFolder(std::nullopt);
            else if (value == QLatin1String("folder"))
                openFolderDialog(*guard, std::nullopt, std::nullopt);
        });
}

QMenu *showBrainstormRowMenu(BrainstormTree &tree, const model::Brainstorm &brainstorm,
    QWidget *row, const QPoint &globalPos)
{
    // Read while the menu opens and carried along by value, so that a deletion picks the next
    // selection from the list as it was then, whatever changes while the menu is up.
    const QList<model::Brainstorm> listAtMenu = tree.stores().brainstorms().value();
    QPointer<BrainstormTree> guard(&tree);
    return ui::showEntryMenu(row, globalPos, brainstormMenuEntries(tree.fileExchange() != nullptr),
        ui::MenuEntryStyle::library, [guard, brainstorm, listAtMenu](const QString &value) {
            if (guard)
                onBrainstormMenuAction(*guard, brainstorm, listAtMenu, value);
        });
}

// A value that matches no branch does nothing. Duplicating acts at once, while renaming and
// deleting go through a dialog.
void onBrainstormMenuAction(BrainstormTree &tree, const model::Brainstorm &brainstorm,
    const QList<model::Brainstorm> &listAtMenu, const QString &value)
{
    if (value == QLatin1String("rename"))
        openRenameBrainstormDialog(tree, brainstorm);
    else if (value == QLatin1String("duplicate"))
        tree.stores().brainstorms().duplicateBrainstorm(brainstorm.id);
    else if (value == QLatin1String("delete"))
        confirmDeleteBrainstorm(tree, brainstorm, listAtMenu);
    else if (value == QLatin1String("export") && tree.fileExchange())
        tree.fileExchange()->exportBrainstorm(&tree, brainstorm);
}

} // namespace tav::brainstorm
