#pragma once

// The three menus of the brainstorm area and the actions behind their entries.

#include "model/records/brainstorm.h"
#include "model/records/folder.h"
#include "ui/navigation/sidebar_rows.h"

#include <QList>
#include <QPoint>
#include <QRect>

class QMenu;
class QWidget;

namespace tav::brainstorm {

class BrainstormTree;

// The entries of the menus, in order with their dividers. Import and export are offered only
// once the file exchange is there to run them.
QList<ui::MenuEntry> folderMenuEntries(bool compact, bool withFileExchange = false);
QList<ui::MenuEntry> newMenuEntries(bool withFileExchange = false);
QList<ui::MenuEntry> brainstormMenuEntries(bool withFileExchange = false);

// The folder menu at the position; the compact form holds only the entries that add.
QMenu *showBrainstormContextMenu(BrainstormTree &tree, const model::Folder &folder,
    const QPoint &globalPos, bool compact = false);
// The compact folder menu 4 px under the plus button (a rectangle of the row).
QMenu *showFolderAddMenu(
    BrainstormTree &tree, const model::Folder &folder, QWidget *row, const QRect &plusButton);
// The sidebar's "New…" menu, 4 px under the button.
QMenu *showBrainstormNewMenu(BrainstormTree &tree, QWidget *button);
// The menu of a brainstorm row at the position.
QMenu *showBrainstormRowMenu(BrainstormTree &tree, const model::Brainstorm &brainstorm,
    QWidget *row, const QPoint &globalPos);
// What a brainstorm menu entry does; the list is the one read when the menu opened.
void onBrainstormMenuAction(BrainstormTree &tree, const model::Brainstorm &brainstorm,
    const QList<model::Brainstorm> &listAtMenu, const QString &value);

} // namespace tav::brainstorm
