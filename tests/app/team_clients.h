#pragma once

// Application states, each with its own data folder, signed up on a real tavrino-server of this
// build and joined to its team spaces: the pieces the tests of two people at work share.

#include "../accounts/server_process.h"

#include "accounts/auth_controller.h"
#include "accounts/space_joining.h"
#include "app/app_state.h"
#include "model/stores.h"
#include "services/sync/sync_controller.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>

namespace tav::app::testing {

// One application with its own data folder; its profile opens there whenever it signs in.
struct TeamClient
{
    explicit TeamClient(QString name)
        : name(std::move(name))
    {
        useDataFolder();
        state = std::make_unique<AppState>(dir.path());
    }
    void useDataFolder() const { ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1); }

    model::Stores &stores() { return state->stores(); }
    sync::SyncController &sync() { return state->syncController(); }
    QString email() const { return name.toLower() + QStringLiteral("@example.com"); }

    QString name;
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
};

inline bool waitUntil(const std::function<bool()> &pred, int ms = 10'000)
{
    return QTest::qWaitFor(pred, ms);
}

// Creates the account, confirms the e-mail code from the server's log and signs in.
inline bool signUp(accounts::testing::ServerProcess &server, TeamClient &client)
{
    client.useDataFolder();
    if (!waitUntil([&] {
            return client.state->auth().state().value().status == model::AuthStatus::signedOut;
        }))
        return false;
    std::optional<bool> created;
    client.state->auth().createAccount(client.email(), client.name, QStringLiteral("password-1"),
        true, [&](bool ok) { created = ok; });
    if (!waitUntil([&] { return created.has_value(); }) || !*created)
        return false;
    std::optional<QString> code;
    if (!waitUntil([&] { return (code = server.lastEmailCode(client.email())).has_value(); }))
        return false;
    std::optional<std::optional<QString>> confirmed;
    client.state->auth().confirmEmailCode(
        *code, [&](std::optional<QString> error) { confirmed = error; });
    return waitUntil([&] { return confirmed.has_value(); }) && !*confirmed;
}

// Joins the space of the invite link; it becomes the current space. Its local id, or none.
inline std::optional<QString> joinSpace(TeamClient &client, const QString &link)
{
    std::optional<std::optional<QString>> result;
    accounts::joinSpaceByLink(
        client.sync(), client.stores(), link, [&](std::optional<QString> r) { result = r; });
    if (!waitUntil([&] { return result.has_value(); }) || *result)
        return std::nullopt;
    return client.stores().currentSpaceId().value();
}

// A space made on the server with the owner given: its server id and invite link.
struct ServerSpace
{
    QString remoteId;
    QString link;
};
inline std::optional<ServerSpace> createServerSpace(
    accounts::testing::ServerProcess &server, const QString &name, const QString &ownerEmail)
{
    const std::optional<QString> made = server.runCommand({QStringLiteral("create-space"),
        QStringLiteral("--name"), name, QStringLiteral("--owner"), ownerEmail});
    if (!made)
        return std::nullopt;
    const auto link = accounts::testing::ServerProcess::inviteLinkIn(*made);
    const auto id = accounts::testing::ServerProcess::spaceIdIn(*made);
    if (!link || !id)
        return std::nullopt;
    return ServerSpace {*id, *link};
}

} // namespace tav::app::testing
