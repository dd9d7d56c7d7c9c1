/*
 * Turns the stored switch into a running or stopped listener: applySetting() and setEnabled() both
 * end in start() or stop(), and m_http is set only while the server runs. start() builds the HTTP
 * server and its socket anew and publishes the outcome through m_state. In the request handler the
 * first guard that returns a reply ends the request; what passes goes to m_routes, which is kept
 * across restarts.
 */
#include "services/api/api_server.h"

#include "base/log.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "services/api/api_guards.h"
#include "services/api/api_http_server.h"
#include "services/api/api_routes.h"
#include "services/api/api_tcp_server.h"
#include "store/value.h"

#include <unistd.h>

namespace tav::api {

const QString ApiServer::kEnabledKey = QStringLiteral("httpApiEnabled");

namespace {

std::optional<uid_t> defaultOwnerLookup(const ConnectionEnds &ends)
{
#ifdef __linux__
    return lookUpPeerOwner(ends);
#else
    // No table of socket owners to read here: loopback connections are taken as the user's.
    (void)ends;
    return ::getuid();
#endif
}

} // namespace

ApiServer::ApiServer(
    model::ProfileStorage &profiles, model::Stores &stores, quint16 port, QObject *parent)
    : QObject(parent)
    , m_profiles(profiles)
    , m_stores(stores)
    , m_port(port)
    , m_ownerLookup(defaultOwnerLookup)
    , m_user(::getuid())
    , m_routes(new ApiRoutes(stores, m_limits, this))
{ }

// Defined here because unique_ptr needs the complete ApiHttpServer to delete it. m_http goes as a
// member, before QObject deletes the child m_routes that its handler calls.
ApiServer::~ApiServer() = default;

void ApiServer::setOwnerLookup(OwnerLookup lookup, uid_t user)
{
    // Taken up by the next start(); a socket already listening keeps its own copies.
    m_ownerLookup = std::move(lookup);
    m_user = user;
}

bool ApiServer::readEnabled() const
{
    if (!m_stores.isUiStateOpen())
        return false;
    const store::Value value = m_stores.uiStateGet(kEnabledKey);
    // A value of another kind than Bool counts as off.
    return value.kind() == store::Value::Kind::Bool && value.asBool();
}

void ApiServer::applySetting()
{
    if (readEnabled())
        start();
    else
        stop();
}

void ApiServer::setEnabled(bool enabled)
{
    if (m_stores.isUiStateOpen())
        m_stores.uiStatePut(kEnabledKey, store::Value(enabled));
    if (enabled)
        start();
    else
        stop();
}

void ApiServer::start()
{
    if (m_http)
        return;
    auto http = std::make_unique<ApiHttpServer>([this](const ApiRequest &request) {
        if (auto refused = guardApiCaller(request))
            return *refused;
        if (auto refused = guardSignedIn(request, m_profiles.openProfileId().has_value()))
            return *refused;
        return m_routes->handle(request);
    });
    // A child of the HTTP server, so a failed listen() drops both on return. m_http is then still
    // null and a later start() tries again.
    auto *tcp = new ApiTcpServer(m_limits, m_ownerLookup, m_user, http.get());
    if (!tcp->listen(QHostAddress::LocalHost, m_port)) {
        const QString error = tcp->errorString();
        logError(QStringLiteral("HTTP-Service konnte nicht starten"), error);
        m_state.set({ApiServerState::Status::failed, 0, error});
        return;
    }
    http->bind(tcp);
    m_http = std::move(http);
    // m_port may be 0, so the port published is read back from the socket.
    const quint16 port = tcp->serverPort();
    logInfo(QStringLiteral("HTTP-Service lauscht auf http://127.0.0.1:%1").arg(port));
    m_state.set({ApiServerState::Status::listening, port, {}});
}

void ApiServer::stop()
{
    if (!m_http)
        return;
    // The listening socket owns the connections: they go with it.
    m_http.reset();
    m_state.set({});
}

} // namespace tav::api
