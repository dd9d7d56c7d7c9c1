#pragma once

// The board page of one client in a window of its own, wired as the shell wires it: the
// client's selected board, its shortcut keys and the signed-in account for comments. Cards are
// dropped, keys pressed and task dialogs opened through the page's own widgets.

#include "team_clients.h"

#include "boards/board_screen.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace tav::boards {
class CardListView;
class TaskDetailDialog;
} // namespace tav::boards

namespace tav::app::testing {

class BoardPage
{
public:
    BoardPage(TeamClient &client, const QString &boardId);
    ~BoardPage();
    BoardPage(const BoardPage &) = delete;
    BoardPage &operator=(const BoardPage &) = delete;

    boards::BoardScreen &screen() { return *m_screen; }
    // Makes the page's window the active one, with the keyboard on the page.
    void activate();

    // The cards of a column of the board on screen, as shown.
    boards::CardListView *cards(const QString &columnId) const;
    QStringList shownTitles(const QString &columnId) const;
    QStringList shownIds(const QString &columnId) const;

    // Drags the task over the column onto the slot above its card `slot` (as shown, the task
    // among them when it is in that column) and drops it there.
    void dropCard(const QString &taskId, const QString &columnId, qsizetype slot);

    // Clicks the card open: its task dialog, none when it did not open.
    boards::TaskDetailDialog *openTask(const QString &taskId);
    // The open task dialog, none without one.
    boards::TaskDetailDialog *dialog() const;

    // Lets the page handle what is queued (posted events, deferred deletes).
    static void settle();

private:
    std::unique_ptr<QWidget> m_window;
    boards::BoardScreen *m_screen;
};

} // namespace tav::app::testing
