#include "brainstorm/library/library_menus.h"

#include "brainstorm/library/brainstorm_tree.h"
#include "brainstorm/library/library_dialogs.h"
#include "model/stores.h"
#include "ui/sidebar_rows.h"

#include <QPointer>

namespace tav::brainstorm {

namespace {

constexpr char32_t kNewBrainstormGlyph = 0xF2C8;
constexpr char32_t kNewFolderGlyph = 0xF30D;
constexpr char32_t kRenameGlyph = 0xF291;
constexpr char32_t kDuplicateGlyph = 0xF252;
constexpr char32_t kDeleteGlyph = 0xF546;

} // namespace

void showBrainstormContextMenu(
    BrainstormTree &tree, const model::Folder &folder, const QPoint &globalPos, bool compact)
{
    // Import and export come with the file exchange; until then they are not offered.
    QList<ui::MenuEntry> entries {
        {kNewBrainstormGlyph, QStringLiteral("New brainstorm"), QStringLiteral("newBrainstorm")},
        {kNewFolderGlyph, QStringLiteral("New folder"), QStringLiteral("newFolder")},
    };
    if (!compact) {
        entries.append({kRenameGlyph, QStringLiteral("Rename"), QStringLiteral("rename")});
        entries.append({kDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"), true});
    }
    QPointer<BrainstormTree> guard(&tree);
    ui::showEntryMenu(&tree, globalPos, entries, ui::MenuEntryStyle::folderRow,
        [guard, folder](const QString &value) {
            if (!guard || !guard->isVisible())
                return;
            if (value == QLatin1String("newBrainstorm"))
                guard->newBrainstormInFolder(folder.id);
            else if (value == QLatin1String("newFolder"))
                openFolderDialog(*guard, std::nullopt, folder.id);
            else if (value == QLatin1String("rename"))
                openFolderDialog(*guard, folder, std::nullopt);
            else if (value == QLatin1String("delete"))
                confirmDeleteFolder(*guard, folder);
        });
}

void showFolderAddMenu(
    BrainstormTree &tree, const model::Folder &folder, QWidget *row, const QRect &plusButton)
{
    showBrainstormContextMenu(
        tree, folder, row->mapToGlobal(plusButton.bottomLeft() + QPoint(0, 5)), true);
}

void showBrainstormNewMenu(BrainstormTree &tree, QWidget *button)
{
    const QList<ui::MenuEntry> entries {
        {kNewBrainstormGlyph, QStringLiteral("New brainstorm"), QStringLiteral("brainstorm")},
        {kNewFolderGlyph, QStringLiteral("New folder"), QStringLiteral("folder")},
    };
    QPointer<BrainstormTree> guard(&tree);
    ui::showEntryMenu(button, button->mapToGlobal(QPoint(0, button->height() + 4)), entries,
        ui::MenuEntryStyle::newMenu, [guard](const QString &value) {
            if (!guard || !guard->isVisible())
                return;
            if (value == QLatin1String("brainstorm"))
                guard->newBrainstormInFolder(std::nullopt);
            else if (value == QLatin1String("folder"))
                openFolderDialog(*guard, std::nullopt, std::nullopt);
        });
}

void showBrainstormRowMenu(BrainstormTree &tree, const model::Brainstorm &brainstorm, QWidget *row,
    const QPoint &globalPos)
{
    const QList<model::Brainstorm> listAtMenu = tree.stores().brainstorms().value();
    const QList<ui::MenuEntry> entries {
        {kRenameGlyph, QStringLiteral("Rename"), QStringLiteral("rename")},
        {kDuplicateGlyph, QStringLiteral("Duplicate"), QStringLiteral("duplicate")},
        {kDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"), true},
    };
    QPointer<BrainstormTree> guard(&tree);
    ui::showEntryMenu(row, globalPos, entries, ui::MenuEntryStyle::folderRow,
        [guard, brainstorm, listAtMenu](const QString &value) {
            if (guard)
                onBrainstormMenuAction(*guard, brainstorm, listAtMenu, value);
        });
}

void onBrainstormMenuAction(BrainstormTree &tree, const model::Brainstorm &brainstorm,
    const QList<model::Brainstorm> &listAtMenu, const QString &value)
{
    if (value == QLatin1String("rename"))
        openRenameBrainstormDialog(tree, brainstorm);
    else if (value == QLatin1String("duplicate"))
        tree.stores().brainstorms().duplicateBrainstorm(brainstorm.id);
    else if (value == QLatin1String("delete"))
        confirmDeleteBrainstorm(tree, brainstorm, listAtMenu);
}

} // namespace tav::brainstorm
