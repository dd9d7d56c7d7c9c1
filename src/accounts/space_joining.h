#pragma once

// Team spaces reaching a profile: joined on the sync server with an invite link (stored with
// the server's id and members, filled by a first pull and made current), or made on this
// computer alone ("New space": never sent to the server, so never shared).

#include "base/json.h"
#include "model/records/space.h"
#include "services/sync/client/sync_http_client.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::sync {
class SyncController;
class SyncHttpClient;
} // namespace tav::sync

namespace tav::accounts {

inline const QString kNotConnectedText
    = QStringLiteral("Not connected to the server. Sign out and sign in again while the server is "
                     "running.");
inline const QString kEmptyLinkText = QStringLiteral("That link looks empty.");
inline const QString kUnreadableAnswerText
    = QStringLiteral("The server's answer could not be read.");
inline const QString kSpaceGoneText
    = QStringLiteral("The space was removed while it was downloading.");

// The invite code of a link: the link without surrounding blanks, split at every "/", the last
// piece, lower-cased. Nothing else is taken off (a query stays part of the code); empty when the
// link is empty or ends with "/".
QString inviteCodeFromLink(const QString &link);

// A copy of the space with the members and, when given, a new remote id and invite code; every
// other field stays.
model::Space copySpaceWith(const model::Space &space, const QList<model::SpaceMember> &members,
    const std::optional<QString> &remoteId = std::nullopt,
    const std::optional<QString> &inviteCode = std::nullopt);

// A new team space of this computer (a new id, the user "me" as its only member and owner, no
// remote id), stored in the "spaces" box.
model::Space createTeamSpace(model::Stores &stores, qint64 colorIndex, const QString &name);
// The same, then the space list reloaded.
model::Space addTeamSpace(model::Stores &stores, const QString &name, qint64 colorIndex = 0);

// The "space" of a join reply.
struct JoinedSpace
{
    QString id; // the server's id
    QString name = QStringLiteral("Team"); // for a space this join creates here
    qint64 colorIndex = 0;
    std::optional<QString> inviteCode;
    QList<model::SpaceMember> members;
};
// Throws TypeError unless the reply holds a "space" object whose "id" is a text of 1 to 200
// characters. A name, colour or invite code of another kind counts as absent.
JoinedSpace readJoinReply(const Json &reply);

void postJoinRequest(
    const sync::SyncHttpClient &client, const QString &code, sync::JsonHandler done);

// The first download of a joined space: everything from version 0, applied under the local id;
// the stored snapshot takes what came (the profile's categories go with the next pass); the
// version is stored. Writes nothing when the session ended or the space went meanwhile. done gets
// the failure or the number of records written.
void pullJoinedSpace(sync::SyncController &sync, const QString &localId, const QString &remoteId,
    std::function<void(std::exception_ptr, int)> done);

// Joins the space of an invite link: none on success (the space is stored with the server's id
// and members, pulled and made current), else the text to show. A space already joined under
// that server id is the one updated (its name and colour stay), never a second one. Steps done
// before a failure stay done: a failing first pull leaves the space stored and the current
// space as it was. A space that went while it downloaded (the user was taken out of it) is
// not made current: the result says it was removed.
void joinSpaceByLink(sync::SyncController &sync, model::Stores &stores, const QString &link,
    std::function<void(std::optional<QString>)> done);

} // namespace tav::accounts
