/*
 * Runs the administration commands against the data of a live server and compares exit codes and
 * exact output, then checks the effect over HTTP and a live connection. A command's output often
 * feeds the next step, such as the space id and invite code cut from the text of create-space. A
 * last test needs no server and feeds argument lists straight to the command-line parser. The
 * server tests run on both SQLite and PostgreSQL.
 */
#include "test_support.h"

#include <QRegularExpression>

namespace tav::server::test {
namespace {

using AdminTest = ServerTest;

TEST_P(AdminTest, CreateASpaceAndHandOutItsInviteLink)
{
    signUp(QStringLiteral("Olga"), QStringLiteral("olga@example.com"));
    // The owner is given in capitals and the public URL with a closing slash. The expected output
    // has the stored spelling of the address and a single slash before "join", so both inputs are
    // normalized.
    const auto [code, output] = admin({QStringLiteral("create-space"), QStringLiteral("--name"),
        QStringLiteral("Studio"), QStringLiteral("--owner"), QStringLiteral("OLGA@example.com"),
        QStringLiteral("--color"), QStringLiteral("5"), QStringLiteral("--public-url"),
        QStringLiteral("https://sync.example.com/")});
    ASSERT_EQ(code, 0) << output.toStdString();
    // The two groups take out what the later commands need: the space id of 32 hexadecimal digits
    // and the invite code of 8 lower-case letters or digits.
    const QRegularExpression pattern(
        QStringLiteral("Space created: ([0-9a-f]{32})\nOwner: olga@example.com\n"
                       "Invite link: https://sync.example.com/join/([a-z0-9]{8})\n"));
    const auto match = pattern.match(output);
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    const QString id = match.captured(1);
    const QString invite = match.captured(2);

    // No public URL is passed this time, so the host may differ from the first link. Only the end,
    // path and code, is compared; it also shows that asking for the link does not change the code.
    const auto [linkCode, link]
        = admin({QStringLiteral("invite-link"), QStringLiteral("--space"), id});
    EXPECT_EQ(linkCode, 0);
    EXPECT_TRUE(link.endsWith(QStringLiteral("/join/") + invite + u'\n')) << link.toStdString();

    // A new code makes the old link worthless.
    const auto [renewCode, renewed] = admin(
        {QStringLiteral("invite-link"), QStringLiteral("--space"), id, QStringLiteral("--renew")});
    EXPECT_EQ(renewCode, 0);
    const QString newCode = renewed.trimmed().section(u'/', -1);
    EXPECT_NE(newCode, invite);
    const Account zed = signUp(QStringLiteral("Zed"), QStringLiteral("zed@example.com"));
    // The same account tries the old code and then the new one, so the 404 can only come from the
    // code and not from who is asking.
    EXPECT_EQ(
        m_http
            ->post(QStringLiteral("/spaces/join"), Json {{"code", invite.toStdString()}}, zed.token)
            .status,
        404);
    const HttpReply joined = m_http->post(
        QStringLiteral("/spaces/join"), Json {{"code", newCode.toStdString()}}, zed.token);
    ASSERT_EQ(joined.status, 200);
    EXPECT_EQ(joined.json["space"]["name"], "Studio");
    EXPECT_EQ(joined.json["space"]["colorIndex"], 5);
}

TEST_P(AdminTest, InviteLinksNameTheAddressOfTheRunningServer)
{
    signUp(QStringLiteral("Olga"), QStringLiteral("olga@example.com"));
    // The server listens on a port of its own choosing, not the default one.
    const CreatedSpace space = createSpace(QStringLiteral("olga@example.com"));
    // The command is given no address at all, yet the link has to carry the port the server really
    // got. The comparison is on the whole line, including its line break.
    const auto [code, link]
        = admin({QStringLiteral("invite-link"), QStringLiteral("--space"), space.id});
    ASSERT_EQ(code, 0) << link.toStdString();
    EXPECT_EQ(link, baseUrl(*m_server) + QStringLiteral("/join/") + space.inviteCode + u'\n');

    // A server with a public address names that one.
    m_server.reset();
    // The first server is already shut down here, so the two never work on the same data at once.
    // The space and its code outlive the restart, which is why the old code is still expected in
    // the new link.
    ServerConfig config = baseConfig();
    config.publicUrl = QStringLiteral("https://sync.example.com/");
    m_server = startServer(config);
    ASSERT_TRUE(m_server);
    const auto [againCode, again]
        = admin({QStringLiteral("invite-link"), QStringLiteral("--space"), space.id});
    ASSERT_EQ(againCode, 0) << again.toStdString();
    EXPECT_EQ(again, QStringLiteral("https://sync.example.com/join/") + space.inviteCode + u'\n');
}

TEST_P(AdminTest, ChangeRolesAndRemoveMembers)
{
    const Account olga = signUp(QStringLiteral("Olga"), QStringLiteral("olga@example.com"));
    const Account ed = signUp(QStringLiteral("Ed"), QStringLiteral("ed@example.com"));
    const CreatedSpace space = createSpace(olga.email);
    join(ed.token, space.inviteCode);

    const auto [roleCode, roleOut] = admin(
        {QStringLiteral("set-role"), QStringLiteral("--space"), space.id, QStringLiteral("--email"),
            ed.email, QStringLiteral("--role"), QStringLiteral("viewer")});
    EXPECT_EQ(roleCode, 0);
    EXPECT_EQ(roleOut, QStringLiteral("Role of ed@example.com in Team is now viewer.\n"));
    // Index 0 is enough because Ed has joined just this one space. The change shows on his
    // existing token, without a new sign-in.
    EXPECT_EQ(m_http->get(QStringLiteral("/spaces"), ed.token).json["spaces"][0]["role"], "viewer");

    // Ed is connected when he is removed: he hears it at once.
    LiveClient live(liveUrl(*m_server));
    // The order matters: sign in, watch the space, then wait for "presence" as the sign that the
    // watch is in place. A removal made before that could go by without a message to this
    // connection.
    ASSERT_TRUE(live.signIn(ed.token));
    live.send(Json {{"type", "watch"}, {"spaces", {space.id.toStdString()}}});
    ASSERT_TRUE(live.waitForType("presence"));
    const auto [removeCode, removeOut] = admin({QStringLiteral("remove-member"),
        QStringLiteral("--space"), space.id, QStringLiteral("--email"), ed.email});
    EXPECT_EQ(removeCode, 0) << removeOut.toStdString();
    const auto removed = live.waitForType("removed");
    ASSERT_TRUE(removed);
    EXPECT_EQ((*removed)["spaceId"], space.id.toStdString());
    // The status is 403 and not 401: Ed's token is still valid, he just has no access to this
    // space any more.
    EXPECT_EQ(
        m_http->get(QStringLiteral("/spaces/%1/pull?since=0").arg(space.id), ed.token).status, 403);

    struct Case
    {
        QStringList arguments;
        const char *message;
    };
    // The table relies on the state reached above. Ed has already been removed, so removing him
    // again fails, and Olga is the only owner left, so making her an editor would leave the space
    // without one.
    const Case cases[] = {
        {{QStringLiteral("create-space"), QStringLiteral("--name"), QStringLiteral("X"),
             QStringLiteral("--owner"), QStringLiteral("ghost@example.com")},
            "no account with the e-mail ghost@example.com"},
        {{QStringLiteral("create-space"), QStringLiteral("--owner"), olga.email},
            "this command needs --name"},
        {{QStringLiteral("set-role"), QStringLiteral("--space"), space.id,
             QStringLiteral("--email"), olga.email, QStringLiteral("--role"),
             QStringLiteral("editor")},
            "a space keeps at least one owner"},
        {{QStringLiteral("remove-member"), QStringLiteral("--space"), space.id,
             QStringLiteral("--email"), ed.email},
            "ed@example.com is not a member of this space"},
        {{QStringLiteral("invite-link"), QStringLiteral("--space"), QStringLiteral("nope")},
            "no space with the id nope"},
        {{QStringLiteral("set-role"), QStringLiteral("--space"), space.id,
             QStringLiteral("--email"), olga.email, QStringLiteral("--role"),
             QStringLiteral("admin")},
            "--role is owner, editor or viewer"},
    };
    for (const Case &c : cases) {
        const auto [failCode, failOut] = admin(c.arguments);
        EXPECT_EQ(failCode, 1) << c.message;
        EXPECT_TRUE(failOut.contains(QLatin1String(c.message))) << failOut.toStdString();
    }

    // The listing comes last to show that the refused commands changed nothing: one space, still
    // at version 0 because nothing was pushed, with Olga as its owner and only member.
    const auto [listCode, listing] = admin({QStringLiteral("list-spaces")});
    EXPECT_EQ(listCode, 0);
    EXPECT_EQ(listing,
        space.id
            + QStringLiteral("  Team  (version 0, joining as editor)\n"
                             "    olga@example.com  owner\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Storage, AdminTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST(CommandLineTest, RefusesWhatItCannotUse)
{
    struct Case
    {
        QStringList arguments;
        const char *error;
    };
    // The numbers lie outside the ranges named in the messages: 70000 is above 65535, 40 is one
    // more than 39, and 0 is one less than 1. Messages are compared in full, so a change of
    // wording in the parser has to be made here too.
    const Case cases[] = {
        {{QStringLiteral("--port"), QStringLiteral("70000")},
            "--port needs a number from 0 to 65535"},
        {{QStringLiteral("--listen"), QStringLiteral("example.com")},
            "--listen needs an IP address"},
        {{QStringLiteral("--tls-cert"), QStringLiteral("c.pem")},
            "--tls-cert and --tls-key go together"},
        {{QStringLiteral("--watch-timeout"), QStringLiteral("40")},
            "--watch-timeout needs 1 to 39 seconds"},
        {{QStringLiteral("drop-everything")}, "unknown command: drop-everything"},
        {{QStringLiteral("--frobnicate")}, "Unknown option 'frobnicate'."},
        {{QStringLiteral("--join-rate"), QStringLiteral("0")},
            "--join-rate needs a number from 1 to 100000"},
    };
    for (const Case &c : cases) {
        // The parser expects the program's name as the first element, as in argv; without it the
        // first real argument would be taken for the name.
        QStringList arguments = {QStringLiteral("tavrino-server")};
        arguments += c.arguments;
        EXPECT_EQ(parseCommandLine(arguments).error, QLatin1String(c.error));
    }
    const CommandLine good = parseCommandLine(
        {QStringLiteral("tavrino-server"), QStringLiteral("--listen"), QStringLiteral("0.0.0.0"),
            QStringLiteral("--port"), QStringLiteral("443"), QStringLiteral("--tls-cert"),
            QStringLiteral("c.pem"), QStringLiteral("--tls-key"), QStringLiteral("k.pem")});
    EXPECT_TRUE(good.error.isEmpty());
    EXPECT_TRUE(good.command.isEmpty());
    EXPECT_EQ(good.config.effectivePublicUrl(), QStringLiteral("https://127.0.0.1:443"));

    // Invite codes per client address: 20 at once and 10 a minute unless --join-rate says
    // otherwise (the benchmarks join fifty accounts from one address).
    const RateLimit joins
        = parseCommandLine({QStringLiteral("tavrino-server")}).config.sync.joinPerAddress;
    EXPECT_EQ(joins.burst, 20);
    EXPECT_EQ(joins.perMinute, 10);
    // The single number sets both halves of the limit, the burst and the refill per minute.
    const RateLimit lifted = parseCommandLine(
        {QStringLiteral("tavrino-server"), QStringLiteral("--join-rate"), QStringLiteral("1000")})
                                 .config.sync.joinPerAddress;
    EXPECT_EQ(lifted.burst, 1000);
    EXPECT_EQ(lifted.perMinute, 1000);

    // The largest request the limits allow always fits the budgets of bodies being received.
    const qint64 largest = GuardLimits().maxRequestBytes;
    // The budget is given in MiB, so "1" asks for 1,048,576 bytes. Where the largest request is
    // bigger than that, the parser has to raise the budget, or such a request could never be
    // received. Together the checks demand largest <= share of one address <= total.
    for (const char *mib : {"1", "12", "96"}) {
        const CommandLine budget = parseCommandLine({QStringLiteral("tavrino-server"),
            QStringLiteral("--body-budget"), QString::fromLatin1(mib)});
        ASSERT_TRUE(budget.error.isEmpty()) << mib;
        EXPECT_GE(budget.config.guard.bodyBudgetBytes, largest) << mib;
        EXPECT_GE(budget.config.guard.bodyBudgetPerAddressBytes, largest) << mib;
        EXPECT_LE(
            budget.config.guard.bodyBudgetPerAddressBytes, budget.config.guard.bodyBudgetBytes)
            << mib;
    }
}

} // namespace
} // namespace tav::server::test
