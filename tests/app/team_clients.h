#pragma once

// People at work together in one process: application states, each with its own data folder,
// signed up on a real tavrino-server of this build (started on a free 127.0.0.1 port), in a
// team space made with the server's administrator commands and joined by its invite link. Sync
// passes are run and conditions awaited with a deadline, never with a fixed pause.
//
//     TeamServer team;
//     ASSERT_TRUE(team.start());
//     TeamClient &ann = team.addClient(QStringLiteral("Ann Stone"));
//     TeamClient &mia = team.addClient(QStringLiteral("Mia Stone"));
//     ASSERT_TRUE(team.makeTeam(QStringLiteral("Crew"), {&ann, &mia}));
//     ann.stores().boards().createBoard(QStringLiteral("Plan"));
//     ASSERT_TRUE(team.syncUntil({&ann, &mia}, [&] { return ...; }));

#include "../accounts/server_process.h"

#include "app/app_state.h"
#include "model/records/space.h"
#include "model/repositories/stores.h"
#include "services/sync/sync_controller.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tav::app::testing {

// Waits until the condition holds, running the event loop; false when the time ran out first.
bool waitUntil(const std::function<bool()> &condition, int ms = 10'000);

// One application with its own data folder; its profile opens there whenever it signs in.
struct TeamClient
{
    // How the state starts: looking for a stored session as the application does, or offline
    // (nothing signs it in; openOfflineTeamSpace opens its profile).
    enum class Start { checkSession, offline };
    // The e-mail is the lower-cased first name at example.com unless one is given.
    explicit TeamClient(QString name, QString email = {}, Start start = Start::checkSession);
    ~TeamClient();

    // Points TAVRINO_DATA_DIR at this client's folder (the profile opens where it names).
    void useDataFolder() const;
    model::Stores &stores();
    sync::SyncController &sync();
    const QString &email() const { return mail; }
    // The member of the current space with this client's e-mail, none without one.
    std::optional<model::SpaceMember> member();

    QString name;
    QString mail;
    QTemporaryDir dir;
    std::unique_ptr<AppState> state;
    QString spaceId; // the local id of the space joined last
};

// Opens the profile of the account id in the client's data folder without a server, with the
// team space as the current space (as a join would leave it).
bool openOfflineTeamSpace(TeamClient &client, const QString &accountId, const model::Space &team);

// A space made on the server: its server id and invite link.
struct ServerSpace
{
    QString remoteId;
    QString link;
};

// The server, the sync and vendor addresses pointed at it, and the clients made here (they go
// before the server does).
class TeamServer
{
public:
    TeamServer();
    ~TeamServer();
    TeamServer(const TeamServer &) = delete;
    TeamServer &operator=(const TeamServer &) = delete;

    // Starts the server and points TAVRINO_SYNC_URL and TAVRINO_VENDOR_URL at it.
    bool start();
    accounts::testing::ServerProcess &server() { return m_server; }

    TeamClient &addClient(const QString &name, const QString &email = {});
    // Ends the client (its state first).
    void removeClient(TeamClient &client);
    void removeClients() { m_clients.clear(); }

    // Creates the account, confirms the e-mail code from the server's log and signs in.
    bool signUp(TeamClient &client);
    bool signIn(TeamClient &client);
    bool signOut(TeamClient &client);

    // A space made with the administrator command, owned by the account of that e-mail.
    std::optional<ServerSpace> createSpace(const QString &name, const QString &ownerEmail);
    // Joins the space of the invite link; it becomes the client's current space and spaceId.
    bool join(TeamClient &client, const QString &link);

    // Signs every client up, makes the space (owned by the first) and joins them all; then
    // waits until every client knows every other as a member of the space. Passes then run
    // every periodicMs and watches pause pollPauseMs after an error.
    std::optional<ServerSpace> makeTeam(const QString &spaceName,
        const QList<TeamClient *> &clients, int periodicMs = 1'000, int pollPauseMs = 200);

    static void setTimings(TeamClient &client, int periodicMs, int pollPauseMs = 3'000);

    // Whether no pass of the clients runs and none has a change of its joined space to send.
    static bool settled(const QList<TeamClient *> &clients);
    // Runs a sync pass on each client in turn, each awaited, until the condition holds (it is
    // checked first); false when it did not hold before the deadline.
    static bool syncUntil(const QList<TeamClient *> &clients,
        const std::function<bool()> &condition, int ms = 30'000);

private:
    accounts::testing::ServerProcess m_server;
    std::vector<std::unique_ptr<TeamClient>> m_clients;
};

} // namespace tav::app::testing
