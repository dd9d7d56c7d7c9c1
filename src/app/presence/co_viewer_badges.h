#pragma once

#include "model/records/space.h"
#include "services/sync/presence/presence_state.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tav::week {
class WeekPlanPage;
}

namespace tav::app {

class AppState;
class SidebarAreaList;

// The co-viewers of every document open in the current team space, by document link (a board
// id, a brainstorm id, "task:<id>" or "tag:YYYY-MM-DD"): the first connection of each user, in
// the order of the space's peers, with the member colour. Empty outside a team space the server
// knows.
struct DocumentViewer
{
    QString userId;
    QString name;
    QColor color;
    friend bool operator==(const DocumentViewer &, const DocumentViewer &) = default;
};
QHash<QString, QList<DocumentViewer>> coViewersByDocument(
    const sync::PresenceState &state, const std::optional<model::Space> &space);

// The badges of co-viewers: at the end of the sidebar's board and brainstorm rows, in the day
// headers of the week view and in the day cells of the month view. They follow the presence
// state and the current space, and the sidebar's lists when they are laid out anew.
class CoViewerBadges : public QObject
{
    Q_OBJECT
public:
    CoViewerBadges(AppState &state, SidebarAreaList &sidebar, week::WeekPlanPage &planner);

private:
    void scheduleRefresh();
    void refresh();

    AppState &m_state;
    SidebarAreaList &m_sidebar;
    week::WeekPlanPage &m_planner;
    bool m_refreshPending = false;
};

} // namespace tav::app
