#pragma once

// The rules of the sidebar's board list: its rows from the boards, the board folders, the
// collapsed set and the filter, and the texts and names of its menus and dialogs.

#include "model/records/board.h"
#include "model/records/folder.h"
#include "model/records/task.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::boards {

inline constexpr double kBoardRowIndent = 16;

struct BoardListRow
{
    enum class Kind { folder, board };
    Kind kind = Kind::board;
    model::Folder folder {}; // folder rows
    bool collapsed = false;
    int childCount = 0; // the boards in the folder, shown or not
    model::Board board {}; // board rows
    double indent = 0;
    bool selected = false;

    friend bool operator==(const BoardListRow &, const BoardListRow &) = default;
};

// The number a folder row shows after its name: its boards, none without any.
QString folderChildCountText(int childCount);

// The folders of the boards area, in the given order.
QList<model::Folder> boardFoldersOf(const QList<model::Folder> &folders);

// The rows: without a filter, each board folder (empty ones too) followed by its boards unless it
// is collapsed, then the boards in no board folder; with a filter, only the boards whose name
// contains it (ignoring case), none indented, no folders.
QList<BoardListRow> buildBoardListRows(const QList<model::Board> &boards,
    const QList<model::Folder> &folders, const QStringList &collapsed,
    const std::optional<QString> &selectedBoardId, const QString &filter);

// Board rows may be dragged onto folders only by an editor and while no filter is active.
bool boardRowDraggable(bool canEdit, const QString &filter);

// The delete dialog's title and body for a board with that many cards.
QString deleteBoardTitle(const QString &boardName);
QString deleteBoardBody(qsizetype cardCount);
qsizetype cardCountOf(const QList<model::Task> &tasks, const QString &boardId);

// The name of a duplicated board and the name a rename stores (none: nothing to store).
QString duplicateBoardName(const QString &name);
std::optional<QString> boardRenameResult(
    const std::optional<QString> &answer, const QString &currentName);

} // namespace tav::boards
