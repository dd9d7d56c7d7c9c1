/*
 * Joins a shared space from an invite link and creates team spaces locally. A join posts the
 * link's code, reads the space from the reply, stores it under a new or already linked local
 * space, pulls its records and finally makes it the current space. Both network steps answer
 * later, so each callback first checks that the sync controller still exists and that the session
 * epoch taken at the start is still current. Failures end as one text for the user.
 */
#include "accounts/space_joining.h"

#include "base/clock.h"
#include "base/errors.h"
#include "base/log.h"
#include "model/repositories/stores.h"
#include "services/sync/client/server_space_list.h"
#include "services/sync/client/sync_error.h"
#include "services/sync/client/sync_requests.h"
#include "services/sync/client/sync_result.h"
#include "services/sync/sync_controller.h"

#include <QPointer>

#include <cmath>

namespace tav::accounts {

namespace {

std::optional<QString> textAt(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// The text a join shows for a failure; a server refusal also goes to the sync state.
QString joinFailureText(sync::SyncController &sync, quint64 epoch, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const sync::SyncError &e) {
        // A late refusal from an earlier session must not change the state of the present one, so
        // it only yields its text.
        if (sync.isCurrentSession(epoch))
            return sync.handleSyncError(e);
        return e.message();
    } catch (const TypeError &) {
        return kUnreadableAnswerText;
    } catch (const FormatError &) {
        return kUnreadableAnswerText;
    } catch (const std::exception &e) {
        logError(QStringLiteral("Beitreten fehlgeschlagen"), e);
        return QString::fromUtf8(e.what());
    }
}

} // namespace

// Takes what follows the last slash: " join/AbC12 " gives "abc12". A bare code without a slash
// passes through whole, while a trailing slash gives an empty text, which joinSpaceByLink refuses.
QString inviteCodeFromLink(const QString &link)
{
    return link.trimmed().split(u'/').last().toLower();
}

// Members are always replaced, even by an empty list, whereas an empty remoteId or inviteCode
// keeps the value the space already had.
model::Space copySpaceWith(const model::Space &space, const QList<model::SpaceMember> &members,
    const std::optional<QString> &remoteId, const std::optional<QString> &inviteCode)
{
    model::Space copy = space;
    copy.members = members;
    if (remoteId)
        copy.remoteId = remoteId;
    if (inviteCode)
        copy.inviteCode = inviteCode;
    return copy;
}

// Only stores the space; the list in stores.spaces() is not reloaded here, so a caller that needs
// it there uses addTeamSpace. No remote id is set, which leaves the space unlinked until a join
// adds one.
model::Space createTeamSpace(model::Stores &stores, qint64 colorIndex, const QString &name)
{
    model::Space space;
    space.id = stores.newId();
    space.name = name;
    space.isPersonal = false;
    space.colorIndex = colorIndex;
    space.createdAt = stores.clock().now();
    space.members = {model::SpaceMember {QStringLiteral("me"), QStringLiteral("You"), QString(),
        QStringLiteral("owner"), false, std::nullopt}};
    stores.spaceRepository().put(space);
    return space;
}

model::Space addTeamSpace(model::Stores &stores, const QString &name, qint64 colorIndex)
{
    model::Space space = createTeamSpace(stores, colorIndex, name);
    stores.spaces().reloadSpaces();
    return space;
}

// Throws TypeError when the space or its id is unusable, which joinFailureText turns into the
// unreadable-answer text. Name, colour and invite code are optional, and a missing one leaves the
// field as JoinedSpace initialises it.
JoinedSpace readJoinReply(const Json &reply)
{
    const auto space = reply.is_object() ? reply.find("space") : reply.end();
    if (!reply.is_object() || space == reply.end() || !space->is_object())
        throw TypeError("the join reply holds no space");
    const std::optional<QString> id = textAt(*space, "id");
    if (!id || id->isEmpty() || id->size() > sync::kMaxRecordIdLength)
        throw TypeError("the joined space has no usable id");
    JoinedSpace joined;
    joined.id = *id;
    if (const std::optional<QString> name = textAt(*space, "name"))
        joined.name = *name;
    if (const auto color = space->find("colorIndex"); color != space->end() && color->is_number()) {
        // Fractions are cut towards zero, so 3.9 becomes 3. The bound keeps the value well inside
        // qint64, because converting an out-of-range double is undefined; such a number is
        // ignored.
        const double value = std::trunc(color->get<double>());
        if (std::isfinite(value) && std::abs(value) < 1e15)
            joined.colorIndex = qint64(value);
    }
    joined.inviteCode = textAt(*space, "inviteCode");
    const auto members = space->find("members");
    joined.members = sync::readSpaceMembers(members == space->end() ? Json() : *members);
    return joined;
}

void postJoinRequest(
    const sync::SyncHttpClient &client, const QString &code, sync::JsonHandler done)
{
    Json body = Json::object();
    body["code"] = code.toStdString();
    client.postJson(QStringLiteral("/spaces/join"), body, std::move(done));
}

// Passes done either a failure with 0, or no failure and the result of recordFirstPull. If the
// controller is gone when the answer arrives, done is not called at all.
void pullJoinedSpace(sync::SyncController &sync, const QString &localId, const QString &remoteId,
    std::function<void(std::exception_ptr, int)> done)
{
    const quint64 epoch = sync.sessionEpoch();
    sync::pullChanges(sync.createServerClient(), remoteId, 0,
        [guard = QPointer(&sync), epoch, localId, remoteId, done](sync::JsonResult reply) {
            if (!guard)
                return;
            sync::SyncController &sync = *guard;
            try {
                // A changed session or a vanished space counts as no failure with 0 and nothing is
                // recorded, so the caller has to test for both cases itself.
                const std::optional<model::Space> space = sync.sharedSpace(localId, remoteId);
                if (!sync.isCurrentSession(epoch) || !space)
                    return done(nullptr, 0);
                done(nullptr,
                    sync.exchange().recordFirstPull(
                        localId, sync::readSyncResult(reply.take()), sync.isViewerIn(*space)));
            } catch (...) {
                done(std::current_exception(), 0);
            }
        });
}

void joinSpaceByLink(sync::SyncController &sync, model::Stores &stores, const QString &link,
    std::function<void(std::optional<QString>)> done)
{
    if (!sync.state().value().token)
        return done(kNotConnectedText);
    const QString code = inviteCodeFromLink(link);
    if (code.isEmpty())
        return done(kEmptyLinkText);
    const quint64 epoch = sync.sessionEpoch();
    postJoinRequest(sync.createServerClient(), code,
        [guard = QPointer(&sync), &stores, epoch, done](sync::JsonResult reply) {
            if (!guard)
                return;
            sync::SyncController &sync = *guard;
            // After a sign-out or another profile the answer writes nothing.
            if (!sync.isCurrentSession(epoch))
                return done(kNotConnectedText);
            JoinedSpace joined;
            std::optional<model::Space> local;
            try {
                joined = readJoinReply(reply.get());
                // Joining a space a second time reuses the local one with the same remote id
                // instead of adding a duplicate.
                for (const model::Space &space : stores.spaces().value())
                    if (space.remoteId == joined.id) {
                        local = space;
                        break;
                    }
                if (!local)
                    local = addTeamSpace(stores, joined.name, joined.colorIndex);
                local = copySpaceWith(*local, joined.members, joined.id, joined.inviteCode);
                // The remote id has to be stored before the pull starts, since pullJoinedSpace
                // looks the space up by local and remote id together.
                stores.spaceRepository().put(*local);
                stores.spaces().reloadSpaces();
            } catch (...) {
                return done(joinFailureText(sync, epoch, std::current_exception()));
            }
            const QString localId = local->id;
            pullJoinedSpace(sync, localId, joined.id,
                [guard, &stores, epoch, localId, remoteId = joined.id, done](
                    std::exception_ptr failure, int) {
                    if (!guard)
                        return;
                    sync::SyncController &sync = *guard;
                    // The failure comes first because joinFailureText checks the epoch itself; the
                    // two tests after it sort out the pulls that ended without a failure but
                    // recorded nothing.
                    if (failure)
                        return done(joinFailureText(sync, epoch, failure));
                    if (!sync.isCurrentSession(epoch))
                        return done(kNotConnectedText);
                    // Taken out of the space (or the space deleted) while it downloaded: its
                    // records are gone here again, and the current space stays as it was.
                    if (!sync.sharedSpace(localId, remoteId))
                        return done(kSpaceGoneText);
                    try {
                        // The lists are reloaded before the switch, so the space becomes current
                        // only once its pulled records can be shown.
                        sync.reloadAllLists();
                        stores.setCurrentSpace(localId);
                    } catch (...) {
                        return done(joinFailureText(sync, epoch, std::current_exception()));
                    }
                    done(std::nullopt);
                });
        });
}

} // namespace tav::accounts
