/*
 * Checks the live WebSocket channel of the server end to end: who is shown as present in a space,
 * which messages are relayed to whom, and when a connection is closed. Each test signs clients in
 * over sockets, sends JSON messages or makes HTTP calls, and then reads what the other clients
 * received. A message that must not arrive cannot be waited for, so the tests send a later one
 * that must arrive, wait for it, and then expect a count of zero. That rests on messages of one
 * connection being handled in order, and on a successful wait taking its message out of the
 * client's list.
 */
#include "test_support.h"

namespace tav::server::test {
namespace {

// An object without a type is read as having the type "", so it matches none of the names used
// here. The message has to be a JSON object, since value() throws on other kinds.
bool isType(const Json &m, const char *type)
{
    return m.value("type", "") == type;
}

// Keeps the order of the list, which lets a test compare the order of the peers as well as their
// names.
std::vector<std::string> peerNames(const Json &presence)
{
    std::vector<std::string> names;
    for (const Json &peer : presence["peers"])
        names.push_back(peer["name"].get<std::string>());
    return names;
}

// Three members of one space (Ann, Bob, Cat) and Dan, who is in no space.
class LiveTest : public ServerTest
{
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // A skip or a fatal failure in the base SetUp() only returns from that function, so
        // without this check the sign-ups would run against a server that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
        bob = signUp(QStringLiteral("Bob"), QStringLiteral("bob@example.com"));
        cat = signUp(QStringLiteral("Cat"), QStringLiteral("cat@example.com"));
        dan = signUp(QStringLiteral("Dan"), QStringLiteral("dan@example.com"));
        // Ann has the space by creating it, while Bob and Cat need its invite code. Dan is left
        // out on purpose, as the outsider of the tests.
        space = createSpace(ann.email);
        join(bob.token, space.inviteCode);
        join(cat.token, space.inviteCode);
    }

    std::unique_ptr<LiveClient> connect(const Account &who)
    {
        auto client = std::make_unique<LiveClient>(liveUrl(*m_server));
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns one. The client is therefore handed out even when
        // signing in failed.
        EXPECT_TRUE(client->signIn(who.token));
        return client;
    }

    // Without a spaceId the message says that the sender is in no shared space, which is how a
    // test lets a client leave one.
    Json presence(const char *spaceId, const char *docId = nullptr)
    {
        Json m = Json::object();
        m["type"] = "presence";
        // The pointer is tested first because a JSON string cannot be built from a null char
        // pointer; null has to become a JSON null.
        m["spaceId"] = spaceId ? Json(spaceId) : Json(nullptr);
        m["area"] = "brainstorm";
        m["docId"] = docId ? Json(docId) : Json(nullptr);
        m["activeItemIds"] = Json::array();
        m["activity"] = nullptr;
        return m;
    }

    Json watch(const QStringList &ids)
    {
        Json spaces = Json::array();
        for (const QString &id : ids)
            spaces.push_back(id.toStdString());
        return Json {{"type", "watch"}, {"spaces", spaces}};
    }

    // Enters the space and waits until the client has its list and the others have seen it,
    // so that the test goes on from a known state; these presence messages are taken out.
    void enter(
        LiveClient &client, const std::string &name, std::initializer_list<LiveClient *> others)
    {
        // The pointer from c_str() is valid only until the end of this statement. That is enough,
        // as presence() copies the text into the message.
        client.send(presence(space.id.toStdString().c_str()));
        // Takes the first presence list it finds, so a list still unread from an earlier step
        // would satisfy this wait too early. Tests that watch a space first therefore wait for
        // that list before they call enter(). A failed ASSERT leaves only enter(), not the test
        // that called it.
        ASSERT_TRUE(client.waitForType("presence")) << name;
        for (LiveClient *other : others) {
            ASSERT_TRUE(other->waitFor([&](const Json &m) {
                if (!isType(m, "presence"))
                    return false;
                // Lists without the name are passed over, since the other client may still get one
                // that was made before this entry.
                const auto names = peerNames(m);
                return std::find(names.begin(), names.end(), name) != names.end();
            })) << name;
        }
    }

    // GoogleTest builds a new fixture for every test, so these are filled again each time and no
    // test sees the accounts of another.
    Account ann, bob, cat, dan;
    CreatedSpace space;
};

TEST_P(LiveTest, ABadTokenClosesTheSocket)
{
    LiveClient client(liveUrl(*m_server));
    // True even for a token the server does not accept: signing in reports that hello went out,
    // not that it was welcome. The refusal shows only in the close that follows.
    ASSERT_TRUE(client.signIn(QStringLiteral("not-a-token")));
    ASSERT_TRUE(waitUntil([&] { return client.isClosed(); }));
    EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_TRUE(client.received().empty());
    EXPECT_TRUE(waitUntil([&] { return m_server->liveConnectionCount() == 0; }));
}

TEST_P(LiveTest, NothingCountsBeforeHello)
{
    auto a = connect(ann);
    enter(*a, "Ann", {});
    a->clear();
    LiveClient early(liveUrl(*m_server));
    ASSERT_TRUE(early.open());
    early.send(presence(space.id.toStdString().c_str()));
    early.send(Json {{"type", "cursor"}, {"x", 1}, {"y", 1}});
    early.send(watch({space.id}));
    ASSERT_TRUE(early.signIn(bob.token));
    // Bob's entry is sent after the three early messages on the same socket, so once Ann sees him,
    // the server is done with those.
    enter(early, "Bob", {a.get()});
    EXPECT_EQ(a->count("presence") + a->count("cursor"), 0)
        << "a message sent before hello took effect";
    // The watch before hello did not count either: only the list of entering came, which
    // enter() took.
    EXPECT_EQ(early.count("presence"), 0);
}

// Short limits, so that the test need not wait long: 100 ms for hello and 300 ms of silence, with
// a sweep every 20 ms to notice either soon.
class LiveTimeoutTest : public LiveTest
{
protected:
    void configure(ServerConfig &config) override
    {
        config.live.helloTimeoutMs = 100;
        config.live.idleTimeoutMs = 300;
        config.live.sweepIntervalMs = 20;
    }
};

TEST_P(LiveTimeoutTest, SilentConnectionsAreClosed)
{
    // One client for each limit: this one opens the socket but never says hello, while the other
    // signs in and then sends nothing more. The 3000 ms given to each wait are ten times the
    // longer limit, which leaves room for a slow machine.
    LiveClient mute(liveUrl(*m_server));
    ASSERT_TRUE(mute.open());
    auto quiet = connect(ann);
    EXPECT_TRUE(waitUntil([&] { return mute.isClosed(); }, 3000));
    EXPECT_TRUE(waitUntil([&] { return quiet->isClosed(); }, 3000));
}

TEST_P(LiveTest, PresenceAndRelaysBetweenThreeConnections)
{
    auto a = connect(ann);
    auto b = connect(bob);
    auto c = connect(cat);
    // Ann watches before anyone enters, because only then can the list be empty.
    a->send(watch({space.id}));
    // Watching a space first tells who is there: nobody yet.
    const auto empty = a->waitForType("presence");
    ASSERT_TRUE(empty);
    // Compares the whole message, so an additional key would fail the test too.
    EXPECT_EQ(*empty,
        (Json {
            {"type", "presence"}, {"spaceId", space.id.toStdString()}, {"peers", Json::array()}}));

    enter(*a, "Ann", {});
    enter(*b, "Bob", {a.get()});
    c->send(presence(space.id.toStdString().c_str()));

    // Every connection's list holds the others, never itself.
    const auto atB = b->waitFor([](const Json &m) { return isType(m, "presence"); });
    ASSERT_TRUE(atB);
    const auto atC = c->waitFor([](const Json &m) { return isType(m, "presence"); });
    ASSERT_TRUE(atC);
    EXPECT_EQ(peerNames(*atC), (std::vector<std::string> {"Ann", "Bob"}));
    // Asks for two peers and not just for any list, so that a list holding only Bob does not end
    // the wait.
    ASSERT_TRUE(
        a->waitFor([](const Json &m) { return isType(m, "presence") && m["peers"].size() == 2; }));
    EXPECT_EQ(peerNames(*atB), (std::vector<std::string> {"Ann", "Cat"}));
    // The first peer is Ann, as the names compared just above show.
    const Json &annPeer = (*atB)["peers"][0];
    EXPECT_EQ(annPeer["userId"], ann.id.toStdString());
    EXPECT_EQ(annPeer["area"], "brainstorm");
    EXPECT_EQ(annPeer["activeItemIds"], Json::array());
    // Ann has sent no cursor yet, so her entry has no position. After her cursor below, the same
    // entry shows x = 10.5.
    EXPECT_FALSE(annPeer.contains("x"));
    a->clear();
    b->clear();
    c->clear();

    // A cursor goes to the two others, with the sender's client id and space.
    a->send(Json {{"type", "cursor"}, {"x", 10.5}, {"y", -3},
        {"viewport", {{"x", 0}, {"y", 0}, {"w", 800}, {"h", 600}, {"zoom", 1.5}}},
        {"extra", "dropped"}});
    const auto atBCursor = b->waitForType("cursor");
    const auto atCCursor = c->waitForType("cursor");
    ASSERT_TRUE(atBCursor && atCCursor);
    EXPECT_EQ(*atBCursor, *atCCursor);
    // Searches the text of the message, so the key is found at whatever depth it might have been
    // kept.
    EXPECT_EQ(dumpJson(*atBCursor).find("extra"), std::string::npos);
    EXPECT_EQ((*atBCursor)["spaceId"], space.id.toStdString());
    EXPECT_EQ((*atBCursor)["x"], 10.5);
    EXPECT_EQ((*atBCursor)["viewport"]["zoom"], 1.5);
    const Json annClientId = (*atBCursor)["clientId"];
    // The client id links a relayed cursor to an entry in the presence list; without a match a
    // receiver could not tell whose pointer it is.
    EXPECT_EQ(annClientId, annPeer["clientId"]);

    // Link, marquee and draft are relayed the same way, each as it came.
    const Json link = {{"type", "link"}, {"fromId", "n1"}, {"side", "right"}, {"x", 1}, {"y", 2},
        {"targetId", nullptr}, {"targetSide", nullptr}};
    // The null box has to arrive as null and not be left out, because the comparison below
    // includes keys whose value is null.
    const Json marqueeEnd = {{"type", "marquee"}, {"box", nullptr}};
    const Json draft = {{"type", "draft"}, {"itemId", "t1"}, {"x", nullptr}, {"y", nullptr},
        {"width", nullptr}, {"height", nullptr}, {"rotation", nullptr}, {"columnId", "c2"},
        {"index", 3}, {"colorIndex", nullptr}, {"fillColorIndex", nullptr}};
    const Json linkEnd = {{"type", "link"}};
    for (const Json &message : {link, marqueeEnd, draft, linkEnd})
        b->send(message);
    for (const Json &message : {link, marqueeEnd, draft, linkEnd}) {
        // Two of the four messages are links. The first wait takes the full one out, so the last
        // finds the bare one; otherwise it would compare the wrong message.
        const auto got = c->waitFor([&](const Json &m) { return m["type"] == message["type"]; });
        ASSERT_TRUE(got) << dumpJson(message);
        Json expected = Json::object();
        expected["type"] = message["type"];
        expected["spaceId"] = space.id.toStdString();
        expected["clientId"] = (*got)["clientId"];
        // Adds the sender's own keys to the type, space and client id. For the bare link there are
        // none to add, so exactly three keys are expected.
        for (const auto &[key, value] : message.items()) {
            if (key != "type")
                expected[key] = value;
        }
        EXPECT_EQ(*got, expected);
    }

    // Nothing is echoed: Cat answers Bob's last message, and when Cat's cursor reaches Bob,
    // Bob's own messages would have come before it.
    c->send(Json {{"type", "cursor"}, {"x", nullptr}, {"y", nullptr}, {"viewport", nullptr}});
    ASSERT_TRUE(b->waitForType("cursor"));
    EXPECT_EQ(b->count("link") + b->count("marquee") + b->count("draft"), 0);
    // Ann's own cursor had x = 10.5, so a null x can only be Cat's. It is taken out by the wait,
    // and one still counted afterwards would be an echo.
    ASSERT_TRUE(a->waitFor([](const Json &m) { return isType(m, "cursor") && m["x"].is_null(); }));
    EXPECT_EQ(a->count("cursor"), 0) << "Ann received her own cursor";

    // A newcomer's list shows where the others' pointers are.
    auto a2 = connect(ann);
    a2->send(watch({space.id}));
    const auto late = a2->waitForType("presence");
    ASSERT_TRUE(late);
    // Peers are connections, not accounts: Ann's first connection is listed for her second, next
    // to Bob and Cat. The second only watches and has not entered.
    ASSERT_EQ((*late)["peers"].size(), 3u);
    EXPECT_EQ((*late)["peers"][0]["x"], 10.5);
    EXPECT_EQ((*late)["peers"][0]["viewport"]["w"], 800);
}

TEST_P(LiveTest, LeavingTheSpaceOrClosingUpdatesTheOthers)
{
    auto a = connect(ann);
    auto b = connect(bob);
    enter(*a, "Ann", {});
    enter(*b, "Bob", {a.get()});
    a->clear();

    // Bob goes to his personal space: he is no longer in the list, and his cursor no longer
    // reaches Ann.
    b->send(presence(nullptr));
    const auto gone = a->waitForType("presence");
    ASSERT_TRUE(gone);
    EXPECT_TRUE((*gone)["peers"].empty());
    b->send(Json {{"type", "cursor"}, {"x", 1}, {"y", 1}});
    // Coming back is handled after the cursor: once Ann sees it, the cursor was dropped.
    enter(*b, "Bob", {a.get()});
    EXPECT_EQ(a->count("cursor"), 0) << "Bob's cursor from outside the space was relayed";

    // A closed connection leaves every list.
    b.reset();
    const auto afterClose
        = a->waitFor([](const Json &m) { return isType(m, "presence") && m["peers"].empty(); });
    EXPECT_TRUE(afterClose);
}

TEST_P(LiveTest, ChangedGoesToWatchersOfTheSpaceOnly)
{
    const CreatedSpace dans = createSpace(dan.email);
    auto a = connect(ann);
    auto d = connect(dan);
    // Dan asks for Ann's space too; he is not a member, so he never hears of it.
    d->send(watch({space.id, dans.id}));
    a->send(watch({space.id}));
    ASSERT_TRUE(a->waitForType("presence"));
    // Waits for the list of Dan's own space, which shows that his watch message was handled
    // although it also named a space he may not see.
    ASSERT_TRUE(d->waitFor([&](const Json &m) {
        return isType(m, "presence") && m["spaceId"] == dans.id.toStdString();
    }));
    EXPECT_EQ(d->count("presence"), 0) << "presence of a space Dan does not belong to";

    const HttpReply pushed = m_http->post(QStringLiteral("/spaces/%1/push").arg(space.id),
        Json {{"since", 0}, {"upserts", {{"boards", Json::array({Json {{"id", "b1"}}})}}}},
        bob.token);
    ASSERT_EQ(pushed.status, 200);
    const auto changed = a->waitForType("changed");
    ASSERT_TRUE(changed);
    // The notice names the space and carries none of the changed data, which is why a pull
    // follows.
    EXPECT_EQ(*changed, (Json {{"type", "changed"}, {"spaceId", space.id.toStdString()}}));
    // Ann pulls what changed.
    const HttpReply pulled
        = m_http->get(QStringLiteral("/spaces/%1/pull?since=0").arg(space.id), ann.token);
    // "boards.upserts" is a single key with a dot in it, not a path into nested objects.
    EXPECT_EQ(pulled.json["changes"]["boards.upserts"], Json::array({Json {{"id", "b1"}}}));

    // Dan's own space changes: only he hears; then his push is the last thing in his queue.
    m_http->post(QStringLiteral("/spaces/%1/push").arg(dans.id),
        Json {{"since", 0}, {"upserts", {{"tasks", Json::array({Json {{"id", "t"}}})}}}},
        dan.token);
    const auto dansChanged = d->waitForType("changed");
    ASSERT_TRUE(dansChanged);
    EXPECT_EQ((*dansChanged)["spaceId"], dans.id.toStdString());
    // Ann's space was pushed to before Dan's, so a notice of it would have been sent to him
    // earlier and would be counted here.
    EXPECT_EQ(d->count("changed"), 0);
    EXPECT_EQ(d->count("presence"), 0);
    // A push that changes nothing sends no notice.
    m_http->post(QStringLiteral("/spaces/%1/push").arg(space.id),
        Json {{"since", 1}, {"upserts", {{"boards", Json::array({Json {{"id", "b1"}}})}}}},
        bob.token);
    // The second push brings a new board and must be announced. Two pushes and a single notice
    // show that repeating b1 unchanged stayed silent.
    m_http->post(QStringLiteral("/spaces/%1/push").arg(space.id),
        Json {{"since", 1}, {"upserts", {{"boards", Json::array({Json {{"id", "b2"}}})}}}},
        bob.token);
    ASSERT_TRUE(a->waitForType("changed"));
    EXPECT_EQ(a->count("changed"), 0);
}

TEST_P(LiveTest, RemovedMemberHearsRemovedAndLeavesThePresence)
{
    // Cat watches Bob's own space as a witness: she shows when the server has worked through Bob's
    // messages after his removal.
    const CreatedSpace bobs = createSpace(bob.email);
    join(cat.token, bobs.inviteCode);
    auto c = connect(cat);
    c->send(watch({bobs.id}));
    ASSERT_TRUE(c->waitForType("presence"));
    auto a = connect(ann);
    auto b = connect(bob);
    // Bob's second connection neither watches nor enters the space, yet it must get the notice
    // too: removal is told to the connections of the account.
    auto b2 = connect(bob);
    a->send(watch({space.id}));
    ASSERT_TRUE(a->waitForType("presence"));
    b->send(watch({space.id}));
    ASSERT_TRUE(b->waitForType("presence"));
    enter(*a, "Ann", {b.get()});
    enter(*b, "Bob", {a.get()});
    a->clear();

    const HttpReply removed = m_http->del(
        QStringLiteral("/spaces/%1/members/%2").arg(space.id, bob.id), Json::object(), ann.token);
    ASSERT_EQ(removed.status, 200);
    for (LiveClient *client : {b.get(), b2.get()}) {
        const auto notice = client->waitForType("removed");
        ASSERT_TRUE(notice);
        EXPECT_EQ(*notice, (Json {{"type", "removed"}, {"spaceId", space.id.toStdString()}}));
    }
    const auto list = a->waitForType("presence");
    ASSERT_TRUE(list);
    EXPECT_TRUE((*list)["peers"].empty());

    // Bob neither reaches the space with his cursor nor can watch it again. The server handles
    // his messages in order, so once Cat sees him enter his own space the others are done.
    b->send(Json {{"type", "cursor"}, {"x", 5}, {"y", 5}});
    b->send(watch({space.id, bobs.id}));
    b->send(presence(bobs.id.toStdString().c_str()));
    ASSERT_TRUE(
        c->waitFor([](const Json &m) { return isType(m, "presence") && !m["peers"].empty(); }));
    EXPECT_EQ(a->count("cursor"), 0);

    // Ann's push is heard by Ann only; Bob's next notice is of his own space.
    m_http->post(QStringLiteral("/spaces/%1/push").arg(space.id),
        Json {{"since", 0}, {"upserts", {{"boards", Json::array({Json {{"id", "b1"}}})}}}},
        ann.token);
    ASSERT_TRUE(a->waitForType("changed"));
    m_http->post(QStringLiteral("/spaces/%1/push").arg(bobs.id),
        Json {{"since", 0}, {"upserts", {{"boards", Json::array({Json {{"id", "b1"}}})}}}},
        bob.token);
    const auto bobsChange = b->waitForType("changed");
    ASSERT_TRUE(bobsChange);
    // Had Bob been told of Ann's earlier push, that notice would have been found first and the
    // space id would differ.
    EXPECT_EQ((*bobsChange)["spaceId"], bobs.id.toStdString());
    EXPECT_EQ(b->count("changed"), 0);
}

TEST_P(LiveTest, MalformedMessagesAreDroppedAndTheConnectionStays)
{
    auto a = connect(ann);
    auto b = connect(bob);
    enter(*a, "Ann", {});
    enter(*b, "Bob", {a.get()});
    a->clear();
    // Each text fails in its own way: no JSON, an array in place of an object, a wrong type of
    // value, a box with missing sides, a numeric id twice, an unknown type. The last is
    // well-formed JSON, but its x is an array nested 40 deep.
    for (const QString &text : {QStringLiteral("not json"), QStringLiteral("[1,2]"),
             QStringLiteral(R"({"type":"cursor","x":"left","y":1})"),
             QStringLiteral(R"({"type":"marquee","box":{"x":1}})"),
             QStringLiteral(R"({"type":"draft","itemId":7})"),
             QStringLiteral(R"({"type":"presence","spaceId":42})"),
             QStringLiteral(R"({"type":"unknown"})"),
             QString(QStringLiteral("{\"type\":\"cursor\",\"x\":") + QString(40, u'[')
                 + QString(40, u']') + u'}')})
        b->sendText(text);
    // A correct cursor sent last marks the end of the bad ones: when Ann has it, anything relayed
    // from them would have reached her before.
    b->send(Json {{"type", "cursor"}, {"x", 1}, {"y", 2}});
    const auto cursor = a->waitForType("cursor");
    ASSERT_TRUE(cursor);
    EXPECT_EQ((*cursor)["x"], 1);
    EXPECT_EQ(a->count("cursor") + a->count("marquee") + a->count("draft"), 0);
    EXPECT_EQ(a->count("presence"), 0) << "a malformed presence changed Bob's entry";
    EXPECT_TRUE(b->isOpen());
}

TEST_P(LiveTest, TheLiveChannelAnswersOnlyAtItsPaths)
{
    auto underSync = std::make_unique<LiveClient>(liveUrl(*m_server, QStringLiteral("/sync/live")));
    ASSERT_TRUE(underSync->signIn(ann.token));
    underSync->send(watch({space.id}));
    EXPECT_TRUE(underSync->waitForType("presence"));

    // A rejected token still lets signIn() return true, so false here means that the connection
    // itself did not come about at this path.
    LiveClient elsewhere(liveUrl(*m_server, QStringLiteral("/spaces")));
    EXPECT_FALSE(elsewhere.signIn(ann.token));
}

TEST_P(LiveTest, DeletingTheAccountClosesItsConnections)
{
    auto b = connect(bob);
    b->send(watch({space.id}));
    ASSERT_TRUE(b->waitForType("presence"));
    ASSERT_EQ(
        m_http->del(QStringLiteral("/auth/me"), Json {{"password", "password-123"}}, bob.token)
            .status,
        200);
    // Bob sends nothing after the deletion, so the server has to close the open socket by itself.
    EXPECT_TRUE(waitUntil([&] { return b->isClosed(); }));
}

// The main tests run once on each storage backend, the timeout test on SQLite only. Deriving
// LiveTimeoutTest from LiveTest shares the fixture but does not run the LiveTest cases again with
// the short limits.
INSTANTIATE_TEST_SUITE_P(
    Storage, LiveTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);
INSTANTIATE_TEST_SUITE_P(Storage, LiveTimeoutTest, ::testing::Values(Backend::SQLite), backendName);

} // namespace
} // namespace tav::server::test
