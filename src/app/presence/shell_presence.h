#pragma once

#include "app/presence/presence_view.h"
#include "base/notifier.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tav::app {

class AppState;

// Where the user is, for co-workers: after every change of the route, of the document its page
// shows (the selected board, brainstorm or planner day), of the current space or of the item
// open over the page, the shell reports its view once the change is drawn, and only while the
// shell is still shown. The item open over the page (the task dialog) replaces the route's view
// while it is open.
class ShellPresence : public QObject
{
    Q_OBJECT
public:
    ShellPresence(AppState &state, QWidget *shell);

    const Notifier<std::optional<PresenceView>> &openItem() const { return m_openItem; }
    void setOpenItem(std::optional<PresenceView> item);
    // The view the shell reports now.
    PresenceView currentView() const;

private:
    void scheduleReport();

    AppState &m_state;
    QPointer<QWidget> m_shell;
    Notifier<std::optional<PresenceView>> m_openItem;
};

} // namespace tav::app
