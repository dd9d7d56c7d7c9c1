#pragma once

#include "boards/logic/board_presence.h"
#include "services/sync/presence/presence_state.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tav::boards {
class BoardScreen;
}

namespace tav::app {

class AppState;
class ShellPresence;

// The presence of the current team space as the board reads it: the peers of the space (with
// their member colours and, for members, e-mail and picture) and the card drafts. Empty in the
// personal space and in a team space the server does not know yet.
boards::BoardPresence boardPresenceOf(
    const sync::PresenceState &state, const std::optional<model::Space> &space);

// Co-workers on the board page and in the task dialog, and the user's own work reaching them:
// the board is fed the space's presence (cursors, drag previews, drop markers, card borders),
// and its reports (pointer, dragged or edited card, card drafts) go to the live channel. The task
// dialog announces its task (the shell's open item) after its first frame, clears it once
// closed, reports the pointer over it and shows the pointers of co-workers on the same task.
class BoardLivePresence : public QObject
{
    Q_OBJECT
public:
    BoardLivePresence(AppState &state, ShellPresence &shell, boards::BoardScreen &screen);

private:
    // One refresh per turn of the event loop, however many changes came in it.
    void scheduleRefresh();
    void refresh();
    void taskOpened(const QString &taskId);
    void taskClosed();
    void layPointersOver(QWidget *box, const QString &taskId);

    AppState &m_state;
    ShellPresence &m_shell;
    boards::BoardScreen &m_screen;
    // The board selected when the dialog opened: the view it hands back when it closes.
    std::optional<QString> m_dialogBoardId;
    bool m_refreshPending = false;
};

} // namespace tav::app
