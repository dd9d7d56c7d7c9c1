/*
 * Builds the flat row list of the sidebar in one call from the given boards, folders and view
 * state, and supplies the texts and checks around it. Nothing is kept between calls, so the rows
 * have to be built again after a change of input. Boards and folders keep the order they come in;
 * no sorting happens here.
 */
#include "boards/logic/board_list_rules.h"

#include <QSet>

namespace tav::boards {

QString folderChildCountText(int childCount)
{
    return childCount > 0 ? QString::number(childCount) : QString();
}

QList<model::Folder> boardFoldersOf(const QList<model::Folder> &folders)
{
    QList<model::Folder> out;
    for (const model::Folder &folder : folders)
        if (folder.area == QLatin1String("board"))
            out.append(folder);
    return out;
}

QList<BoardListRow> buildBoardListRows(const QList<model::Board> &boards,
    const QList<model::Folder> &folders, const QStringList &collapsed,
    const std::optional<QString> &selectedBoardId, const QString &filter)
{
    QList<BoardListRow> rows;
    // Shared by the filtered, nested and top-level rows, so the selection is marked the same way
    // in all three. Without a selected id no row is selected.
    const auto boardRow = [&](const model::Board &board, double indent) {
        BoardListRow row;
        row.kind = BoardListRow::Kind::board;
        row.board = board;
        row.indent = indent;
        row.selected = selectedBoardId && *selectedBoardId == board.id;
        return row;
    };
    // The filter is used untrimmed, so a single space already counts as one and matches only names
    // with a space. A match shows even when its folder is collapsed, because this branch returns
    // before folders are looked at.
    if (!filter.isEmpty()) {
        const QString needle = filter.toLower();
        for (const model::Board &board : boards)
            if (board.name.toLower().contains(needle))
                rows.append(boardRow(board, 0));
        return rows;
    }
    const QList<model::Folder> boardFolders = boardFoldersOf(folders);
    // Holds the ids of board folders only. The last loop needs it to tell a board whose folder has
    // a row from one whose folderId names a deleted folder or one of another area.
    QSet<QString> folderIds;
    for (const model::Folder &folder : boardFolders)
        folderIds.insert(folder.id);
    for (const model::Folder &folder : boardFolders) {
        QList<model::Board> children;
        for (const model::Board &board : boards)
            if (board.folderId == folder.id)
                children.append(board);
        BoardListRow row;
        row.kind = BoardListRow::Kind::folder;
        row.folder = folder;
        row.collapsed = collapsed.contains(folder.id);
        // Counted before the collapsed check, so a collapsed folder with three boards still
        // reports 3.
        row.childCount = int(children.size());
        rows.append(row);
        if (!row.collapsed)
            for (const model::Board &board : children)
                rows.append(boardRow(board, kBoardRowIndent));
    }
    // Boards with an unknown folderId end up here at the top level; testing only for a missing
    // folderId would drop them from the list.
    for (const model::Board &board : boards)
        if (!board.folderId || !folderIds.contains(*board.folderId))
            rows.append(boardRow(board, 0));
    return rows;
}

bool boardRowDraggable(bool canEdit, const QString &filter)
{
    return canEdit && filter.isEmpty();
}

QString deleteBoardTitle(const QString &boardName)
{
    return QStringLiteral("Delete \"%1\"?").arg(boardName);
}

QString deleteBoardBody(qsizetype cardCount)
{
    if (cardCount <= 0)
        return QStringLiteral("This board is empty.");
    return QStringLiteral("Its %1 %2 go with it.")
        .arg(cardCount)
        .arg(cardCount == 1 ? QStringLiteral("card") : QStringLiteral("cards"));
}

qsizetype cardCountOf(const QList<model::Task> &tasks, const QString &boardId)
{
    qsizetype n = 0;
    for (const model::Task &task : tasks)
        if (task.boardId == boardId)
            ++n;
    return n;
}

QString duplicateBoardName(const QString &name)
{
    return name + QStringLiteral(" copy");
}

std::optional<QString> boardRenameResult(
    const std::optional<QString> &answer, const QString &currentName)
{
    if (!answer)
        return std::nullopt;
    // Trimming comes before the comparison: with the current name "Plan", the answer " Plan "
    // gives none and " Plans " gives "Plans". A cancelled dialog, an answer without a value, was
    // already sorted out above.
    const QString name = answer->trimmed();
    if (name.isEmpty() || name == currentName)
        return std::nullopt;
    return name;
}

} // namespace tav::boards
