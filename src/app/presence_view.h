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
// "/settings" and "/home" no document (the week planner names its day once it exists), any
// other route the week plan.
PresenceView presenceViewOf(const QString &path, const std::optional<QString> &selectedBoardId,
    const std::optional<QString> &selectedBrainstormId);

} // namespace tav::app
