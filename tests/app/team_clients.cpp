/*
 * Runs application states against a real server and turns calls that answer through a callback
 * into calls that return once the answer is there. The pattern is a local optional filled by the
 * callback and awaited by waitUntil, which keeps the event loop turning. makeTeam chains the
 * steps: sign-up, a space made by server command, joining by link, then sync passes until the
 * members know one another. The environment is shared by the whole process, so TAVRINO_DATA_DIR
 * names one client at a time and is set again before a step that may open a profile.
 */
#include "team_clients.h"

#include "accounts/auth_controller.h"
#include "accounts/space_joining.h"
#include "model/repositories/stores.h"
#include "services/sync/sync_controller.h"

#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace tav::app::testing {

namespace {

// signUp and signIn share it, so an account made by the one can be entered again by the other.
const QString kPassword = QStringLiteral("password-1");

// What remains of the deadline, at least one millisecond (a wait of none would not look).
int remaining(const QDeadlineTimer &deadline)
{
    // An expired deadline reports 0, which becomes 1, while 250 stays 250. A deadline that never
    // expires reports -1 and would become 1 too, so pass finite ones.
    return int(std::max<qint64>(1, deadline.remainingTime()));
}

} // namespace

bool waitUntil(const std::function<bool()> &condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

TeamClient::TeamClient(QString name, QString email, Start start)
    : name(std::move(name))
    , mail(email.isEmpty() ? this->name.section(QLatin1Char(' '), 0, 0).toLower()
                  + QStringLiteral("@example.com")
                           : std::move(email))
{
    // Must come before the state is built, or the variable would still name the folder of the
    // client handled last.
    useDataFolder();
    state = start == Start::offline ? std::make_unique<AppState>(dir.path(), false)
                                    : std::make_unique<AppState>(dir.path());
}

// Members go in reverse order of declaration: the state ends before dir, whose destructor removes
// the folder the state works in.
TeamClient::~TeamClient() = default;

void TeamClient::useDataFolder() const
{
    ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
}

model::Stores &TeamClient::stores()
{
    return state->stores();
}

sync::SyncController &TeamClient::sync()
{
    return state->syncController();
}

// Addresses are compared without regard to case, so a server that returns them in another case
// still matches. The result is a copy and does not follow later changes.
std::optional<model::SpaceMember> TeamClient::member()
{
    const std::optional<model::Space> space = stores().currentSpace().value();
    if (!space)
        return std::nullopt;
    for (const model::SpaceMember &m : space->members)
        if (m.email.compare(mail, Qt::CaseInsensitive) == 0)
            return m;
    return std::nullopt;
}

// The profile must be open before the space is stored in it. The put goes to the repository, past
// the list, so the list is reloaded before the space is made current. The final comparison reports
// whether the switch took effect.
bool openOfflineTeamSpace(TeamClient &client, const QString &accountId, const model::Space &team)
{
    client.useDataFolder();
    client.state->profiles().open(accountId);
    model::Stores &stores = client.stores();
    stores.raiseStorageRevision();
    stores.spaceRepository().put(team);
    stores.spaces().reloadSpaces();
    stores.setCurrentSpace(team.id);
    client.spaceId = team.id;
    return stores.currentSpaceId().value() == team.id;
}

TeamServer::TeamServer() = default;

TeamServer::~TeamServer()
{
    // The clients end while the server still runs and the variables still stand; the variables are
    // then cleared so that a later test does not inherit them.
    m_clients.clear();
    m_server.stop();
    ::unsetenv("TAVRINO_SYNC_URL");
    ::unsetenv("TAVRINO_VENDOR_URL");
    ::unsetenv("TAVRINO_DATA_DIR");
}

// The addresses are read from the running server, so a failed start leaves both variables as they
// were.
bool TeamServer::start()
{
    if (!m_server.start())
        return false;
    ::setenv("TAVRINO_SYNC_URL", m_server.url().toUtf8().constData(), 1);
    ::setenv("TAVRINO_VENDOR_URL", m_server.url().toUtf8().constData(), 1);
    return true;
}

// The vector holds pointers, so the returned reference survives further additions. It ends with
// removeClient, removeClients or the server object.
TeamClient &TeamServer::addClient(const QString &name, const QString &email)
{
    m_clients.push_back(std::make_unique<TeamClient>(name, email));
    return *m_clients.back();
}

// Matches by address in memory, not by e-mail. The caller's reference is dead afterwards.
void TeamServer::removeClient(TeamClient &client)
{
    std::erase_if(
        m_clients, [&](const std::unique_ptr<TeamClient> &c) { return c.get() == &client; });
}

bool TeamServer::signUp(TeamClient &client)
{
    client.useDataFolder();
    // The check of the (missing) stored session ends first.
    if (!waitUntil([&] {
            return client.state->auth().state().value().status == model::AuthStatus::signedOut;
        }))
        return false;
    // Empty means no answer yet, which a plain bool could not tell from a refusal.
    std::optional<bool> created;
    client.state->auth().createAccount(
        client.email(), client.name, kPassword, true, [&](bool ok) { created = ok; });
    if (!waitUntil([&] { return created.has_value(); }) || !*created)
        return false;
    std::optional<QString> code;
    // The code may turn up some time after the account is made, so each check asks again and keeps
    // what it finds.
    if (!waitUntil([&] { return (code = m_server.lastEmailCode(client.email())).has_value(); }))
        return false;
    // The outer optional says that the answer came, the inner one holds the error text. An empty
    // error still fills the outer one, so confirmed reads as set with nothing inside.
    std::optional<std::optional<QString>> confirmed;
    client.state->auth().confirmEmailCode(
        *code, [&](std::optional<QString> error) { confirmed = error; });
    return waitUntil([&] { return confirmed.has_value(); }) && !*confirmed;
}

bool TeamServer::signIn(TeamClient &client)
{
    client.useDataFolder();
    std::optional<bool> ok;
    client.state->auth().signIn(client.email(), kPassword, true, [&](bool r) { ok = r; });
    return waitUntil([&] { return ok.has_value(); }) && *ok;
}

// The callback carries no outcome: true means that the sign-out ended in time.
bool TeamServer::signOut(TeamClient &client)
{
    bool done = false;
    client.state->auth().signOut([&] { done = true; });
    return waitUntil([&] { return done; });
}

std::optional<ServerSpace> TeamServer::createSpace(const QString &name, const QString &ownerEmail)
{
    const std::optional<QString> made = m_server.runCommand({QStringLiteral("create-space"),
        QStringLiteral("--name"), name, QStringLiteral("--owner"), ownerEmail});
    if (!made)
        return std::nullopt;
    const auto link = accounts::testing::ServerProcess::inviteLinkIn(*made);
    const auto id = accounts::testing::ServerProcess::spaceIdIn(*made);
    // Both parts are required, so a returned space has its id as well as its link.
    if (!link || !id)
        return std::nullopt;
    return ServerSpace {*id, *link};
}

bool TeamServer::join(TeamClient &client, const QString &link)
{
    std::optional<std::optional<QString>> result;
    accounts::joinSpaceByLink(
        client.sync(), client.stores(), link, [&](std::optional<QString> r) { result = r; });
    // The second test is true when the answer holds an error text. On failure spaceId keeps its
    // former value.
    if (!waitUntil([&] { return result.has_value(); }) || *result)
        return false;
    client.spaceId = client.stores().currentSpaceId().value();
    return true;
}

std::optional<ServerSpace> TeamServer::makeTeam(
    const QString &spaceName, const QList<TeamClient *> &clients, int periodicMs, int pollPauseMs)
{
    if (clients.isEmpty())
        return std::nullopt;
    for (TeamClient *client : clients)
        if (!signUp(*client))
            return std::nullopt;
    // The owner is named by e-mail, so the first client's account has to exist by now.
    const std::optional<ServerSpace> space = createSpace(spaceName, clients.first()->email());
    if (!space)
        return std::nullopt;
    for (TeamClient *client : clients) {
        setTimings(*client, periodicMs, pollPauseMs);
        if (!join(*client, space->link))
            return std::nullopt;
    }
    // The ones who joined before the others learn of them from a later pass.
    const auto everyoneKnown = [&] {
        for (TeamClient *client : clients) {
            const std::optional<model::Space> current = client->stores().currentSpace().value();
            if (!current || current->id != client->spaceId)
                return false;
            // The inner loop includes the client itself: with two clients four pairs are checked,
            // and one missing pair means another round of passes.
            for (TeamClient *other : clients)
                if (std::none_of(current->members.begin(), current->members.end(),
                        [&](const model::SpaceMember &m) {
                            return m.email.compare(other->email(), Qt::CaseInsensitive) == 0;
                        }))
                    return false;
        }
        return true;
    };
    if (!syncUntil(clients, everyoneKnown))
        return std::nullopt;
    return space;
}

// Starts from a fresh Timings, so values other than these two go back to their defaults.
void TeamServer::setTimings(TeamClient &client, int periodicMs, int pollPauseMs)
{
    sync::SyncController::Timings timings;
    timings.periodicMs = periodicMs;
    timings.pollPauseMs = pollPauseMs;
    client.sync().setTimings(timings);
}

// A snapshot of this moment: a periodic pass may start right after. An empty list counts as
// settled.
bool TeamServer::settled(const QList<TeamClient *> &clients)
{
    for (TeamClient *client : clients)
        if (client->sync().isPassRunning()
            || !client->sync().exchange().pendingChanges(client->spaceId).isEmpty())
            return false;
    return true;
}

bool TeamServer::syncUntil(
    const QList<TeamClient *> &clients, const std::function<bool()> &condition, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        // Reached only after the condition failed, so a condition met by the last round still
        // counts, even past the deadline.
        if (deadline.hasExpired())
            return false;
        // The order matters for speed: what the first client sends can reach the second in the
        // same round, while the second's changes reach the first a round later.
        for (TeamClient *client : clients) {
            client->sync().syncNow();
            // The result is ignored on purpose, since the loop's own checks decide. The waits
            // share one deadline, so a slow client shortens the time left for the others.
            waitUntil([&] { return !client->sync().isPassRunning(); }, remaining(deadline));
        }
    }
    return true;
}

} // namespace tav::app::testing
