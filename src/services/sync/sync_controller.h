#pragma once

#include "base/notifier.h"
#include "model/records/space.h"
#include "services/sync/client/http_transport.h"
#include "services/sync/client/sync_http_client.h"
#include "services/sync/client/sync_requests.h"
#include "services/sync/exchange/record_text_cache.h"
#include "services/sync/exchange/space_exchange.h"
#include "services/sync/exchange/sync_snapshot_store.h"
#include "services/sync/live/live_session.h"
#include "services/sync/sync_state.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::sync {

class SyncError;

// Keeps the open profile's team spaces in step with the sync server. It holds the published
// SyncState, reads and writes the sync settings in "ui_state", and is switched on and off by the
// account code (signInSync, signOutSync, and loadSyncSettings when a profile opens).
//
// While a token is stored it runs a sync pass every 30 seconds and 120 ms after the last change
// of any of the eight synchronised lists, and keeps one long poll ("watch") per shared team space
// until the live channel is up (started after a pass only while it is down). One pass runs at a
// time; a pass asked for during one runs once more, 120 ms after it ended. Every reply is checked
// against the session it was asked in: after a sign-out, another profile or a refused token it
// writes nothing.
class SyncController : public QObject
{
    Q_OBJECT
public:
    struct Timings
    {
        int periodicMs = 30'000;
        int debounceMs = 120;
        int pollPauseMs = 3'000; // after a failed watch
        int watchTimeoutMs = kWatchTimeoutMs;
        // While the server cannot be reached: how often it is asked whether it is back.
        int probeMs = 500;
    };

    // What one pass did; reported when it ends.
    struct PassReport
    {
        int applied = 0; // records written or deleted here
        int pushed = 0; // records sent
        bool failed = false;
    };

    // Reads the settings at once (loadSyncSettings).
    explicit SyncController(model::Stores &stores, QObject *parent = nullptr);
    ~SyncController() override;

    const Notifier<SyncState> &state() const { return m_state; }
    // Raised when the server refused the session; the shell shows a notice and sets it back.
    Notifier<bool> &sessionRejectedFlag() { return m_sessionRejected; }
    // Set to a space's name when the server took the user out of it; the shell shows a notice
    // and sets it back.
    Notifier<std::optional<QString>> &removedSpaceName() { return m_removedSpaceName; }
    // Set to what the person is told when a pass finds records too large to sync (they stay
    // here, unseen by the others); once per record and size while the profile is open. The shell
    // shows it and sets it back.
    Notifier<std::optional<QString>> &unsyncedNotice() { return m_unsyncedNotice; }

    // Reads the sync settings of the open profile (ending whatever ran for the one before):
    // starts from the initial state (phase off, the run's server URL), applies the base URL rule
    // to the stored sync.serverUrl (storing the default when it was missing or loopback), then
    // takes the stored token, name and e-mail, and starts syncing when there is a token.
    // TAVRINO_SYNC_URL, when set, is the server URL whatever is stored.
    void loadSyncSettings();

    // After a server sign-in or registration: phase idle with the credentials, error cleared;
    // the three keys stored in "ui_state" (when open); syncing starts.
    void signInSync(const QString &accountEmail, const QString &accountName, const QString &token);
    // On sign-out: periodic syncing stops, phase off, credentials cleared (the error stays), the
    // three keys deleted. Replies still on their way write nothing.
    void signOutSync();

    // One sync pass: the space list refreshed, then every shared team space pushed or pulled.
    void syncNow();
    // The server answered (a reply of any status, or the live channel's handshake). When a
    // request had not reached it since the last answer, or the live channel had been lost
    // (reconnected), a pass runs at once: what was changed meanwhile goes out now, not with the
    // next timed pass.
    void serverAnswered(bool reconnected = false);
    // Brings the member lists of the local team spaces up to date with the server (a space the
    // server no longer lists is left, its data deleted). done gets none, or the failure's text.
    void refreshSpaces(std::function<void(std::optional<QString>)> done = {});
    // The receiver of the live channel's "changed": refreshes the space list, then pulls the
    // space and applies what came.
    void pullAfterRemoteChange(const QString &remoteSpaceId);
    // The receiver of the live channel's "removed" (and of a refresh that no longer finds the
    // space): the notice is raised, the space and its records are deleted here, the personal
    // space becomes current when it was.
    void leaveRemovedSpace(const QString &remoteSpaceId);

    // A refused token (401) ends the session: periodic syncing stops, the credentials are
    // deleted, phase off, sessionRejectedFlag raised. Any other failure becomes phase error with
    // its text. Returns the message.
    QString handleSyncError(const SyncError &error);
    // Reloads boards, tasks, brainstorms, folders, events, nodes, labels and categories.
    void reloadAllLists();
    // The server's id of the current space when that is a shared team space.
    std::optional<QString> currentRemoteSpaceId() const;

    // A client of the current server URL and token.
    SyncHttpClient createServerClient() const;
    // A client of the current server URL without a token.
    SyncHttpClient createAnonymousClient() const;

    // For joining a space: the session replies belong to, the exchange bookkeeping, the local
    // space of an id (none when gone or no longer shared under that remote id), and whether the
    // user only views a space.
    quint64 sessionEpoch() const { return m_epoch; }
    bool isCurrentSession(quint64 epoch) const;
    SpaceExchange &exchange() { return m_exchange; }
    SyncSnapshotStore &snapshots() { return m_snapshots; }
    std::optional<model::Space> sharedSpace(const QString &localId, const QString &remoteId) const;
    bool isViewerIn(const model::Space &space) const;

    // The live channel and the own presence.
    LiveSession &live() { return *m_live; }

    bool isPassRunning() const { return m_passRunning; }
    int watchLoopCount() const { return int(m_watchLoops.size()); }

    // Tests replace the network and the times.
    void setTransportFactory(TransportFactory factory);
    const TransportFactory &transportFactory() const { return m_transportFactory; }
    void setTimings(const Timings &timings);

signals:
    void passFinished(const tav::sync::SyncController::PassReport &report);

private:
    struct Pass;

    void publish(SyncState state);
    void publishIdleAfterReply();
    // Ends what runs for the current session: timers stop, the pass and the watch loops are let
    // go, and replies still on their way find a new session.
    void endSession();
    void startSync();
    void scheduleSyncSoon();
    QList<model::Space> sharedTeamSpaces() const;
    bool liveChannelOpen() const { return m_live && m_live->isOpen(); }

    using Done = std::function<void(std::exception_ptr)>;
    void refreshSpaceList(quint64 epoch, Done done);
    void runPass(const std::shared_ptr<Pass> &pass);
    void finishPass(const std::shared_ptr<Pass> &pass, std::exception_ptr failure);
    void syncSpace(const std::shared_ptr<Pass> &pass, const model::Space &space, Done done);
    void pushBatch(const std::shared_ptr<Pass> &pass, const model::Space &space,
        std::shared_ptr<PushPlan> plan, size_t index, Done done);
    void pullSpace(quint64 epoch, const model::Space &space,
        std::function<void(std::exception_ptr, int applied)> done);
    void noteTooLarge(const QString &spaceId, const PushPlan &plan);

    // Every request's outcome: answered, or not (no connection, time-out). Not reached, the
    // server is asked every probeMs whether it is back, until something answers.
    void noteReply(bool answered);
    TransportFactory observed(TransportFactory factory);

    void startWatchLoops();
    void watchTurn(quint64 epoch, const QString &localId, const QString &remoteId);

    model::Stores &m_stores;
    Notifier<SyncState> m_state;
    Notifier<bool> m_sessionRejected {false};
    Notifier<std::optional<QString>> m_removedSpaceName;
    Notifier<std::optional<QString>> m_unsyncedNotice;
    TransportFactory m_transportFactory;
    Timings m_timings;
    RecordTextCache m_records;
    SyncSnapshotStore m_snapshots;
    SpaceExchange m_exchange;
    QTimer m_periodic;
    QTimer m_debounce;
    QTimer m_probe;
    bool m_unreachable = false; // no request reached the server since the last answer
    bool m_probing = false;
    quint64 m_epoch = 0;
    bool m_disposed = false;
    bool m_passRunning = false;
    bool m_followUp = false;
    bool m_watchAfterPass = false;
    QSet<QString> m_watchLoops;
    QSet<QString> m_reportedTooLarge;
    std::unique_ptr<LiveSession> m_live;
};

} // namespace tav::sync
