// Team spaces reaching a profile: the invite code of a link, the join reply, spaces made on this
// computer, and the join itself against a real tavrino-server of this build.

#include "accounts/space_joining.h"
#include "auth_fixture.h"
#include "server_process.h"

#include "base/errors.h"
#include "model/forms/record_json.h"
#include "services/sync/client/sync_error.h"
#include "services/sync/sync_settings.h"

#include <QRegularExpression>

namespace tav::accounts {
namespace {

// The cases pin down three steps: trim the blanks, take what follows the last slash, lower-case
// it. The first case loses its outer blanks and line end and leaves AbC123xY, which becomes
// abc123xy. Text without a slash is taken whole, and a link that ends in a slash gives an empty
// code.
TEST(InviteCodeTest, TheLastPieceOfTheLinkLowerCased)
{
    const struct
    {
        const char *link;
        const char *code;
    } cases[] = {
        {"  http://127.0.0.1:8790/join/AbC123xY \n", "abc123xy"},
        {"K3X9P2QA", "k3x9p2qa"},
        // Nothing else is taken off: a query or fragment stays part of the code.
        {"https://sync.example/join/abc?x=1#Top", "abc?x=1#top"},
        {"https://sync.example/join/", ""},
        {"   ", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inviteCodeFromLink(QString::fromUtf8(c.link)), QString::fromUtf8(c.code))
            << c.link;
}

TEST(JoinReplyTest, ReadsTheSpaceWithDefaults)
{
    // The id alone is enough; the other fields fall back to the values checked here, so a sparse
    // reply still gives a space that can be shown.
    const JoinedSpace bare = readJoinReply(Json::parse(R"({"space": {"id": "s-1"}})"));
    EXPECT_EQ(bare.id, "s-1");
    EXPECT_EQ(bare.name, "Team");
    EXPECT_EQ(bare.colorIndex, 0);
    EXPECT_EQ(bare.inviteCode, std::nullopt);
    EXPECT_TRUE(bare.members.isEmpty());

    // The fraction of a colour index is dropped, 3.7 becoming 3. The second member has nothing but
    // a user id and shows the defaults for members: the role editor and an empty address.
    const JoinedSpace full = readJoinReply(Json::parse(R"({"space": {"id": "s-2", "name": "Crew",
        "colorIndex": 3.7, "inviteCode": "k3x9p2qa", "members": [{"userId": "u1", "name": "Ann",
        "email": "ann@example.com", "role": "viewer"}, {"userId": "u2"}]}})"));
    EXPECT_EQ(full.name, "Crew");
    EXPECT_EQ(full.colorIndex, 3);
    EXPECT_EQ(full.inviteCode, "k3x9p2qa");
    ASSERT_EQ(full.members.size(), 2);
    EXPECT_EQ(full.members[0].id, "u1");
    EXPECT_EQ(full.members[0].role, "viewer");
    EXPECT_EQ(full.members[1].role, "editor");
    EXPECT_EQ(full.members[1].email, "");
}

// An id has to be a string of 1 to 200 characters. The replies go from no space at all, through a
// space that is null or has no id, to an id that is a number, empty or one character too long. A
// number is not converted into text.
TEST(JoinReplyTest, ARepliesWithoutAUsableSpaceIdIsRefused)
{
    // One character over the limit; the same test with 200 at the end shows on which side the
    // limit itself falls.
    const std::string tooLong(201, 'x');
    const std::string replies[] = {
        "{}",
        "[]",
        R"("space")",
        R"({"space": null})",
        R"({"space": {"name": "Crew"}})",
        R"({"space": {"id": 7}})",
        R"({"space": {"id": ""}})",
        R"({"space": {"id": ")" + tooLong + R"("}})",
    };
    for (const std::string &reply : replies)
        EXPECT_THROW(readJoinReply(Json::parse(reply)), TypeError) << reply;
    // 200 characters are still an id.
    EXPECT_NO_THROW(readJoinReply(Json {{"space", {{"id", std::string(200, 'x')}}}}));
}

// --- Against the scripted transport --------------------------------------------------------

class JoinScriptedTest : public testing::AuthFixture
{
protected:
    // Opens a profile and signs in to sync directly, without makeController. m_auth therefore
    // stays null, and the fixture's sign-in helpers and state() cannot be used in these tests.
    void SetUp() override
    {
        AuthFixture::SetUp();
        m_profiles->open(QStringLiteral("1000"));
        m_stores->raiseStorageRevision();
        // Comes before the sign-in, so that nothing of this test goes to the network.
        m_sync->setTransportFactory(sync::testing::factoryOf(m_net));
        // No shared space yet: signing in runs no pass.
        m_sync->signInSync("ann@example.com", "Ann", "token-1");
        // Starts the record afresh, so that the counts and indexes in the tests cover their own
        // requests.
        m_net->requests.clear();
    }

    // Returns nullopt for a successful join and the text for the user otherwise. A callback that
    // never runs gives a text of its own, so it cannot pass for success.
    std::optional<QString> join(const QString &link)
    {
        std::optional<std::optional<QString>> result;
        joinSpaceByLink(*m_sync, *m_stores, link, [&](std::optional<QString> r) { result = r; });
        EXPECT_TRUE(sync::testing::waitUntil([&] { return result.has_value(); }));
        return result.value_or(QStringLiteral("(no answer)"));
    }

    // Shared with the transport factory, so the tests script and inspect the very object that the
    // sync controller sends through.
    std::shared_ptr<sync::testing::FakeTransport> m_net
        = std::make_shared<sync::testing::FakeTransport>();
};

TEST_F(JoinScriptedTest, RefusalsBeforeAnyRequest)
{
    // Still signed in at this point, so the refusal comes from the empty code and not from a
    // missing connection.
    EXPECT_EQ(join("https://sync.example/join/"), kEmptyLinkText);
    EXPECT_EQ(join("  "), kEmptyLinkText);
    m_sync->signOutSync();
    EXPECT_EQ(join("https://sync.example/join/abc"), kNotConnectedText);
    // Covers the three joins and the sign-out: none of them sent anything.
    EXPECT_TRUE(m_net->requests.isEmpty());
}

TEST_F(JoinScriptedTest, AnUnreadableAnswerIsSaidSoAndStoresNothing)
{
    // Both replies arrive with status 200 and are valid JSON, but one has no space and the other a
    // number for an id. readJoinReply refuses both, and the join must turn that into a text for
    // the user instead of letting the exception out.
    for (const QByteArray &reply : {QByteArray("{}"), QByteArray(R"({"space": {"id": 12}})")}) {
        m_net->reply(200, reply);
        EXPECT_EQ(join("https://sync.example/join/ABC"), kUnreadableAnswerText) << reply.data();
    }
    ASSERT_EQ(m_net->requests.size(), 2);
    EXPECT_TRUE(m_net->requests[0].url.path().endsWith("/spaces/join"));
    // The link ended in ABC, so the code travels in lower case and without the rest of the link.
    EXPECT_EQ(Json::parse(m_net->requests[0].body.toStdString()), Json({{"code", "abc"}}));
    EXPECT_EQ(m_stores->spaces().value().size(), 1); // the personal space alone
    // A bad reply to a join is no reason to end the session or to leave sync in an error state.
    EXPECT_EQ(m_sync->state().value().phase, model::SyncPhase::idle);
}

TEST_F(JoinScriptedTest, ARefusedSessionEndsItAndIsShown)
{
    // The server's own words must reach the user unchanged. The status 401 is what ends the
    // session; the flag lets the rest of the program tell such an end from an ordinary sign-out.
    m_net->reply(401, R"({"error": "Your session has ended. Please sign in again."})");
    EXPECT_EQ(join("abc"), "Your session has ended. Please sign in again.");
    EXPECT_EQ(m_sync->state().value().phase, model::SyncPhase::off);
    EXPECT_TRUE(m_sync->sessionRejectedFlag().value());
}

// The user is taken out of the space while its first download is out: the space and what came
// of it are gone, the join says so, and the current space stays as it was.
TEST_F(JoinScriptedTest, ASpaceRemovedDuringItsFirstDownloadIsNotMadeCurrent)
{
    // The join request is answered at once while the download stays in the pending queue, which
    // gives the test a moment in which the space is stored but not yet filled.
    m_net->route = [](const sync::HttpRequest &request) -> std::optional<sync::HttpResponse> {
        if (request.url.path().endsWith(QStringLiteral("/spaces/join")))
            return sync::testing::FakeTransport::json(200,
                R"({"space": {"id": "s-9", "name": "Crew", "members": [{"userId": "u1",
                    "name": "Ann", "email": "ann@example.com", "role": "editor"}]}})");
        return std::nullopt; // the first download waits for the test
    };
    // The join helper would wait for the result, but here the test has to act while the join is
    // still under way.
    std::optional<std::optional<QString>> result;
    joinSpaceByLink(*m_sync, *m_stores, QStringLiteral("https://sync.example/join/abc"),
        [&](std::optional<QString> r) { result = r; });
    ASSERT_TRUE(sync::testing::waitUntil([&] { return !m_net->pending.empty(); }));
    ASSERT_TRUE(m_net->pending.front().request.url.path().endsWith(QStringLiteral("/pull")));
    // Two spaces, the personal one and the new one: the join stores the space before its download
    // has an answer.
    ASSERT_EQ(m_stores->spaces().value().size(), 2);

    // Takes the id the server uses, not the local id of the space.
    m_sync->leaveRemovedSpace(QStringLiteral("s-9"));
    EXPECT_EQ(m_stores->spaces().value().size(), 1);
    // Taken out of the queue before it is answered, so that requests sent in reaction to the
    // answer cannot get mixed up with it.
    sync::testing::FakeTransport::Pending pull = std::move(m_net->pending.front());
    m_net->pending.pop_front();
    // A late but perfectly valid answer: its board b1 must not be stored, as the space it belongs
    // to no longer exists.
    pull.done(sync::testing::FakeTransport::json(200,
        R"({"version": 4, "changes": {"boards.upserts": [{"id": "b1", "name": "Plan",
            "colorIndex": 0, "columns": [], "createdAt": "2026-01-02T03:04:05"}]}})"));
    ASSERT_TRUE(sync::testing::waitUntil([&] { return result.has_value(); }));

    EXPECT_EQ(*result, kSpaceGoneText);
    EXPECT_EQ(m_stores->currentSpaceId().value(), model::kPersonalSpaceId);
    ASSERT_EQ(m_stores->spaces().value().size(), 1);
    EXPECT_TRUE(m_stores->spaces().value()[0].isPersonal);
    EXPECT_FALSE(m_stores->boardRepository().find(QStringLiteral("b1")));
}

TEST_F(JoinScriptedTest, ASpaceMadeHereHasNoServerIdAndTheUserAsOwner)
{
    // Made without a request, so there is no server id yet. The user stands in the member list
    // under the fixed id "me", with the role owner.
    const model::Space space = addTeamSpace(*m_stores, QStringLiteral("Crew"));
    EXPECT_FALSE(space.isPersonal);
    EXPECT_EQ(space.remoteId, std::nullopt);
    ASSERT_EQ(space.members.size(), 1);
    EXPECT_EQ(space.members[0].id, "me");
    EXPECT_EQ(space.members[0].role, "owner");
    EXPECT_EQ(m_stores->spaces().value().size(), 2);
    m_stores->setCurrentSpace(space.id);
    // Editing must work in such a space even though no server has ever confirmed the user's role.
    EXPECT_TRUE(m_stores->canEdit());
    // Never shared, so never synchronised.
    m_sync->syncNow();
    EXPECT_FALSE(m_sync->isPassRunning());
    EXPECT_TRUE(m_net->requests.isEmpty());
}

// --- Against a real server ------------------------------------------------------------------

// Fails every request whose path ends with the given text; the others go to the network.
class FailingPaths final : public sync::HttpTransport
{
public:
    explicit FailingPaths(QString suffix)
        : m_suffix(std::move(suffix))
    { }
    void send(
        const sync::HttpRequest &request, std::function<void(sync::HttpResponse)> done) override
    {
        // Compares the end of the path, because a space's id stands in the middle of it: with
        // "/pull" the download of every space fails, while the join request still goes through.
        if (request.url.path().endsWith(m_suffix)) {
            // Answers from the event loop after send has returned, the way a network reply does,
            // so callers do not get their callback in the middle of the call.
            QTimer::singleShot(0,
                [done] { done(sync::testing::FakeTransport::failure(QStringLiteral("refused"))); });
            return;
        }
        m_network->send(request, std::move(done));
    }

private:
    QString m_suffix;
    std::shared_ptr<sync::HttpTransport> m_network = sync::makeNetworkTransport();
};

// Plays two people on one computer. Ann owns a space on the server that holds a board and a task,
// and Bo is the one signed in when a test begins. The tests then let Bo join by the link.
class JoinServerTest : public testing::AuthFixture
{
protected:
    // Each step needs the one before: Ann must be registered before the command can name her as
    // owner, the space must exist before she can push into it, and its content must be there
    // before Bo's first pull. Ann's address stays unconfirmed, which is enough for owning the
    // space and for her login.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start()) << "tavrino-server did not start";
        ::setenv("TAVRINO_SYNC_URL", m_server.url().toUtf8().constData(), 1);
        ::setenv("TAVRINO_VENDOR_URL", m_server.url().toUtf8().constData(), 1);
        AuthFixture::SetUp();
        makeController();
        startUp();
        // The owner makes the space and puts a board with a task into it; Bo joins it.
        ASSERT_TRUE(createAccount("ann@example.com", "Ann", "password-1"));
        signOut();
        const std::optional<QString> made = m_server.runCommand({QStringLiteral("create-space"),
            QStringLiteral("--name"), QStringLiteral("Crew"), QStringLiteral("--owner"),
            QStringLiteral("ann@example.com"), QStringLiteral("--color"), QStringLiteral("4")});
        ASSERT_TRUE(made);
        // The command prints the link and the id in one output. A missing link becomes an empty
        // text, which the check below catches.
        m_link = testing::ServerProcess::inviteLinkIn(*made).value_or(QString());
        m_remoteId = testing::ServerProcess::spaceIdIn(*made).value_or(QString());
        ASSERT_FALSE(m_link.isEmpty());
        pushAsOwner();
        // Bo signs up and confirms the code, which opens the profile.
        ASSERT_TRUE(createAccount("bo@example.com", "Bo", "password-2"));
        const std::optional<QString> code = m_server.lastEmailCode("bo@example.com");
        ASSERT_TRUE(code);
        ASSERT_EQ(confirm(*code), std::nullopt);
        // Bo needs a sync session, since a join without one is refused before it reaches the
        // server.
        ASSERT_TRUE(m_sync->state().value().token);
    }
    void TearDown() override
    {
        AuthFixture::TearDown();
        ::unsetenv("TAVRINO_SYNC_URL");
        ::unsetenv("TAVRINO_VENDOR_URL");
    }

    // Talks to the server with clients of its own instead of m_sync. The board and task therefore
    // never touch this computer's stores, and whatever a test finds there later must have come
    // through a pull.
    void pushAsOwner()
    {
        std::optional<sync::JsonResult> login;
        sync::SyncHttpClient(m_server.url(), std::nullopt)
            .postJson("/auth/login",
                Json {{"email", "ann@example.com"}, {"password", "password-1"}},
                [&](sync::JsonResult r) { login = r; });
        ASSERT_TRUE(sync::testing::waitUntil([&] { return login.has_value(); }));
        const QString token = QString::fromStdString(login->get().at("token").get<std::string>());
        model::Board board;
        board.id = "b1";
        board.name = "Plans";
        board.createdAt = m_clock.now();
        // A space id that fits nothing on purpose: the receiving side has to put the board into
        // its own local space, which the join test checks.
        board.spaceId = "elsewhere";
        board.columns = {model::BoardColumn {"c1", "todo", 0, 0, -1}};
        model::Task task;
        task.id = "t1";
        task.title = "Write";
        task.boardId = "b1";
        task.columnId = "c1";
        task.priority = "medium";
        task.createdAt = m_clock.now();
        // Json::array is spelled out so that the lists with a single entry stay arrays and are not
        // read as something else from the braces.
        const Json body = {{"since", 0},
            {"upserts",
                {{"boards", Json::array({model::boardToJson(board)})},
                    {"tasks", Json::array({model::taskToJson(task)})}}}};
        std::optional<sync::JsonResult> pushed;
        sync::SyncHttpClient(m_server.url(), token)
            .postJson(
                "/spaces/" + m_remoteId + "/push", body, [&](sync::JsonResult r) { pushed = r; });
        ASSERT_TRUE(sync::testing::waitUntil([&] { return pushed.has_value(); }));
        ASSERT_TRUE(pushed->ok());
    }

    std::optional<QString> join(const QString &link)
    {
        std::optional<std::optional<QString>> result;
        joinSpaceByLink(*m_sync, *m_stores, link, [&](std::optional<QString> r) { result = r; });
        // Waits longer than the scripted tests do, because the join and the first pull both go to
        // a real server.
        EXPECT_TRUE(sync::testing::waitUntil([&] { return result.has_value(); }, 20'000));
        return result.value_or(QStringLiteral("(no answer)"));
    }
    // Returns a copy without the personal space, so a list taken before a second join is not
    // changed by it.
    QList<model::Space> teamSpaces() const
    {
        QList<model::Space> spaces;
        for (const model::Space &space : m_stores->spaces().value())
            if (!space.isPersonal)
                spaces.append(space);
        return spaces;
    }

    testing::ServerProcess m_server;
    QString m_link;
    QString m_remoteId;
};

// The capitals also change the rest of the link's path, which does no harm because the code is
// taken from its last piece alone. The scheme is put back into lower case.
TEST_F(JoinServerTest, JoiningStoresPullsAndOpensTheSpaceAndARejoinMakesNoSecond)
{
    // Blanks around the link and capitals in its code do not matter.
    EXPECT_EQ(join("  " + m_link.toUpper().replace("HTTP://", "http://") + " "), std::nullopt);
    QList<model::Space> spaces = teamSpaces();
    ASSERT_EQ(spaces.size(), 1);
    const model::Space space = spaces[0];
    EXPECT_EQ(space.remoteId, m_remoteId);
    EXPECT_EQ(space.name, "Crew");
    EXPECT_EQ(space.colorIndex, 4);
    EXPECT_TRUE(space.inviteCode);
    ASSERT_EQ(space.members.size(), 2);
    QStringList emails;
    for (const model::SpaceMember &member : space.members)
        emails << member.email + ":" + member.role;
    // Sorted, because the order in which the server lists its members does not matter here. Bo
    // became an editor merely by using the link.
    emails.sort();
    EXPECT_EQ(emails, QStringList({"ann@example.com:owner", "bo@example.com:editor"}));
    // The first pull brought the owner's board (into this space) and its task; the space is
    // current, so the lists show them.
    EXPECT_EQ(m_stores->currentSpaceId().value(), space.id);
    ASSERT_EQ(m_stores->boards().value().size(), 1);
    EXPECT_EQ(m_stores->boards().value()[0].spaceId, space.id);
    EXPECT_EQ(m_stores->tasks().value().size(), 1);
    // A version above 0 shows that the pull was recorded, so the next pass can go on from there.
    EXPECT_GT(m_sync->snapshots().readSyncVersion(space.id), 0);

    // The local name stays; members and invite code follow the server; nothing doubles.
    model::Space renamed = space;
    // The server still calls the space Crew, so the rejoin has a different name at hand that it
    // must not write over this one.
    renamed.name = "Our crew";
    m_stores->spaceRepository().put(renamed);
    // The repository was changed directly, so the list of spaces has to be read again to show the
    // new name.
    m_stores->spaces().reloadSpaces();
    // Switches away first; otherwise the check further down could not tell whether the rejoin made
    // the space current.
    m_stores->setCurrentSpace(model::kPersonalSpaceId);
    EXPECT_EQ(join(m_link), std::nullopt);
    spaces = teamSpaces();
    ASSERT_EQ(spaces.size(), 1);
    // The same local id as before: the rejoin found the stored space by its server id instead of
    // adding another.
    EXPECT_EQ(spaces[0].id, space.id);
    EXPECT_EQ(spaces[0].name, "Our crew");
    EXPECT_EQ(spaces[0].members.size(), 2);
    EXPECT_EQ(m_stores->currentSpaceId().value(), space.id);
    EXPECT_EQ(m_stores->boards().value().size(), 1);
}

TEST_F(JoinServerTest, AFailedFirstPullLeavesTheSpaceStoredAndTheCurrentSpaceAsItWas)
{
    // The join request passes and the download after it fails, so the error the join reports is
    // that of the pull.
    m_sync->setTransportFactory([] { return std::make_shared<FailingPaths>("/pull"); });
    EXPECT_EQ(join(m_link), "Server not reachable.");
    const QList<model::Space> spaces = teamSpaces();
    // The membership already exists on the server by now, so the space is kept with its server id
    // and members for a later pass to fill.
    ASSERT_EQ(spaces.size(), 1);
    EXPECT_EQ(spaces[0].remoteId, m_remoteId);
    EXPECT_EQ(spaces[0].members.size(), 2);
    EXPECT_EQ(m_stores->currentSpaceId().value(), model::kPersonalSpaceId);
    EXPECT_EQ(m_sync->state().value().error, "Server not reachable.");

    // With the server in reach again the next pass fills it.
    m_sync->setTransportFactory({});
    m_sync->syncNow();
    ASSERT_TRUE(sync::testing::waitUntil([&] { return !m_sync->isPassRunning(); }, 20'000));
    // The failed join left the personal space current, and the board list follows the current
    // space, so the test switches by hand before it looks.
    m_stores->setCurrentSpace(spaces[0].id);
    EXPECT_EQ(m_stores->boards().value().size(), 1);
}

TEST_F(JoinServerTest, AnUnknownCodeIsTheServersAnswer)
{
    // Two more characters make a well-formed code that the server does not know. The refusal
    // therefore comes from the server, and nothing may be stored for it.
    EXPECT_EQ(join(m_link + "zz"), "This invite link is not valid.");
    EXPECT_TRUE(teamSpaces().isEmpty());
}

} // namespace
} // namespace tav::accounts
