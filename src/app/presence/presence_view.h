#pragma once

#include <QString>

#include <optional>

namespace tav::app {

// Where the user is, as co-workers see it: the area of the application and the document open.
struct PresenceView
{
    QString area; // "boards", "brainstorm", "settings", "home" or "weekplan"
    std::optional<QString> docId;
    friend bool operator==(const PresenceView &, const PresenceView &) = default;
};

// The view of a route: "/tasks" the selected board, "/brainstorm" the selected brainstorm,
// "/settings" no document, "/home" the planner's selected day (its "tag:YYYY-MM-DD" link), any
// other route the week plan.
PresenceView presenceViewOf(const QString &path, const std::optional<QString> &selectedBoardId,
    const std::optional<QString> &selectedBrainstormId,
    const std::optional<QString> &selectedDayLink = std::nullopt);

// What the shell reports: the item open over the page (the task dialog) when there is one, else
// the route's view.
PresenceView reportedView(const PresenceView &route, const std::optional<PresenceView> &openItem);

} // namespace tav::app
