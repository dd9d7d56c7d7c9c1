#include "services/sync/sync_controller.h"

#include "model/stores.h"
#include "services/sync/service_endpoints.h"
#include "services/sync/sync_settings.h"

namespace tav::sync {

namespace {

SyncState initialState()
{
    SyncState state;
    state.phase = SyncPhase::off;
    state.serverUrl = initialSyncServerUrl();
    return state;
}

} // namespace

SyncController::SyncController(model::Stores &stores, QObject *parent)
    : QObject(parent)
    , m_stores(stores)
    , m_state(initialState())
    , m_transportFactory(networkTransportFactory())
{
    loadSyncSettings();
}

SyncController::~SyncController() = default;

void SyncController::publish(SyncState state)
{
    m_state.set(std::move(state));
}

void SyncController::loadSyncSettings()
{
    SyncState state = initialState();
    if (!m_stores.isUiStateOpen()) {
        publish(state);
        return;
    }
    const std::optional<QString> stored = readUiStateText(m_stores, kServerUrlKey);
    const QString url = resolveStoredServerUrl(stored);
    if (url != stored)
        writeUiStateText(m_stores, kServerUrlKey, url);
    if (!syncEndpointOverride())
        state.serverUrl = url;
    state.token = readUiStateText(m_stores, kTokenKey);
    state.accountName = readUiStateText(m_stores, kAccountNameKey);
    state.accountEmail = readUiStateText(m_stores, kAccountEmailKey);
    state.phase = state.token ? SyncPhase::idle : SyncPhase::off;
    publish(state);
}

void SyncController::signInSync(
    const QString &accountEmail, const QString &accountName, const QString &token)
{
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
}

void SyncController::signOutSync()
{
    SyncStateChange change;
    change.phase = SyncPhase::off;
    change.clearCredentials = true;
    publish(copySyncState(m_state.value(), change));
    deleteUiStateKey(m_stores, kTokenKey);
    deleteUiStateKey(m_stores, kAccountNameKey);
    deleteUiStateKey(m_stores, kAccountEmailKey);
}

SyncHttpClient SyncController::createServerClient() const
{
    return SyncHttpClient(m_state.value().serverUrl, m_state.value().token, m_transportFactory());
}

SyncHttpClient SyncController::createAnonymousClient() const
{
    return SyncHttpClient(m_state.value().serverUrl, std::nullopt, m_transportFactory());
}

void SyncController::setTransportFactory(TransportFactory factory)
{
    m_transportFactory = factory ? std::move(factory) : networkTransportFactory();
}

} // namespace tav::sync
