/*
 * Checks what happens to a space and its data when people leave: the invite code after a departure
 * or removal, the owner's role after the only owner deletes the account, and stored profile
 * pictures that no account uses any more. The tests act over HTTP and through the administration
 * command, then read the result from the space listing, the command's output or the database. A
 * separate fixture prepares a data folder with open permissions and checks the modes of the SQLite
 * files created in it.
 */
#include "test_support.h"

#include "server/storage/database.h"

#include <QDir>
#include <QFileInfo>

namespace tav::server::test {
namespace {

class MembershipTest : public ServerTest
{
protected:
    // Reads the first space in the listing, so the account must belong to at least one space, and
    // the answer is only clear if it has just one. A listing without a code gives an empty string.
    QString inviteCode(const Account &owner)
    {
        const HttpReply spaces = m_http->get(QStringLiteral("/spaces"), owner.token);
        return QString::fromStdString(spaces.json["spaces"][0].value("inviteCode", ""));
    }
    // An account without a space counts as 0 instead of reading a first entry that is not there.
    int memberCount(const Account &who)
    {
        const HttpReply spaces = m_http->get(QStringLiteral("/spaces"), who.token);
        return spaces.json["spaces"].empty() ? 0 : int(spaces.json["spaces"][0]["members"].size());
    }
};

TEST_P(MembershipTest, RemovingAMemberRenewsTheInviteCode)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const Account bob = signUp(QStringLiteral("Bob"), QStringLiteral("bob@example.com"));
    const Account cat = signUp(QStringLiteral("Cat"), QStringLiteral("cat@example.com"));
    const CreatedSpace space
        = createSpace(ann.email, {QStringLiteral("--join-role"), QStringLiteral("viewer")});
    join(bob.token, space.inviteCode);
    join(cat.token, space.inviteCode);

    // A member who leaves keeps the link valid for everyone else.
    ASSERT_EQ(m_http
                  ->del(QStringLiteral("/spaces/%1/members/%2").arg(space.id, cat.id),
                      Json::object(), cat.token)
                  .status,
        200);
    // Cat deleted her own membership with her own token, which counts as leaving, so the code must
    // stay the same.
    EXPECT_EQ(inviteCode(ann), space.inviteCode);

    // Removed by an owner (over HTTP or by the administration command), the old link is dead.
    ASSERT_EQ(m_http
                  ->del(QStringLiteral("/spaces/%1/members/%2").arg(space.id, bob.id),
                      Json::object(), ann.token)
                  .status,
        200);
    const QString renewed = inviteCode(ann);
    EXPECT_NE(renewed, space.inviteCode);
    const HttpReply back = m_http->post(
        QStringLiteral("/spaces/join"), Json {{"code", space.inviteCode.toStdString()}}, bob.token);
    EXPECT_EQ(back.status, 404);
    // Cat has left, Bob was removed and his attempt to return was refused, so only Ann remains.
    EXPECT_EQ(memberCount(ann), 1);

    // Bob has to be a member again before the command can remove him; this also shows that the
    // renewed code works.
    join(bob.token, renewed);
    ASSERT_EQ(admin({QStringLiteral("remove-member"), QStringLiteral("--space"), space.id,
                        QStringLiteral("--email"), bob.email})
                  .first,
        0);
    EXPECT_NE(inviteCode(ann), renewed);
    EXPECT_EQ(m_http
                  ->post(QStringLiteral("/spaces/join"), Json {{"code", renewed.toStdString()}},
                      bob.token)
                  .status,
        404);
}

TEST_P(MembershipTest, AnOnlyOwnerWhoLeavesPassesTheSpaceOn)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const Account bob = signUp(QStringLiteral("Bob"), QStringLiteral("bob@example.com"));
    const Account cat = signUp(QStringLiteral("Cat"), QStringLiteral("cat@example.com"));
    // Two spaces with the same owner: one gets further members, the other keeps none once Ann is
    // gone.
    const CreatedSpace shared = createSpace(ann.email);
    const CreatedSpace alone = createSpace(ann.email);
    // The order of these two joins decides who inherits the space.
    join(bob.token, shared.inviteCode);
    join(cat.token, shared.inviteCode);

    ASSERT_EQ(
        m_http->del(QStringLiteral("/auth/me"), Json {{"password", "password-123"}}, ann.token)
            .status,
        200);
    // Bob joined before Cat: he owns the space now and may manage it.
    const HttpReply spaces = m_http->get(QStringLiteral("/spaces"), bob.token);
    ASSERT_EQ(spaces.json["spaces"].size(), 1u);
    EXPECT_EQ(spaces.json["spaces"][0]["role"], "owner");
    // Only one member is promoted; Cat keeps the editor role she joined with.
    EXPECT_EQ(
        m_http->get(QStringLiteral("/spaces"), cat.token).json["spaces"][0]["role"], "editor");
    // Bob changes another member's role, which shows that his new role carries its rights and is
    // not just a label in the listing.
    EXPECT_EQ(m_http
                  ->post(QStringLiteral("/spaces/%1/members/%2").arg(shared.id, cat.id),
                      Json {{"role", "viewer"}}, bob.token)
                  .status,
        200);
    // The space with no member left is gone.
    const auto [code, list] = admin({QStringLiteral("list-spaces")});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(list.contains(alone.id));
    EXPECT_TRUE(list.contains(shared.id));
}

TEST_P(MembershipTest, PicturesNoAccountUsesAreDeleted)
{
    const Account ann = signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const Account bob = signUp(QStringLiteral("Bob"), QStringLiteral("bob@example.com"));
    // Equal text gives equal bytes, which is how two accounts come to share one stored picture.
    auto upload = [&](const Account &who, const char *bytes) {
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + bytes;
        const HttpReply reply = m_http->post(QStringLiteral("/me/avatar"),
            Json {{"typ", "image/png"}, {"data", png.toBase64().toStdString()}}, who.token);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    };
    // Counts the stored rows directly, since the avatar replies cannot show a picture that no
    // account points to.
    auto pictures = [&] {
        std::unique_ptr<Database> db = m_postgres
            ? Database::openPostgres(m_postgres->url())
            : Database::openSqlite(m_dir.filePath(QStringLiteral("data/tavrino-server.sqlite")));
        return db->selectOne(QStringLiteral("SELECT COUNT(*) FROM avatars"))->at(0).toInt();
    };
    upload(ann, "first picture");
    upload(bob, "first picture"); // the same bytes: one stored picture for both
    EXPECT_EQ(pictures(), 1);
    upload(ann, "second picture");
    EXPECT_EQ(pictures(), 2) << "Bob still uses the first";
    upload(bob, "third picture");
    // Bob's upload adds the third picture and frees the first, so the count goes from 2 through
    // one more and one less back to 2.
    EXPECT_EQ(pictures(), 2) << "nobody uses the first";
    ASSERT_EQ(
        m_http->del(QStringLiteral("/auth/me"), Json {{"password", "password-123"}}, bob.token)
            .status,
        200);
    // Bob's picture goes with his account; Ann's second picture is the one left.
    EXPECT_EQ(pictures(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Storage, MembershipTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

// The operator made the data folder readable by everyone before the first start.
class FileModeTest : public ServerTest
{
protected:
    void configure(ServerConfig &config) override
    {
        // The folder is created here, ahead of the server, with mode 0755, so that its permissions
        // do not keep others away from the files inside.
        QDir().mkpath(config.dataDirectory);
        QFile::setPermissions(config.dataDirectory,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                | QFileDevice::ExeOther);
    }
};

TEST_P(FileModeTest, DatabaseFilesAreTheServersAlone)
{
    // A sign-up writes to the database, so there is something on disk to look at.
    signUp(QStringLiteral("Ann"), QStringLiteral("ann@example.com"));
    const QString base = m_dir.filePath(QStringLiteral("data/tavrino-server.sqlite"));
    int seen = 0;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QFileInfo file(base + suffix);
        // SQLite keeps the -wal and -shm files only while a database is in use in write-ahead
        // mode, so a missing one is not an error by itself.
        if (!file.exists())
            continue;
        ++seen;
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther;
        // The mask holds all six group and other bits, and none of them may be set.
        EXPECT_EQ(file.permissions() & others, QFileDevice::Permissions()) << suffix.toStdString();
        EXPECT_TRUE(file.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    // Keeps the test from passing because the loop skipped the files: at least two must have been
    // checked.
    EXPECT_GE(seen, 2);
}

// PostgreSQL is left out because these database files exist only with SQLite.
INSTANTIATE_TEST_SUITE_P(Storage, FileModeTest, ::testing::Values(Backend::SQLite), backendName);

} // namespace
} // namespace tav::server::test
