#pragma once

#include "base/notifier.h"
#include "services/sync/http_transport.h"
#include "services/sync/sync_http_client.h"
#include "services/sync/sync_state.h"

#include <QObject>
#include <QString>

namespace tav::model {
class Stores;
}

namespace tav::sync {

// Keeps the open profile's team spaces in step with the sync server. It holds the published
// SyncState, reads and writes the sync settings in "ui_state", and is switched on and off by
// the account code (signInSync, signOutSync).
class SyncController : public QObject
{
    Q_OBJECT
public:
    // Reads the settings at once (loadSyncSettings).
    explicit SyncController(model::Stores &stores, QObject *parent = nullptr);
    ~SyncController() override;

    const Notifier<SyncState> &state() const { return m_state; }

    // Reads the sync settings of the open profile: starts from the initial state (phase off,
    // the run's server URL), applies the base URL rule to the stored sync.serverUrl (storing the
    // default when it was missing or loopback), then takes the stored token, name and e-mail.
    // TAVRINO_SYNC_URL, when set, is the server URL whatever is stored. Run at creation and
    // again whenever a profile's storage has been opened.
    void loadSyncSettings();

    // After a server sign-in or registration: phase idle with the credentials, error cleared;
    // the three keys stored in "ui_state" (when open).
    void signInSync(const QString &accountEmail, const QString &accountName, const QString &token);
    // On sign-out: phase off, credentials cleared (the error stays), the three keys deleted.
    void signOutSync();

    // A client of the current server URL and token.
    SyncHttpClient createServerClient() const;
    // A client of the current server URL without a token.
    SyncHttpClient createAnonymousClient() const;

    // Tests replace the network.
    void setTransportFactory(TransportFactory factory);
    const TransportFactory &transportFactory() const { return m_transportFactory; }

private:
    void publish(SyncState state);

    model::Stores &m_stores;
    Notifier<SyncState> m_state;
    TransportFactory m_transportFactory;
};

} // namespace tav::sync
