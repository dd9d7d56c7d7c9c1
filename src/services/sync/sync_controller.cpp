/*
 * Keeps a profile's shared team spaces in step with a server. A pass refreshes the space list,
 * then takes the spaces one after another, pushing local changes in batches or, with none to push,
 * pulling. Long polls and reports of remote changes run beside the passes and record their replies
 * through the same SpaceExchange, whose stored version decides whether a reply still fits.
 * Requests are asynchronous: m_epoch numbers the session, and a reply from an earlier one is
 * dropped. The signed-in state has to be published before startSync, because requests read the
 * token from m_state.
 */
#include "services/sync/sync_controller.h"

#include "base/clock.h"
#include "base/log.h"
#include "model/repositories/stores.h"
#include "services/sync/client/server_space_list.h"
#include "services/sync/client/service_endpoints.h"
#include "services/sync/client/sync_error.h"
#include "services/sync/exchange/unsynced_notice.h"
#include "services/sync/sync_settings.h"

#include <QPointer>

namespace tav::sync {

namespace {

SyncState initialState()
{
    SyncState state;
    state.phase = SyncPhase::off;
    state.serverUrl = initialSyncServerUrl();
    return state;
}

// An exception_ptr does not reveal its type, so the failure is thrown again and sorted by the
// handler that catches it. The pointer must not be null: rethrowing a null one is undefined, which
// is why callers test it first.
bool isSyncError(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SyncError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Passes every reply on and tells whether the server answered it.
class ObservedTransport final : public HttpTransport
{
public:
    ObservedTransport(std::shared_ptr<HttpTransport> inner, std::function<void(bool)> seen)
        : m_inner(std::move(inner))
        , m_seen(std::move(seen))
    { }

    void send(const HttpRequest &request, std::function<void(HttpResponse)> done) override
    {
        // The handler holds its own copy of m_seen and does not capture this, so a reply can still
        // be reported after the transport object is gone.
        m_inner->send(request, [seen = m_seen, done = std::move(done)](HttpResponse response) {
            const bool answered = !response.failure;
            // Kept apart: what `done` sets off may end the request this handler belongs to.
            const std::function<void(bool)> tell = seen;
            // The reply is handled before it is reported. If it ended the session, noteReply then
            // finds no token and starts no probing.
            done(std::move(response));
            tell(answered);
        });
    }

private:
    std::shared_ptr<HttpTransport> m_inner;
    std::function<void(bool)> m_seen;
};

} // namespace

// One sync pass: the spaces it took at its start and what it did so far.
struct SyncController::Pass
{
    // Value of m_epoch when the pass began; a differing m_epoch means the session it worked for is
    // over.
    quint64 epoch = 0;
    QList<model::Space> spaces;
    // Index of the next space to take. It moves on before that space's requests go out, so the
    // callback that resumes the pass continues with the following one.
    qsizetype next = 0;
    // Records written or deleted locally because of replies; above zero it makes finishPass reload
    // the lists.
    int applied = 0;
    int pushed = 0;
};

// Sets up the timers and listeners first and loads the settings last, since loading may start a
// session at once and that uses the timers, the exchange and the live channel.
SyncController::SyncController(model::Stores &stores, QObject *parent)
    : QObject(parent)
    , m_stores(stores)
    , m_state(initialState())
    , m_transportFactory(observed(networkTransportFactory()))
    , m_records(stores.engine())
    , m_snapshots(stores)
    , m_exchange(stores, m_records, m_snapshots)
    , m_live(std::make_unique<LiveSession>(*this, stores))
{
    m_periodic.setSingleShot(false);
    connect(&m_periodic, &QTimer::timeout, this, &SyncController::syncNow);
    // Single shot, and restarted by each scheduleSyncSoon, so a burst of edits ends in one pass.
    m_debounce.setSingleShot(true);
    m_debounce.setTimerType(Qt::PreciseTimer);
    connect(&m_debounce, &QTimer::timeout, this, &SyncController::syncNow);
    m_probe.setSingleShot(false);
    connect(&m_probe, &QTimer::timeout, this, [this] {
        // A health check may take longer than the probe interval; while one is out, further ticks
        // send nothing.
        if (m_probing)
            return;
        m_probing = true;
        // Its reply, whatever it says, is seen like every other (noteReply).
        createAnonymousClient().checkServerHealth([self = QPointer(this)](bool) {
            if (self)
                self->m_probing = false;
        });
    });
    // Any change of a synchronised list asks for a pass soon; these listeners live as long as
    // the controller.
    const NotifierBase *lists[] = {&stores.boards(), &stores.tasks(), &stores.brainstorms(),
        &stores.folders(), &stores.events(), &stores.nodes(), &stores.tags(), &stores.categories()};
    for (const NotifierBase *list : lists)
        connect(list, &NotifierBase::changed, this, &SyncController::scheduleSyncSoon);
    loadSyncSettings();
}

SyncController::~SyncController()
{
    // Set before the session is torn down, so whatever the teardown sets off already finds
    // isCurrentSession false and starts no new work.
    m_disposed = true;
    endSession();
}

void SyncController::publish(SyncState state)
{
    m_state.set(std::move(state));
}

// Used for replies that arrive outside a pass, from a long poll or a pull after a remote report:
// such a reply counts as a sync, so it renews the time and removes an earlier error.
void SyncController::publishIdleAfterReply()
{
    SyncStateChange change;
    change.phase = SyncPhase::idle;
    change.lastSync = m_stores.clock().now();
    change.clearError = true;
    publish(copySyncState(m_state.value(), change));
}

// Ends all work of the session without touching the published state or the stored credentials;
// callers deal with those. Outstanding requests are not cancelled here, their replies are made
// void by the new epoch.
void SyncController::endSession()
{
    // A request sent in epoch 3 carries 3 in its callback; after this the member is 4, and
    // isCurrentSession(3) turns the late reply away.
    ++m_epoch;
    m_periodic.stop();
    m_debounce.stop();
    m_probe.stop();
    m_unreachable = false;
    m_probing = false;
    // The callbacks of an interrupted pass return early and do not reach finishPass. Left set,
    // this flag would make every later syncNow merely note a follow-up.
    m_passRunning = false;
    m_followUp = false;
    m_watchAfterPass = false;
    // Turns of the old epoch stop without taking their id out. Ids left here would make
    // startWatchLoops skip those spaces in the next session.
    m_watchLoops.clear();
    m_exchange.forgetPushes();
    if (m_live)
        m_live->disposeLive();
}

// Asked at the start of reply handlers and again after steps that may end the session. The epoch
// alone is not enough: the controller must not be disposed and a token must be present.
bool SyncController::isCurrentSession(quint64 epoch) const
{
    return epoch == m_epoch && !m_disposed && m_state.value().token.has_value();
}

void SyncController::setTimings(const Timings &timings)
{
    m_timings = timings;
    // Restarting applies the new interval to a running timer. The other values are read when their
    // timer or request is next started.
    if (m_periodic.isActive())
        m_periodic.start(m_timings.periodicMs);
}

// --- Settings and sign-in ---------------------------------------------------------------------

void SyncController::loadSyncSettings()
{
    // Comes first so that replies for the profile loaded before cannot write into the one being
    // loaded; the caches below are emptied for the same reason.
    endSession();
    // Allows work again on a controller that was marked as disposed; otherwise startSync below
    // would do nothing useful.
    m_disposed = false;
    m_records.reset();
    m_snapshots.forgetAll();
    m_reportedTooLarge.clear();
    // The own presence belongs to the profile: the next one starts with none.
    m_live->forgetOwnPresence();
    SyncState state = initialState();
    // Without an open UI state there are no stored credentials to read, so the controller stays
    // off until the settings are loaded again.
    if (!m_stores.isUiStateOpen()) {
        publish(state);
        return;
    }
    const std::optional<QString> stored = readUiStateText(m_stores, kServerUrlKey);
    const QString url = resolveStoredServerUrl(stored);
    // Also true when nothing was stored, as an empty optional differs from any text; the resolved
    // address is then written for the first time.
    if (url != stored)
        writeUiStateText(m_stores, kServerUrlKey, url);
    // With an override in force the state keeps the address from initialState, while the profile's
    // own address is still kept in the UI state.
    if (!syncEndpointOverride())
        state.serverUrl = url;
    state.token = readUiStateText(m_stores, kTokenKey);
    state.accountName = readUiStateText(m_stores, kAccountNameKey);
    state.accountEmail = readUiStateText(m_stores, kAccountEmailKey);
    state.phase = state.token ? SyncPhase::idle : SyncPhase::off;
    // Published before startSync, which reaches syncNow and createServerClient; both take the
    // token from m_state and not from this local copy.
    publish(state);
    if (state.token)
        startSync();
}

// Replaces whatever session is running. The token is taken as given; a server that refuses it is
// dealt with in handleSyncError when the first reply comes.
void SyncController::signInSync(
    const QString &accountEmail, const QString &accountName, const QString &token)
{
    // Replies to requests made with the previous token are not this session's.
    endSession();
    SyncStateChange change;
    change.phase = SyncPhase::idle;
    change.token = token;
    change.accountName = accountName;
    change.accountEmail = accountEmail;
    change.clearError = true;
    publish(copySyncState(m_state.value(), change));
    writeUiStateText(m_stores, kTokenKey, token);
    writeUiStateText(m_stores, kAccountNameKey, accountName);
    writeUiStateText(m_stores, kAccountEmailKey, accountEmail);
    startSync();
}

// Credentials live in two places, the published state and the stored UI state. Both are cleared,
// since a token left in storage would start a session again at the next loadSyncSettings.
void SyncController::signOutSync()
{
    endSession();
    m_live->forgetOwnPresence();
    SyncStateChange change;
    change.phase = SyncPhase::off;
    change.clearCredentials = true;
    publish(copySyncState(m_state.value(), change));
    deleteUiStateKey(m_stores, kTokenKey);
    deleteUiStateKey(m_stores, kAccountNameKey);
    deleteUiStateKey(m_stores, kAccountEmailKey);
}

// Built anew for each request, so address and token are those in force when the request is made,
// not when the controller was created.
SyncHttpClient SyncController::createServerClient() const
{
    return SyncHttpClient(m_state.value().serverUrl, m_state.value().token, m_transportFactory());
}

// Carries no token: a probe asks whether the server can be reached, which does not depend on who
// is signed in.
SyncHttpClient SyncController::createAnonymousClient() const
{
    return SyncHttpClient(m_state.value().serverUrl, std::nullopt, m_transportFactory());
}

void SyncController::setTransportFactory(TransportFactory factory)
{
    // The live channel is network too: off while tests stand in for the server.
    m_live->setEnabled(!factory);
    // An empty factory brings back the network one. Either way the result is wrapped by observed,
    // so a substitute transport drives the unreachable and probe logic as well.
    m_transportFactory = observed(factory ? std::move(factory) : networkTransportFactory());
}

// Wraps a factory so that each transport it makes reports to noteReply. The QPointer is needed
// because a request can outlive the controller; its report is then ignored.
TransportFactory SyncController::observed(TransportFactory factory)
{
    return
        [factory = std::move(factory), self = QPointer(this)]() -> std::shared_ptr<HttpTransport> {
            return std::make_shared<ObservedTransport>(factory(), [self](bool answered) {
                if (self)
                    self->noteReply(answered);
            });
        };
}

void SyncController::noteReply(bool answered)
{
    if (m_disposed || !m_state.value().token)
        return;
    if (answered)
        return serverAnswered();
    // Only the first failure starts the probe timer. Restarting it on each one would push the
    // probe back again and again while requests keep failing faster than probeMs.
    if (m_unreachable)
        return;
    m_unreachable = true;
    m_probe.start(m_timings.probeMs);
}

// Starts a pass when the server is back. An ordinary reply, with m_unreachable false and
// reconnected false, must return here: otherwise each reply would start or queue a pass, whose own
// replies would do the same without end.
void SyncController::serverAnswered(bool reconnected)
{
    if (m_disposed || !m_state.value().token || (!m_unreachable && !reconnected))
        return;
    m_unreachable = false;
    m_probe.stop();
    syncNow();
}

// --- Timers -----------------------------------------------------------------------------------

void SyncController::startSync()
{
    m_periodic.start(m_timings.periodicMs);
    m_live->connectLive();
    // Set before syncNow because finishPass reads it. A failed pass leaves it set, so the long
    // polls wait for the first pass that succeeds and then ask from the versions it stored.
    m_watchAfterPass = true;
    syncNow();
    if (!m_passRunning) {
        // No shared team space yet: nothing to wait for.
        m_watchAfterPass = false;
        startWatchLoops();
    }
}

void SyncController::scheduleSyncSoon()
{
    if (!m_state.value().token || m_disposed)
        return;
    // Starting a running timer begins its wait again. If debounceMs were 2000, changes at 0 ms and
    // 1500 ms would give a single pass at 3500 ms.
    m_debounce.start(m_timings.debounceMs);
}

// Each space returned has a remoteId, so callers may dereference it unchecked. The list is a copy
// and stays valid while the stored spaces change.
QList<model::Space> SyncController::sharedTeamSpaces() const
{
    QList<model::Space> spaces;
    for (const model::Space &space : m_stores.spaces().value())
        if (!space.isPersonal && space.remoteId)
            spaces.append(space);
    return spaces;
}

// Looks a space up again after a wait, giving its present members and role. Both ids must match: a
// space kept locally but now tied to another remote one is not the space the request was about.
std::optional<model::Space> SyncController::sharedSpace(
    const QString &localId, const QString &remoteId) const
{
    for (const model::Space &space : m_stores.spaces().value())
        if (space.id == localId && !space.isPersonal && space.remoteId == remoteId)
            return space;
    return std::nullopt;
}

// The role is found by the account's e-mail address in the member list, so a role changed on the
// server takes effect here once refreshSpaceList has written the new members.
bool SyncController::isViewerIn(const model::Space &space) const
{
    return model::Stores::roleIn(space, m_state.value().accountEmail) == model::SpaceRole::viewer;
}

// Empty in three cases: no current space, the personal space, or a team space that is not shared
// yet.
std::optional<QString> SyncController::currentRemoteSpaceId() const
{
    const std::optional<model::Space> &space = m_stores.currentSpace().value();
    if (!space || space->isPersonal)
        return std::nullopt;
    return space->remoteId;
}

// Reloads the same eight lists the constructor listens to. The list of spaces is not among them;
// code that changes spaces calls reloadSpaces itself.
void SyncController::reloadAllLists()
{
    m_stores.boards().reloadBoards();
    m_stores.tasks().reloadTasks();
    m_stores.brainstorms().reloadBrainstorms();
    m_stores.folders().reloadFolders();
    m_stores.events().reloadEvents();
    m_stores.nodes().reloadNodes();
    m_stores.tags().reloadTags();
    m_stores.categories().reloadCategories();
}

// --- Failures ---------------------------------------------------------------------------------

QString SyncController::handleSyncError(const SyncError &error)
{
    if (error.unauthorized()) {
        logInfo(QStringLiteral("Sitzung vom Server abgelehnt - Verbindung getrennt"));
        // Raises the epoch, so callers that check isCurrentSession after handleSyncError stop
        // instead of asking again with the refused token.
        endSession();
        // The live channel is closed here once it exists.
        deleteUiStateKey(m_stores, kTokenKey);
        deleteUiStateKey(m_stores, kAccountNameKey);
        deleteUiStateKey(m_stores, kAccountEmailKey);
        SyncStateChange change;
        change.phase = SyncPhase::off;
        change.clearCredentials = true;
        publish(copySyncState(m_state.value(), change));
        // Sets this ending apart from signOutSync, which publishes the same phase and clears the
        // same credentials.
        m_sessionRejected.set(true);
        return error.message();
    }
    // Other errors leave the session, its timers and the credentials in place, so the next pass
    // simply tries again.
    SyncStateChange change;
    change.phase = SyncPhase::error;
    change.error = error.message();
    publish(copySyncState(m_state.value(), change));
    return error.message();
}

// --- The space list ---------------------------------------------------------------------------

void SyncController::refreshSpaces(std::function<void(std::optional<QString>)> done)
{
    // An empty callback is replaced by one that does nothing, so the paths below can call it
    // without a test.
    if (!done)
        done = [](std::optional<QString>) {};
    if (!isCurrentSession(m_epoch)) {
        done(QStringLiteral("Not connected to the server."));
        return;
    }
    refreshSpaceList(m_epoch, [done](std::exception_ptr failure) {
        done(failure ? std::optional<QString>(failureText(failure)) : std::nullopt);
    });
}

// Brings local spaces in line with the server's list: a missing one is left, a changed member list
// is taken over. The callback gets null on success and an exception otherwise, including when the
// session ended meanwhile; it is not called once the controller is gone.
void SyncController::refreshSpaceList(quint64 epoch, Done done)
{
    // Only spaces that were shared when the list was asked for are judged by it: one joined
    // meanwhile is not on a list made before.
    QHash<QString, QString> askedFor;
    for (const model::Space &space : sharedTeamSpaces())
        askedFor.insert(space.id, *space.remoteId);
    listServerSpaces(createServerClient(),
        [self = QPointer(this), epoch, askedFor, done = std::move(done)](JsonResult reply) {
            if (!self)
                return;
            if (!self->isCurrentSession(epoch))
                return done(std::make_exception_ptr(SyncError(
                    QStringLiteral("The session ended before the server answered."), false)));
            try {
                QHash<QString, QList<model::SpaceMember>> server;
                for (ServerSpace &space : readServerSpaces(reply.get()))
                    server.emplace(space.id, std::move(space.members));
                bool written = false;
                // The loop runs over a copy, which matters because leaveRemovedSpace deletes from
                // the stored spaces while it is under way.
                for (const model::Space &space : self->sharedTeamSpaces()) {
                    if (askedFor.value(space.id) != space.remoteId)
                        continue;
                    const auto it = server.constFind(*space.remoteId);
                    if (it == server.cend()) {
                        self->leaveRemovedSpace(*space.remoteId);
                        // Leaving a space changes the current space and the lists, and what
                        // listens to them may end the session. The remaining spaces are then no
                        // longer judged.
                        if (!self->isCurrentSession(epoch))
                            return done(nullptr);
                        continue;
                    }
                    if (sameMembersAndRoles(space.members, *it))
                        continue;
                    model::Space updated = space;
                    // Only the members come from the server's list; name and other fields stay as
                    // they are stored locally.
                    updated.members = *it;
                    self->m_stores.spaceRepository().put(updated);
                    written = true;
                }
                // One reload serves all the changed spaces, and an unchanged list causes none.
                if (written)
                    self->m_stores.spaces().reloadSpaces();
                done(nullptr);
            } catch (...) {
                done(std::current_exception());
            }
        });
}

// Deletes the local copy of a space the server no longer lists for this account. An unknown id is
// ignored, so a second call for the same space does nothing.
void SyncController::leaveRemovedSpace(const QString &remoteSpaceId)
{
    std::optional<model::Space> removed;
    for (const model::Space &space : m_stores.spaces().value())
        if (space.remoteId == remoteSpaceId) {
            removed = space;
            break;
        }
    if (!removed)
        return;
    logInfo(QStringLiteral("Aus Space entfernt: ") + removed->name);
    m_removedSpaceName.set(removed->name);
    // Read before the deletion, which may already change the current space.
    const bool wasCurrent = m_stores.currentSpaceId().value() == removed->id;
    m_stores.deleteSpaceLocally(removed->id);
    m_snapshots.forget(removed->id);
    m_stores.spaces().reloadSpaces();
    if (wasCurrent)
        m_stores.setCurrentSpace(model::kPersonalSpaceId);
    reloadAllLists();
    m_live->subscribeSharedSpaces();
}

// --- Passes -----------------------------------------------------------------------------------

void SyncController::syncNow()
{
    if (!m_state.value().token || m_disposed)
        return;
    // One pass at a time. However many calls come in meanwhile, they are remembered as one flag,
    // which finishPass turns into a single debounced pass.
    if (m_passRunning) {
        m_followUp = true;
        return;
    }
    QList<model::Space> spaces = sharedTeamSpaces();
    if (spaces.isEmpty())
        return;
    auto pass = std::make_shared<Pass>();
    pass->epoch = m_epoch;
    pass->spaces = std::move(spaces);
    m_passRunning = true;
    SyncStateChange change;
    change.phase = SyncPhase::syncing;
    change.clearError = true;
    publish(copySyncState(m_state.value(), change));
    // A plain this is enough in the callback, since refreshSpaceList calls it only while the
    // controller exists. With the session over nothing needs tidying: endSession has already reset
    // the flags.
    refreshSpaceList(pass->epoch, [this, pass](std::exception_ptr failure) {
        if (!isCurrentSession(pass->epoch))
            return;
        // A refused or failed list request ends only the refresh; the pass goes on.
        if (failure && !isSyncError(failure))
            return finishPass(pass, failure);
        runPass(pass);
    });
}

// Handles one space per call and is called again by that space's callback; the loop itself only
// skips spaces. With A, B, C and B removed, the first call syncs A, the second passes over B and
// syncs C, the third finishes. A failure ends the pass, and the spaces left wait for the next one.
void SyncController::runPass(const std::shared_ptr<Pass> &pass)
{
    while (pass->next < pass->spaces.size()) {
        const model::Space taken = pass->spaces[pass->next++];
        // The refresh may have removed it.
        const std::optional<model::Space> space = sharedSpace(taken.id, *taken.remoteId);
        if (!space)
            continue;
        syncSpace(pass, *space, [this, pass](std::exception_ptr failure) {
            if (!isCurrentSession(pass->epoch))
                return;
            if (failure)
                return finishPass(pass, failure);
            runPass(pass);
        });
        return;
    }
    finishPass(pass, nullptr);
}

// Closes a pass on success or failure. An exception thrown by the success steps themselves is
// treated as a failure of the pass.
void SyncController::finishPass(const std::shared_ptr<Pass> &pass, std::exception_ptr failure)
{
    if (!failure) {
        try {
            if (pass->applied > 0) {
                logInfo(QStringLiteral("%1 Einträge vom Server übernommen").arg(pass->applied));
                reloadAllLists();
            }
            SyncStateChange change;
            change.phase = SyncPhase::idle;
            change.lastSync = m_stores.clock().now();
            publish(copySyncState(m_state.value(), change));
            m_live->subscribeSharedSpaces();
            // An open live channel makes new long polls unnecessary after an ordinary pass; the
            // first successful pass after startSync starts them regardless.
            if (!liveChannelOpen() || m_watchAfterPass)
                startWatchLoops();
            m_watchAfterPass = false;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure && isCurrentSession(pass->epoch)) {
        try {
            std::rethrow_exception(failure);
        } catch (const SyncError &e) {
            handleSyncError(e);
        } catch (const std::exception &e) {
            logError(QStringLiteral("Abgleich fehlgeschlagen"), e);
            SyncStateChange change;
            change.phase = SyncPhase::error;
            change.error = QString::fromUtf8(e.what());
            publish(copySyncState(m_state.value(), change));
        }
    }
    if (m_state.value().phase == SyncPhase::syncing) {
        SyncStateChange change;
        change.phase = SyncPhase::idle;
        publish(copySyncState(m_state.value(), change));
    }
    // Handling an error above may have ended the session. The running flag then belongs to a later
    // session, perhaps with a pass of its own, and must not be cleared by this one.
    const bool sameSession = pass->epoch == m_epoch;
    if (sameSession)
        m_passRunning = false;
    // Emitted after the flag is cleared, so a listener that calls syncNow gets a new pass and not
    // just a follow-up.
    emit passFinished(PassReport {pass->applied, pass->pushed, bool(failure)});
    if (sameSession && m_followUp) {
        m_followUp = false;
        scheduleSyncSoon();
    }
}

// Tells of records the plan left out for their size, each once until the settings are loaded
// again.
void SyncController::noteTooLarge(const QString &spaceId, const PushPlan &plan)
{
    QList<UnsyncedRecord> unsynced;
    for (const auto &[collection, id, size] : plan.tooLarge) {
        const QString key
            = QStringLiteral("%1/%2/%3/%4")
                  .arg(spaceId, QLatin1String(wireName(collection)), QString::fromUtf8(id))
                  .arg(size);
        // The size is part of the key: a record reported at 5000 bytes is silent while it stays
        // so, and is reported again if it is still too large at 6000.
        if (m_reportedTooLarge.contains(key))
            continue;
        m_reportedTooLarge.insert(key);
        logWarn(QStringLiteral("%1 %2 ist mit %3 Bytes zu groß für den Server und bleibt hier")
                    .arg(QLatin1String(wireName(collection)), QString::fromUtf8(id))
                    .arg(size));
        const RecordText *record = m_records.find(collection, id);
        unsynced.append({collection, record ? record->text : QByteArray(), size});
    }
    // Told on screen once, as the log line is written once.
    if (!unsynced.isEmpty())
        m_unsyncedNotice.set(unsyncedRecordsNotice(unsynced));
}

// Either pushes or pulls, not both: the reply to a push also brings others' changes, so a separate
// pull is needed only when there is nothing to send. That includes the case where all the changes
// are too large.
void SyncController::syncSpace(
    const std::shared_ptr<Pass> &pass, const model::Space &space, Done done)
{
    try {
        // A viewer's local edits are never pushed: the space is only pulled.
        SpaceChanges changes;
        if (!isViewerIn(space))
            changes = m_exchange.pendingChanges(space.id);
        // Shared, because the callbacks of the batches read the plan long after this function has
        // returned.
        auto plan = std::make_shared<PushPlan>(planPushes(changes));
        noteTooLarge(space.id, *plan);
        if (plan->batches.empty()) {
            pullSpace(pass->epoch, space, [pass, done](std::exception_ptr failure, int applied) {
                pass->applied += applied;
                done(failure);
            });
            return;
        }
        pushBatch(pass, space, std::move(plan), 0, std::move(done));
    } catch (...) {
        done(std::current_exception());
    }
}

// Sends batch number index and, from its reply, the one after it; past the last batch the space is
// done. Batches do not overlap, so each starts from what the previous reply stored.
void SyncController::pushBatch(const std::shared_ptr<Pass> &pass, const model::Space &space,
    std::shared_ptr<PushPlan> plan, size_t index, Done done)
{
    if (index >= plan->batches.size())
        return done(nullptr);
    const QString local = space.id;
    const QString remote = *space.remoteId;
    // Read anew for each batch. If batch 0 went out at version 10 and its reply stored 12, batch 1
    // asks from 12; sending 10 again would have its reply dropped as stale.
    const qint64 since = m_snapshots.readSyncVersion(local);
    const SpaceChanges &batch = plan->batches[index];
    const quint64 ticket = m_exchange.beginPush(local, batch);
    pushChanges(createServerClient(), remote, since, batch,
        [self = QPointer(this), pass, space, plan, index, since, ticket, done](JsonResult reply) {
            if (!self)
                return;
            // Comes before the session check, so the ticket taken by beginPush is given back even
            // when the reply itself is no longer wanted.
            const SpaceExchange::EndedPush ended = self->m_exchange.endPush(ticket);
            if (!self->isCurrentSession(pass->epoch))
                return;
            // A reply for a space that is gone writes nothing.
            const std::optional<model::Space> still = self->sharedSpace(space.id, *space.remoteId);
            if (!still)
                return done(nullptr);
            const SpaceChanges &sent = plan->batches[index];
            // There is no return in this branch: the failure is raised by reading the reply
            // further down and reaches done from there. An exception in here is only logged, so
            // that it does not hide that failure.
            if (!reply.ok()) {
                // Changes of its tasks, events and nodes that a reply brought meanwhile are not
                // left out of them.
                try {
                    if (self->m_exchange.recordUnanswered(
                            still->id, ended, self->isViewerIn(*still))
                        > 0)
                        self->reloadAllLists();
                } catch (const std::exception &e) {
                    logError(QStringLiteral("Abgleich fehlgeschlagen"), e);
                }
            }
            SpaceExchange::Outcome outcome;
            try {
                outcome = self->m_exchange.record(still->id, since, readSyncResult(reply.take()),
                    sent, self->isViewerIn(*still), ended);
            } catch (...) {
                return done(std::current_exception());
            }
            // Counted after the reply has been recorded, so a batch that failed does not show up
            // in the pass report.
            pass->pushed += int(sent.count());
            pass->applied += outcome.applied;
            // The server kept someone's later change of tasks, events or nodes this push sent:
            // they now hold both, and go out again after this pass.
            if (outcome.refused > 0)
                self->m_followUp = true;
            // Shared by the direct way and the one through an extra pull; the session is checked
            // again because that pull takes another round trip.
            const auto next = [self, pass, space, plan, index, done] {
                if (self && self->isCurrentSession(pass->epoch))
                    self->pushBatch(pass, space, plan, index + 1, done);
            };
            // Example: the push went out at version 10 and a long poll stored 12 before its reply
            // came. record finds 12 instead of 10 and reports stale, and the pull then asks from
            // 12 before the next batch goes out.
            if (!outcome.stale)
                return next();
            // Another reply moved the space on meanwhile: this one's changes were dropped, so
            // the space is pulled again.
            self->pullSpace(
                pass->epoch, *still, [pass, next, done](std::exception_ptr failure, int applied) {
                    pass->applied += applied;
                    if (failure)
                        return done(failure);
                    next();
                });
        });
}

// Gives done the failure, if any, and the number of records applied. When the session has ended
// done is not called at all, so nothing may depend on it for tidying up.
void SyncController::pullSpace(
    quint64 epoch, const model::Space &space, std::function<void(std::exception_ptr, int)> done)
{
    const qint64 since = m_snapshots.readSyncVersion(space.id);
    pullChanges(createServerClient(), *space.remoteId, since,
        [self = QPointer(this), epoch, space, since, done](JsonResult reply) {
            if (!self || !self->isCurrentSession(epoch))
                return;
            const std::optional<model::Space> still = self->sharedSpace(space.id, *space.remoteId);
            // A space that has gone meanwhile is no failure: the pass carries on with the next
            // one.
            if (!still)
                return done(nullptr, 0);
            SpaceExchange::Outcome outcome;
            try {
                outcome = self->m_exchange.record(
                    still->id, since, readSyncResult(reply.take()), {}, self->isViewerIn(*still));
            } catch (...) {
                return done(std::current_exception(), 0);
            }
            if (!outcome.stale)
                return done(nullptr, outcome.applied);
            // Another reply moved the space on meanwhile: this one's changes were dropped, so
            // the space is asked again from where that reply left it.
            self->pullSpace(epoch, *still,
                [done, applied = outcome.applied](
                    std::exception_ptr failure, int more) { done(failure, applied + more); });
        });
}

// Runs independently of passes and may overlap with one; the version check in record keeps two
// replies from both being applied on the same base. A report for a space not shared here is
// ignored.
void SyncController::pullAfterRemoteChange(const QString &remoteSpaceId)
{
    if (!m_state.value().token || m_disposed)
        return;
    std::optional<model::Space> target;
    for (const model::Space &space : sharedTeamSpaces())
        if (space.remoteId == remoteSpaceId) {
            target = space;
            break;
        }
    if (!target)
        return;
    const quint64 epoch = m_epoch;
    // The list is refreshed first, so a removal or a new role is known before anything is pulled.
    // A failed list request does not prevent the pull.
    refreshSpaceList(epoch, [this, epoch, target](std::exception_ptr failure) {
        if (!isCurrentSession(epoch) || (failure && !isSyncError(failure)))
            return;
        const std::optional<model::Space> space = sharedSpace(target->id, *target->remoteId);
        if (!space)
            return;
        pullSpace(epoch, *space, [this, epoch](std::exception_ptr failure, int applied) {
            if (!isCurrentSession(epoch))
                return;
            try {
                if (failure)
                    std::rethrow_exception(failure);
                if (applied > 0) {
                    logInfo(QStringLiteral("%1 Änderungen von anderen übernommen").arg(applied));
                    reloadAllLists();
                }
                publishIdleAfterReply();
            } catch (const SyncError &e) {
                handleSyncError(e);
            } catch (const std::exception &e) {
                // Logged without changing the published phase, unlike a SyncError, which goes
                // through handleSyncError.
                logError(QStringLiteral("Holen nach Meldung fehlgeschlagen"), e);
            }
        });
    });
}

// --- Long polls -------------------------------------------------------------------------------

void SyncController::startWatchLoops()
{
    if (m_disposed || !m_state.value().token)
        return;
    for (const model::Space &space : sharedTeamSpaces()) {
        // One loop per space. Since this runs after passes too, a space joined later gets its loop
        // then, and running ones are left alone.
        if (m_watchLoops.contains(space.id))
            continue;
        // Inserted before the first turn, because that turn takes the id out again if the space is
        // no longer shared; the other way round the id would stay without a loop.
        m_watchLoops.insert(space.id);
        watchTurn(m_epoch, space.id, *space.remoteId);
    }
}

// One round of a space's long poll: ask, record the reply, then arrange the next round. The loop
// ends when the session does or when the space is no longer shared under these ids.
void SyncController::watchTurn(quint64 epoch, const QString &localId, const QString &remoteId)
{
    if (!isCurrentSession(epoch))
        return;
    if (!sharedSpace(localId, remoteId)) {
        // Frees the id, so that a later startWatchLoops can begin a new loop for it, for example
        // with another remote id.
        m_watchLoops.remove(localId);
        return;
    }
    // Read at each turn, which is why a stale outcome needs no handling below: the next turn asks
    // from the version the other reply stored.
    const qint64 since = m_snapshots.readSyncVersion(localId);
    watchChanges(
        createServerClient(), remoteId, since,
        [self = QPointer(this), epoch, localId, remoteId, since](JsonResult reply) {
            if (!self || !self->isCurrentSession(epoch))
                return;
            // After a good reply the next turn follows at once; after an error it waits
            // pollPauseMs, so that a failing server is not asked in a tight loop.
            int pause = 0;
            try {
                const std::optional<model::Space> space = self->sharedSpace(localId, remoteId);
                if (!space) {
                    // Gone while the request was out: nothing of the reply is written.
                    self->m_watchLoops.remove(localId);
                    return;
                }
                const SpaceExchange::Outcome outcome = self->m_exchange.record(
                    localId, since, readSyncResult(reply.take()), {}, self->isViewerIn(*space));
                if (outcome.applied > 0) {
                    logInfo(QStringLiteral("%1 Änderungen von anderen übernommen")
                                .arg(outcome.applied));
                    self->reloadAllLists();
                }
                self->publishIdleAfterReply();
            } catch (const SyncError &e) {
                self->handleSyncError(e);
                // Refused for this space (taken out of it, say): the next pass's refresh finds
                // out at once instead of in up to half a minute.
                if (e.status() == 403)
                    self->scheduleSyncSoon();
                pause = self->m_timings.pollPauseMs;
            } catch (const std::exception &e) {
                logError(QStringLiteral("Lauschen fehlgeschlagen"), e);
                pause = self->m_timings.pollPauseMs;
            }
            if (!self->isCurrentSession(epoch))
                return;
            // Goes through the event loop even with a pause of 0, so turns do not nest inside one
            // another. With the controller as context, the timer's call is dropped if the
            // controller is destroyed first.
            QTimer::singleShot(pause, self.data(),
                [self, epoch, localId, remoteId] { self->watchTurn(epoch, localId, remoteId); });
        },
        m_timings.watchTimeoutMs);
}

} // namespace tav::sync
