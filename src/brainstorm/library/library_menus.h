#pragma once

// The three menus of the brainstorm area and the actions behind their entries.

#include "model/brainstorm.h"
#include "model/folder.h"

#include <QPoint>
#include <QRect>

class QWidget;

namespace tav::brainstorm {

class BrainstormTree;

// The folder menu at the position; the compact form holds only the entries that add.
void showBrainstormContextMenu(BrainstormTree &tree, const model::Folder &folder,
    const QPoint &globalPos, bool compact = false);
// The compact folder menu 4 px under the plus button (a rectangle of the row).
void showFolderAddMenu(
    BrainstormTree &tree, const model::Folder &folder, QWidget *row, const QRect &plusButton);
// The sidebar's "New…" menu, 4 px under the button.
void showBrainstormNewMenu(BrainstormTree &tree, QWidget *button);
// The menu of a brainstorm row at the position.
void showBrainstormRowMenu(BrainstormTree &tree, const model::Brainstorm &brainstorm, QWidget *row,
    const QPoint &globalPos);
// What a brainstorm menu entry does; the list is the one read when the menu opened.
void onBrainstormMenuAction(BrainstormTree &tree, const model::Brainstorm &brainstorm,
    const QList<model::Brainstorm> &listAtMenu, const QString &value);

} // namespace tav::brainstorm
