#pragma once

// The server's list of the user's spaces and the member lists it carries.

#include "base/json.h"
#include "model/records/space.h"

#include <QList>
#include <QString>

namespace tav::sync {

struct ServerSpace
{
    QString id;
    QList<model::SpaceMember> members;
};

// A member list as the server sends it (in /spaces and in the join reply): for each object a
// member with id = "userId", "name" and "email" (empty text when missing), "role" ("editor"
// when missing), not pending, "avatar" (none when missing). A missing or null list is empty.
// Throws TypeError for a list that is no array or holds something other than objects.
QList<model::SpaceMember> readSpaceMembers(const Json &members);

// The reply of GET /spaces. Throws TypeError unless it holds a "spaces" array whose entries are
// objects with a non-empty text "id": an empty reply ({}) or a broken entry never reads as a
// list without the user's spaces.
QList<ServerSpace> readServerSpaces(const Json &reply);

// Whether a local member list already matches the server's: as many members, and index by index
// equal ids and roles. (Names, e-mails and avatars alone do not count.)
bool sameMembersAndRoles(
    const QList<model::SpaceMember> &local, const QList<model::SpaceMember> &server);

} // namespace tav::sync
