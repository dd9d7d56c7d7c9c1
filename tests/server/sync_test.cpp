/*
 * Sends HTTP requests to a running server as several accounts and checks how the records of a
 * shared space travel between them. A client pushes upserts and deletes with since, the last
 * version it has seen, and the reply holds the space's version and the changes it still lacks.
 * Pull asks for those without writing, and watch holds the request open until there is news or its
 * time runs out. A push that changes something raises the version by one. The fixture sets up
 * accounts, space and roles for each test, so versions count from 0.
 */
#include "test_support.h"

#include <QNetworkReply>

namespace tav::server::test {
namespace {

// Three accounts around one team space: Olga owns it, Ed edits, Vic only views. Nora is in no
// space at all.
class SyncTest : public ServerTest
{
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // A skip or a fatal failure in the base set-up leaves only that function, so it has to be
        // looked for here before any request is sent.
        if (IsSkipped() || HasFatalFailure())
            return;
        olga = signUp(QStringLiteral("Olga"), QStringLiteral("olga@example.com"));
        ed = signUp(QStringLiteral("Ed"), QStringLiteral("ed@example.com"));
        vic = signUp(QStringLiteral("Vic"), QStringLiteral("vic@example.com"));
        nora = signUp(QStringLiteral("Nora"), QStringLiteral("nora@example.com"));
        space = createSpace(olga.email);
        // Olga, Ed and Vic become members in this order, and the tests address them as members 0,
        // 1 and 2. Joining makes an editor, so Vic's role is lowered afterwards.
        join(ed.token, space.inviteCode);
        join(vic.token, space.inviteCode);
        ASSERT_EQ(admin({QStringLiteral("set-role"), QStringLiteral("--space"), space.id,
                            QStringLiteral("--email"), vic.email, QStringLiteral("--role"),
                            QStringLiteral("viewer")})
                      .first,
            0);
    }

    // The default of -1 leaves the query out, which suits push with its since in the body:
    // path("pull", 0) ends in /pull?since=0 and path("push") in /push.
    QString path(const QString &action, qint64 since = -1) const
    {
        QString p = QStringLiteral("/spaces/") + space.id + u'/' + action;
        if (since >= 0)
            p += QStringLiteral("?since=") + QString::number(since);
        return p;
    }

    // A null upserts or deletes is left out of the body altogether instead of being sent as null,
    // so tests pass nullptr for the half they do not need.
    HttpReply push(const Account &who, qint64 since, const Json &upserts, const Json &deletes)
    {
        Json body = Json::object();
        body["since"] = since;
        if (!upserts.is_null())
            body["upserts"] = upserts;
        if (!deletes.is_null())
            body["deletes"] = deletes;
        return m_http->post(path(QStringLiteral("push")), body, who.token);
    }

    HttpReply pull(const Account &who, qint64 since)
    {
        return m_http->get(path(QStringLiteral("pull"), since), who.token);
    }

    Account olga, ed, vic, nora;
    CreatedSpace space;
};

// The keys stand in the order id, name, colorIndex, columns. One test looks for exactly that text
// in a reply's bytes, so reordering them here breaks it.
Json board(const char *id, const char *name)
{
    return Json {{"id", id}, {"name", name}, {"colorIndex", 2}, {"columns", Json::array()}};
}

TEST_P(SyncTest, SpacesListsTheCallersSpacesWithMembersAndRoles)
{
    // A second space that Ed is not in: if the list were not limited to the caller's own spaces,
    // his reply would hold two.
    const CreatedSpace other = createSpace(nora.email);
    const HttpReply reply = m_http->get(QStringLiteral("/spaces"), ed.token);
    ASSERT_EQ(reply.status, 200);
    const Json &spaces = reply.json["spaces"];
    ASSERT_EQ(spaces.size(), 1u) << reply.body.toStdString();
    EXPECT_EQ(spaces[0]["id"], space.id.toStdString());
    EXPECT_EQ(spaces[0]["role"], "editor");
    EXPECT_FALSE(spaces[0].contains("inviteCode")) << "only owners see the invite code";
    const Json &members = spaces[0]["members"];
    ASSERT_EQ(members.size(), 3u);
    // In the order they joined, each with the keys the application reads.
    EXPECT_EQ(members[0],
        (Json {{"userId", olga.id.toStdString()}, {"name", "Olga"}, {"email", "olga@example.com"},
            {"role", "owner"}}));
    EXPECT_EQ(members[1]["email"], "ed@example.com");
    EXPECT_EQ(members[2]["role"], "viewer");

    const HttpReply owner = m_http->get(QStringLiteral("/spaces"), olga.token);
    EXPECT_EQ(owner.json["spaces"][0]["inviteCode"], space.inviteCode.toStdString());
    const HttpReply noraSpaces = m_http->get(QStringLiteral("/spaces"), nora.token);
    ASSERT_EQ(noraSpaces.json["spaces"].size(), 1u);
    EXPECT_EQ(noraSpaces.json["spaces"][0]["id"], other.id.toStdString());
}

TEST_P(SyncTest, JoinMatchesTheCodeWithoutRegardToCase)
{
    const Account zed = signUp(QStringLiteral("Zed"), QStringLiteral("zed@example.com"));
    // The code goes out in upper case with two spaces before it and one after, so both the case
    // and the surrounding blanks have to be ignored.
    const HttpReply joined = m_http->post(QStringLiteral("/spaces/join"),
        Json {{"code", "  " + space.inviteCode.toUpper().toStdString() + " "}}, zed.token);
    ASSERT_EQ(joined.status, 200) << joined.body.toStdString();
    const Json &s = joined.json["space"];
    EXPECT_EQ(s["id"], space.id.toStdString());
    EXPECT_EQ(s["name"], "Team");
    EXPECT_EQ(s["colorIndex"], 0);
    // The join reply shows the code to Zed, an editor who has just sent it, whereas GET /spaces
    // leaves it out for Ed, who has the same role.
    EXPECT_EQ(s["inviteCode"], space.inviteCode.toStdString());
    ASSERT_EQ(s["members"].size(), 4u);
    // Index 3, since Zed is the fourth to join.
    EXPECT_EQ(s["members"][3]["userId"], zed.id.toStdString());
    EXPECT_EQ(s["members"][3]["role"], "editor");

    // Joining again changes nothing, not even a role the owner has changed.
    ASSERT_EQ(m_http
                  ->post(QStringLiteral("/spaces/join"),
                      Json {{"code", space.inviteCode.toStdString()}}, vic.token)
                  .json["space"]["members"]
                  .size(),
        4u);
    // Joining makes an editor, so a second join treated like a first one would show up here as a
    // changed role.
    EXPECT_EQ(
        m_http->get(QStringLiteral("/spaces"), vic.token).json["spaces"][0]["role"], "viewer");

    struct Case
    {
        Json body;
        int status;
        const char *error;
    };
    // Blanks alone count as an empty code and give 400, as does a code of the wrong type; a
    // well-formed code that fits no space gives 404.
    const Case cases[] = {
        {Json {{"code", "zzzzzzzz"}}, 404, "This invite link is not valid."},
        {Json {{"code", "   "}}, 400, "That link looks empty."},
        {Json {{"code", 12345678}}, 400, "code must be a text."},
    };
    for (const Case &c : cases) {
        const HttpReply reply = m_http->post(QStringLiteral("/spaces/join"), c.body, zed.token);
        EXPECT_EQ(reply.status, c.status) << dumpJson(c.body);
        EXPECT_EQ(reply.error(), c.error);
    }
    // This request carries no token, and the 401 shows that the missing sign-in is reported rather
    // than the unknown code.
    EXPECT_EQ(m_http->post(QStringLiteral("/spaces/join"), Json {{"code", "x"}}).status, 401);
}

// Walks one space through versions 1 and 2 and pulls it from each starting point. In the last push
// b1 equals the stored copy and "gone" was never stored, so neither half counts as a change: the
// version stays 2 and no tombstone is made.
TEST_P(SyncTest, PushIsPulledByAnotherMemberWithTombstones)
{
    const HttpReply first = push(ed, 0,
        Json {{"boards", {board("b1", "Plan"), board("b2", "Do")}},
            {"tasks", Json::array({Json {{"id", "t1"}, {"title", "x"}}})}},
        nullptr);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    // The pusher's own records are not sent back.
    EXPECT_EQ(first.json, (Json {{"version", 1}, {"changes", Json::object()}}));

    // b2 and t1 are stored since version 1, so deleting them is a real change and makes version 2.
    const HttpReply second = push(ed, 1, nullptr, Json {{"boards", {"b2"}}, {"tasks", {"t1"}}});
    EXPECT_EQ(second.json["version"], 2);

    const HttpReply all = pull(olga, 0);
    ASSERT_EQ(all.status, 200);
    // A client at version 0 gets the final state, not a replay: b2 and t1 appear as deletes alone,
    // although Olga never received the records themselves.
    EXPECT_EQ(all.json,
        (Json {{"version", 2},
            {"changes",
                {{"boards.upserts", Json::array({board("b1", "Plan")})}, {"boards.deletes", {"b2"}},
                    {"tasks.deletes", {"t1"}}}}}));
    // The record comes back as the text the client sent, keys in their order.
    EXPECT_NE(all.body.indexOf(R"({"id":"b1","name":"Plan","colorIndex":2,"columns":[]})"), -1);

    // With since 1, b1 drops out because it last changed in version 1, and just the deletes of
    // version 2 remain.
    const HttpReply later = pull(olga, 1);
    EXPECT_EQ(
        later.json["changes"], (Json {{"boards.deletes", {"b2"}}, {"tasks.deletes", {"t1"}}}));
    EXPECT_EQ(pull(olga, 2).json, (Json {{"version", 2}, {"changes", Json::object()}}));

    // Pushing what the server already has makes no new version.
    EXPECT_EQ(push(olga, 2, Json {{"boards", Json::array({board("b1", "Plan")})}},
                  Json {{"boards", {"gone"}}})
                  .json["version"],
        2);
}

TEST_P(SyncTest, PushAnswersWithTheChangesTheClientHasNotSeen)
{
    push(ed, 0,
        Json {{"boards", Json::array({board("b1", "Ed's")})},
            {"events", Json::array({Json {{"id", "e1"}}})}},
        nullptr);
    // Olga has seen nothing yet; she changes b1 herself and adds a label.
    const HttpReply reply = push(olga, 0,
        Json {{"boards", Json::array({board("b1", "Olga's")})},
            {"labels", Json::array({Json {{"id", "l1"}}})}},
        nullptr);
    ASSERT_EQ(reply.status, 200);
    // b1 and l1 are left out because Olga has just written them herself. Of what came after
    // version 0, that leaves Ed's e1, which she needs because version 2 would otherwise hide it
    // from her next pull.
    EXPECT_EQ(reply.json,
        (Json {{"version", 2},
            {"changes", {{"events.upserts", Json::array({Json {{"id", "e1"}}})}}}}));
    // The last push wins; Ed learns of it.
    EXPECT_EQ(pull(ed, 1).json["changes"]["boards.upserts"], Json::array({board("b1", "Olga's")}));
}

// A task carries its comments and checklists: a copy of it made before someone else's change
// would undo that change. Such a copy is held back and the pusher gets the task's state, to put
// both together and send it again; everything else of the push is taken.
TEST_P(SyncTest, ATaskChangedAfterThePushersSinceIsHeldBackAndSentToThePusher)
{
    const auto task = [](const char *id, const char *title) {
        return Json {{"id", id}, {"title", title}};
    };
    // Both tasks start at version 1, which is the since that Olga and then Ed push with. Olga's
    // push moves the space to 2, and from there on Ed is one version behind.
    ASSERT_EQ(push(ed, 0, Json {{"tasks", Json::array({task("t1", "first"), task("t2", "first")})}},
                  nullptr)
                  .json["version"],
        1);
    // Olga, who has seen version 1, comments on t1 and deletes t2.
    ASSERT_EQ(push(olga, 1, Json {{"tasks", Json::array({task("t1", "Olga's")})}},
                  Json {{"tasks", {"t2"}}})
                  .json["version"],
        2);

    // Ed, still at version 1, ticks an item of t1 and edits t2 and a board.
    const HttpReply reply = push(ed, 1,
        Json {{"tasks", Json::array({task("t1", "Ed's"), task("t2", "Ed's")})},
            {"boards", Json::array({board("b1", "Ed's")})}},
        nullptr);
    // t1 last changed in version 2, past Ed's since of 1. The push as a whole still makes version
    // 3 through t2 and b1, so being held back is no error: the status is 200.
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    // t1 stays Olga's and comes back to Ed; t2 was deleted, not changed, and Ed's edit brings it
    // back as before; the board is taken.
    EXPECT_EQ(reply.json,
        (Json {{"version", 3},
            {"changes", {{"tasks.upserts", Json::array({task("t1", "Olga's")})}}}}));
    // t1 is missing from what came after version 2, which shows that Ed's held-back copy was not
    // written and Olga's was not stamped anew.
    EXPECT_EQ(pull(olga, 2).json["changes"],
        (Json {{"boards.upserts", Json::array({board("b1", "Ed's")})},
            {"tasks.upserts", Json::array({task("t2", "Ed's")})}}));

    // Made against a version that has seen Olga's change, Ed's task is taken; so is a copy equal
    // to the server's, whatever its since.
    EXPECT_EQ(push(ed, 3, Json {{"tasks", Json::array({task("t1", "Both")})}}, nullptr).json,
        (Json {{"version", 4}, {"changes", Json::object()}}));
    // Since 0 lies well behind version 4, yet the copy equals the stored one, so there is nothing
    // to put together and no new version.
    EXPECT_EQ(
        push(olga, 0, Json {{"tasks", Json::array({task("t1", "Both")})}}, nullptr).json["version"],
        4);
    EXPECT_EQ(pull(olga, 3).json["changes"],
        (Json {{"tasks.upserts", Json::array({task("t1", "Both")})}}));
}

// Events and brainstorm nodes are put together by the writers as tasks are, and held back the
// same way; a folder or a board is taken as sent, the later copy replacing the earlier.
TEST_P(SyncTest, OnlyRecordsTheWritersPutTogetherAreHeldBack)
{
    const struct
    {
        const char *collection;
        bool heldBack;
    } cases[] = {{"events", true}, {"nodes", true}, {"folders", false}};
    // The collections of a space share one counter, so the number is carried from round to round:
    // events use versions 1 and 2, nodes 3 and 4, and folders 5, 6 and, as Ed's copy is taken, 7.
    // Starting each round at 0 would fill Ed's replies with the records of earlier rounds.
    qint64 version = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.collection);
        // The id r1 serves in each round, so records have to be told apart by collection as well
        // as by id.
        const auto record = [](const char *title) { return Json {{"id", "r1"}, {"title", title}}; };
        const auto one = [&](const char *title) {
            return Json {{c.collection, Json::array({record(title)})}};
        };
        const qint64 first = push(ed, version, one("first"), nullptr).json["version"];
        const qint64 olgas = push(olga, first, one("Olga's"), nullptr).json["version"];
        ASSERT_EQ(olgas, first + 1);
        // Ed's since is first, one version short of Olga's change, which is what makes his copy a
        // late one.
        const HttpReply reply = push(ed, first, one("Ed's"), nullptr);
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        const std::string upserts = std::string(c.collection) + ".upserts";
        if (c.heldBack) {
            // Nothing was written, so the version is still the one that Olga's push made, and her
            // record comes back for Ed to work into his own.
            EXPECT_EQ(reply.json,
                (Json {{"version", olgas},
                    {"changes", {{upserts, Json::array({record("Olga's")})}}}}));
        } else {
            // Ed's copy has replaced Olga's, so hers is not reported to him, and the write adds
            // one version.
            EXPECT_EQ(reply.json, (Json {{"version", olgas + 1}, {"changes", Json::object()}}));
        }
        version = reply.json["version"];
    }
}

TEST_P(SyncTest, AViewersPushChangesNothingAndGetsTheServersCopies)
{
    push(ed, 0,
        Json {{"boards", Json::array({board("b1", "Real")})},
            {"tasks", Json::array({Json {{"id", "t1"}}})}},
        nullptr);
    // Vic is at the current version, where a pull would bring him nothing. Whatever the reply
    // holds is therefore there to undo something he tried.
    const HttpReply reply
        = push(vic, 1, Json {{"boards", {board("b1", "Vandalised"), board("new", "Mine")}}},
            Json {{"tasks", {"t1"}}});
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    // b1 returns with its stored text, t1 returns because he deleted it, and "new", which the
    // server does not have, returns as a delete. With status 200 the client can apply this like
    // the reply to any other push, and its copy matches the server again.
    EXPECT_EQ(reply.json,
        (Json {{"version", 1},
            {"changes",
                {{"boards.upserts", Json::array({board("b1", "Real")})},
                    {"boards.deletes", {"new"}},
                    {"tasks.upserts", Json::array({Json {{"id", "t1"}}})}}}}));
    // The version is still 1, so the turned-down writes left no trace that would wake or update
    // other members.
    EXPECT_EQ(pull(olga, 0).json["version"], 1);
    EXPECT_EQ(pull(olga, 0).json["changes"]["boards.upserts"], Json::array({board("b1", "Real")}));
}

TEST_P(SyncTest, OnlyMembersReadWriteOrWatchASpace)
{
    push(ed, 0, Json {{"boards", Json::array({board("b1", "Secret")})}}, nullptr);
    // An id that belongs to no space here. The loop below expects the same status and text for it
    // as for a space the caller is not in, so the answer does not tell the two apart.
    const QString unknown = QStringLiteral("/spaces/00000000000000000000000000000000/pull?since=0");
    const HttpReply replies[] = {
        pull(nora, 0),
        m_http->get(path(QStringLiteral("watch"), 0), nora.token),
        push(nora, 0, Json {{"boards", Json::array({board("b1", "Mine now")})}}, nullptr),
        m_http->get(unknown, nora.token),
        m_http->get(unknown, olga.token),
    };
    for (const HttpReply &reply : replies) {
        EXPECT_EQ(reply.status, 403);
        EXPECT_EQ(reply.error(), "You are not a member of this space.");
    }
    // Nora's push named the existing b1, so an overwrite would be visible here.
    EXPECT_EQ(
        pull(olga, 0).json["changes"]["boards.upserts"], Json::array({board("b1", "Secret")}));
    // Without a token the answer is 401, as distinct from the 403 for someone who is signed in but
    // not a member.
    EXPECT_EQ(m_http->get(path(QStringLiteral("pull"), 0)).status, 401);
}

TEST_P(SyncTest, PushRefusesMalformedBodies)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        const char *error;
    };
    // The bodies are raw text because push() cannot build all of them: its qint64 since would cut
    // 1.5 down to 1. Each body has one fault, so that the error text can be matched exactly.
    const Case cases[] = {
        {"unknown collection", R"({"since":0,"upserts":{"secrets":[{"id":"a"}]}})",
            "Unknown collection: secrets"},
        {"record without id", R"({"since":0,"upserts":{"boards":[{"name":"x"}]}})",
            "Every record in boards needs a text id."},
        {"numeric id", R"({"since":0,"upserts":{"boards":[{"id":7}]}})",
            "Every record in boards needs a text id."},
        {"record not an object", R"({"since":0,"upserts":{"boards":["b1"]}})",
            "Every record in boards needs a text id."},
        {"delete not an id", R"({"since":0,"deletes":{"boards":[{"id":"b1"}]}})",
            "The deletes of boards must be record ids."},
        {"collection not an array", R"({"since":0,"upserts":{"boards":{"id":"b1"}}})",
            "upserts.boards must be an array."},
        {"upserts not an object", R"({"since":0,"upserts":[]})", "upserts must be an object."},
        {"since negative", R"({"since":-1})", "since is out of range."},
        {"since a real", R"({"since":1.5})", "since must be a whole number."},
    };
    for (const Case &c : cases) {
        const HttpReply reply = m_http->postRaw(path(QStringLiteral("push")), c.body, ed.token);
        EXPECT_EQ(reply.status, 400) << c.name;
        EXPECT_EQ(reply.error(), c.error) << c.name;
    }
    EXPECT_EQ(pull(olga, 0).json["version"], 0) << "nothing of a refused push is kept";

    // The query is put together by hand, as path() leaves out a negative since and takes numbers
    // only.
    for (const char *since : {"-1", "abc", "1.5"}) {
        const HttpReply reply = m_http->get(
            QStringLiteral("/spaces/%1/pull?since=%2").arg(space.id, QLatin1String(since)),
            ed.token);
        EXPECT_EQ(reply.status, 400) << since;
    }
}

// The comparison is on raw bytes, because parsed JSON would hide differences in spacing, escapes
// or number notation. The literal with U+FFFE and U+FFFF is split before b and c, since a hex
// escape in C++ runs on over the hex digits that follow and would swallow them.
TEST_P(SyncTest, RecordTextsComeBackByteForByte)
{
    // As the application writes them: compact, UTF-8 as it is, control characters escaped.
    const QByteArray noncharacters = "{\"id\":\"n1\",\"name\":\"a\xEF\xBF\xBE"
                                     "b\xEF\xBF\xBF"
                                     "c\"}";
    // The NUL is a six-character JSON escape here and not a zero byte. It has to stay in that
    // form, like the escaped line break and quotes.
    const QByteArray nul = "{\"id\":\"n2\",\"name\":\"before\\u0000after\\n\\\"quoted\\\"\"}";
    // Both characters lie beyond U+FFFF: they take four bytes in UTF-8 and two code units in a
    // QString.
    const QByteArray astral = "{\"id\":\"n3\",\"name\":\"\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E\"}";
    // Reading these as numbers and writing them again would alter some: 1.10 would become 1.1,
    // huge does not fit 64 bits, and pi has more digits than a double keeps. u and i are the upper
    // end of the unsigned and the lower end of the signed 64-bit range.
    const QByteArray numbers
        = "{\"id\":\"n4\",\"x\":1.10,\"y\":-0.0,\"big\":1e308,\"tiny\":5e-324,"
          "\"u\":18446744073709551615,\"i\":-9223372036854775808,"
          "\"huge\":123456789012345678901234567890,\"pi\":3.141592653589793238}";
    const QByteArray nested
        = "{\"id\":\"n5\",\"columns\":[{\"id\":\"c\",\"tags\":[]},{}],\"o\":{}}";
    const QList<QByteArray> records = {noncharacters, nul, astral, numbers, nested};
    const QByteArray body = "{\"since\":0,\"upserts\":{\"nodes\":[" + records.join(',') + "]}}";
    const HttpReply pushed = m_http->postRaw(path(QStringLiteral("push")), body, ed.token);
    ASSERT_EQ(pushed.status, 200) << pushed.body.toStdString();

    // Pulled by another member, and handed back to a viewer who tries to change them.
    const HttpReply pulled = pull(olga, 0);
    ASSERT_EQ(pulled.status, 200);
    EXPECT_EQ(
        pulled.body, "{\"version\":1,\"changes\":{\"nodes.upserts\":[" + records.join(',') + "]}}");
    // Vic's records carry nothing but an id, so the full texts in the answer must come from the
    // store. n1 and n4 alone return, since he touched no others and is otherwise up to date.
    const HttpReply copies = m_http->postRaw(path(QStringLiteral("push")),
        "{\"since\":1,\"upserts\":{\"nodes\":[{\"id\":\"n1\"},{\"id\":\"n4\"}]}}", vic.token);
    EXPECT_EQ(copies.body,
        "{\"version\":1,\"changes\":{\"nodes.upserts\":[" + noncharacters + ',' + numbers + "]}}");
    // Sent again as they came back, they change nothing.
    EXPECT_EQ(m_http->postRaw(path(QStringLiteral("push")), body, olga.token).json["version"], 1);
}

TEST_P(SyncTest, APushIsOneVersionWithTheLastWriteOfEachRecord)
{
    // More records than one statement takes, and some written twice.
    Json boards = Json::array();
    for (int i = 0; i < 600; ++i)
        boards.push_back(board(("b" + std::to_string(i)).c_str(), "first"));
    // b7 is now in the list twice, as entry 7 and as entry 600, and the later entry has to win.
    boards.push_back(board("b7", "second"));
    // The deletes count after the upserts of the same push, so b9 is gone at the end: 600 ids less
    // one leave 599. t1 was never stored, so deleting it does nothing.
    const HttpReply first
        = push(ed, 0, Json {{"boards", boards}}, Json {{"boards", {"b9"}}, {"tasks", {"t1"}}});
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    EXPECT_EQ(first.json["version"], 1);
    const Json all = pull(olga, 0).json;
    const Json &upserts = all["changes"]["boards.upserts"];
    // b9 came and went within the push: nobody ever had it, so nothing is said of it.
    ASSERT_EQ(upserts.size(), 599u);
    EXPECT_FALSE(all["changes"].contains("boards.deletes"));
    for (const Json &record : upserts) {
        if (record["id"] == "b7") {
            EXPECT_EQ(record["name"], "second");
        }
    }
    // Only what changes makes a version; the records that stayed are not sent again.
    boards[3]["name"] = "third";
    // The list still holds b9 and both entries of b7. b7 ends as "second", just as it is stored,
    // so two records change: b3 through its new name and b9 by coming back. Those are the two that
    // Ed pulls below.
    const HttpReply second = push(olga, 0, Json {{"boards", boards}}, nullptr);
    EXPECT_EQ(second.json["version"], 2);
    const Json later = pull(ed, 1).json;
    EXPECT_EQ(later["changes"]["boards.upserts"].size(), 2u) << dumpJson(later).substr(0, 200);
}

// Many members pulling the same space at once share one reply; each gets all of it, a viewer too,
// a stranger none of it, and a pull after a change gets the change.
TEST_P(SyncTest, PullsOfOneSpaceAtOnceAllGetTheWholeReply)
{
    Json boards = Json::array();
    for (int i = 0; i < 400; ++i)
        boards.push_back(board(("b" + std::to_string(i)).c_str(), "padding padding padding"));
    ASSERT_EQ(push(ed, 0, Json {{"boards", boards}}, nullptr).status, 200);
    std::vector<std::pair<const Account *, QNetworkReply *>> pulls;
    // The requests are all started before the first one is finished, so that they can overlap at
    // the server.
    for (int i = 0; i < 12; ++i) {
        // Requests 3, 7 and 11 are Nora's; the other odd ones, 1, 5 and 9, are Vic's, and the six
        // even ones are Olga's.
        const Account *who = i % 4 == 3 ? &nora : i % 2 ? &vic : &olga;
        pulls.emplace_back(
            who, m_http->start("GET", path(QStringLiteral("pull"), 0), {}, who->token));
    }
    for (const auto &[who, reply] : pulls) {
        const HttpReply answer = HttpClient::finish(reply, 30'000);
        if (who == &nora) {
            // Nora's requests sit among those of the members, so a shared reply handed out without
            // regard to membership would show up here.
            EXPECT_EQ(answer.status, 403);
            continue;
        }
        ASSERT_EQ(answer.status, 200) << answer.body.left(200).toStdString();
        EXPECT_EQ(answer.json["version"], 1);
        EXPECT_EQ(answer.json["changes"]["boards.upserts"].size(), boards.size());
    }
    ASSERT_EQ(
        push(ed, 1, Json {{"boards", Json::array({board("b1", "changed")})}}, nullptr).status, 200);
    // A reply kept from version 1 would fail the version check. The number of boards stays 400,
    // because b1 is replaced and not added.
    const HttpReply after = pull(olga, 0);
    EXPECT_EQ(after.json["version"], 2);
    ASSERT_EQ(after.json["changes"]["boards.upserts"].size(), boards.size());
    EXPECT_EQ(
        pull(olga, 1).json["changes"]["boards.upserts"], Json::array({board("b1", "changed")}));
}

TEST_P(SyncTest, AClientAheadOfTheServerGetsTheWholeSpace)
{
    push(ed, 0, Json {{"boards", Json::array({board("b1", "Kept")})}}, nullptr);
    // 40 is past the server's version 1. Comparing each record with since would find nothing newer
    // and send an empty reply, so such a client is answered as if it had asked from 0.
    const HttpReply reply = pull(olga, 40);
    EXPECT_EQ(reply.json,
        (Json {{"version", 1},
            {"changes", {{"boards.upserts", Json::array({board("b1", "Kept")})}}}}));
}

TEST_P(SyncTest, WatchAnswersAtOnceWhenBehind)
{
    push(ed, 0, Json {{"boards", Json::array({board("b1", "x")})}}, nullptr);
    // A plain get is enough: the space is at 1 and the client at 0, so the reply comes without
    // anyone pushing.
    const HttpReply reply = m_http->get(path(QStringLiteral("watch"), 0), olga.token);
    EXPECT_EQ(reply.json["version"], 1);
    EXPECT_EQ(reply.json["changes"]["boards.upserts"].size(), 1u);
}

TEST_P(SyncTest, WatchWaitsForAnotherClientsPush)
{
    QNetworkReply *waiting
        = m_http->start("GET", path(QStringLiteral("watch"), 0), QByteArray(), olga.token);
    // The watch has to be waiting before Ed pushes. Arriving later, it would find itself behind
    // and be answered at once, and the waiting would go untested.
    ASSERT_TRUE(waitUntil([&] { return m_server->pendingWatchCount() == 1; }));
    EXPECT_FALSE(waiting->isFinished());

    push(ed, 0, Json {{"boards", Json::array({board("b1", "news")})}}, nullptr);
    const HttpReply reply = HttpClient::finish(waiting);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json,
        (Json {{"version", 1},
            {"changes", {{"boards.upserts", Json::array({board("b1", "news")})}}}}));
    // The answer also ends the watch: a client that wants further news sends a new request with
    // the version it just got.
    EXPECT_EQ(m_server->pendingWatchCount(), 0);
}

TEST_P(SyncTest, AWatchWhoseClientLeftIsForgotten)
{
    QNetworkReply *waiting
        = m_http->start("GET", path(QStringLiteral("watch"), 0), QByteArray(), olga.token);
    ASSERT_TRUE(waitUntil([&] { return m_server->pendingWatchCount() == 1; }));
    waiting->abort();
    // This reply is never handed to finish(), so the test disposes of it itself.
    waiting->deleteLater();
    // No push comes in between, so the server has to notice the closed connection by itself.
    EXPECT_TRUE(waitUntil([&] { return m_server->pendingWatchCount() == 0; }));
    // A push afterwards finds nobody to answer and nothing breaks.
    EXPECT_EQ(push(ed, 0, Json {{"boards", Json::array({board("b1", "x")})}}, nullptr).status, 200);
}

// The same accounts and space with a watch time-out of 200 ms, short enough for a test to sit
// through. The tests of SyncTest are not repeated for it, as a test belongs to the fixture it
// names.
class ShortWatchTest : public SyncTest
{
protected:
    void configure(ServerConfig &config) override { config.sync.watchTimeoutMs = 200; }
};

TEST_P(ShortWatchTest, WatchAnswersEmptyAfterItsTimeOut)
{
    // Nobody pushes, so the request runs into its time-out. That is an ordinary 200 with the
    // unchanged version 0, from which the client can watch again.
    const HttpReply reply = m_http->get(path(QStringLiteral("watch"), 0), olga.token);
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json, (Json {{"version", 0}, {"changes", Json::object()}}));
}

TEST_P(SyncTest, OwnersManageMembers)
{
    const QString vicPath = QStringLiteral("/spaces/%1/members/%2").arg(space.id, vic.id);
    const QString olgaPath = QStringLiteral("/spaces/%1/members/%2").arg(space.id, olga.id);
    struct Case
    {
        const char *name;
        QByteArray method;
        QString path;
        Json body;
        const Account *who;
        int status;
        const char *error;
    };
    // These are all refused and must leave the members alone: the steps after the loop need Olga
    // still an owner and Vic still in the space. The unknown role is sent by an owner, as an
    // editor would be turned away with 403 whatever the role.
    const Case cases[] = {
        {"an editor changes a role", "POST", vicPath, Json {{"role", "editor"}}, &ed, 403,
            "Only owners manage members."},
        {"an editor removes someone", "DELETE", vicPath, Json::object(), &ed, 403,
            "Only owners manage members."},
        {"an unknown role", "POST", vicPath, Json {{"role", "admin"}}, &olga, 400,
            "role must be owner, editor or viewer."},
        {"the last owner steps down", "POST", olgaPath, Json {{"role", "editor"}}, &olga, 409,
            "A space keeps at least one owner."},
        {"someone outside", "POST", QStringLiteral("/spaces/%1/members/%2").arg(space.id, nora.id),
            Json {{"role", "viewer"}}, &olga, 404, "Not a member of this space."},
    };
    for (const Case &c : cases) {
        const HttpReply reply = m_http->send(
            c.method, c.path, QByteArray::fromStdString(dumpJson(c.body)), c.who->token);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.error(), c.error) << c.name;
    }

    const HttpReply promoted = m_http->post(vicPath, Json {{"role", "editor"}}, olga.token);
    ASSERT_EQ(promoted.status, 200);
    EXPECT_EQ(promoted.json["members"][2]["role"], "editor");
    // Version 1 proves that the push was taken: the space was at 0, and a viewer's push would have
    // left it there.
    EXPECT_EQ(push(vic, 0, Json {{"boards", Json::array({board("v", "now allowed")})}}, nullptr)
                  .json["version"],
        1);

    // Vic waits for changes when he is removed: his long poll ends refused.
    QNetworkReply *waiting
        = m_http->start("GET", path(QStringLiteral("watch"), 1), QByteArray(), vic.token);
    // With since 1 Vic is up to date, so his request waits. It has to be waiting before the
    // removal, or it would be refused on arrival and say nothing about a poll already under way.
    ASSERT_TRUE(waitUntil([&] { return m_server->pendingWatchCount() == 1; }));
    EXPECT_EQ(m_http->del(vicPath, Json::object(), olga.token).status, 200);
    EXPECT_EQ(HttpClient::finish(waiting).status, 403);
    EXPECT_EQ(pull(vic, 0).status, 403);
    // His account remains, so the list is still answered; it is merely empty.
    EXPECT_TRUE(m_http->get(QStringLiteral("/spaces"), vic.token).json["spaces"].empty());
    // Every member may leave on their own.
    EXPECT_EQ(m_http
                  ->del(QStringLiteral("/spaces/%1/members/%2").arg(space.id, ed.id),
                      Json::object(), ed.token)
                  .status,
        200);
}

TEST_P(SyncTest, DeletingTheLastMembersAccountDeletesTheSpace)
{
    // Nora is the one member of this space and is not in the team space, which serves as the
    // comparison at the end.
    const CreatedSpace solo = createSpace(nora.email);
    // push() and path() address the team space, so the request for solo is put together here.
    m_http->post(QStringLiteral("/spaces/%1/push").arg(solo.id),
        Json {{"since", 0}, {"upserts", {{"boards", Json::array({board("b", "x")})}}}}, nora.token);
    ASSERT_EQ(
        m_http->del(QStringLiteral("/auth/me"), Json {{"password", "password-123"}}, nora.token)
            .status,
        200);
    const auto [code, listing] = admin({QStringLiteral("list-spaces")});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(listing.indexOf(solo.id), -1) << listing.toStdString();
    // The team space is still listed, so the missing id above is not just the result of an empty
    // listing.
    EXPECT_NE(listing.indexOf(space.id), -1);
}

// Each test runs once per backend, so a rule checked above has to hold for both databases;
// backendName tells the runs apart by name.
INSTANTIATE_TEST_SUITE_P(
    Storage, SyncTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);
// The derived fixture needs its own line, since parameters belong to the suite named here and are
// not inherited.
INSTANTIATE_TEST_SUITE_P(
    Storage, ShortWatchTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

} // namespace
} // namespace tav::server::test
