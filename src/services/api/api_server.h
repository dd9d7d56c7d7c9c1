#pragma once

#include "base/notifier.h"
#include "services/api/api_limits.h"
#include "services/api/socket_owner.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tav::model {
class ProfileStorage;
class Stores;
} // namespace tav::model

namespace tav::api {

class ApiHttpServer;
class ApiRoutes;

// What the local API does now.
struct ApiServerState
{
    enum class Status { off, listening, failed };
    Status status = Status::off;
    quint16 port = 0; // while listening: the port bound
    QString error; // when failed: the reason

    friend bool operator==(const ApiServerState &, const ApiServerState &) = default;
};

// The local HTTP API over the open profile: made once at start, not listening. It listens on
// 127.0.0.1 only, while the open profile's "httpApiEnabled" switch (in "ui_state") is on;
// applySetting() follows the switch after every opening of a profile, stop() ends it on
// sign-out. Stopping drops the open connections.
//
// A connection is served only when it comes from a process of the user running the
// application (looked up on the socket before anything is read); a request passes the size
// limits on the socket, then the guards against web pages and foreign host names, then the
// check for an open profile, then the routes.
class ApiServer : public QObject
{
    Q_OBJECT
public:
    // port 0 takes a free port (tests).
    ApiServer(model::ProfileStorage &profiles, model::Stores &stores,
        quint16 port = kDefaultApiPort, QObject *parent = nullptr);
    ~ApiServer() override;

    const Notifier<ApiServerState> &state() const { return m_state; }

    // Reads the open profile's switch (off without a profile) and starts or stops.
    void applySetting();
    // Stores the switch in the open profile and applies it at once.
    void setEnabled(bool enabled);
    void start();
    void stop();

    // Tests replace the look-up of a connection's owner and the user it must match.
    void setOwnerLookup(OwnerLookup lookup, uid_t user);
    void setLimits(const ApiLimits &limits) { m_limits = limits; }

    // The switch of the open profile; false without one.
    bool readEnabled() const;

    static const QString kEnabledKey;

private:
    model::ProfileStorage &m_profiles;
    model::Stores &m_stores;
    quint16 m_port;
    ApiLimits m_limits;
    OwnerLookup m_ownerLookup;
    uid_t m_user;
    ApiRoutes *m_routes;
    std::unique_ptr<ApiHttpServer> m_http;
    Notifier<ApiServerState> m_state;
};

} // namespace tav::api
