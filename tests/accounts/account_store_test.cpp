/*
 * Tests the account store against real files in a temporary directory, with a fake clock so that
 * ids and times can be compared exactly. The first tests pin the password hash, the salt and the
 * comparison on their own. The fixture's tests then create, verify, update and remove accounts and
 * read accounts.json and session.json back raw, which checks the format on disk besides the
 * returned values. An AuthError carries a message that the tests compare word for word; other
 * failures are expected as plain exceptions. Ids come from the clock, so a test moves it on before
 * adding another account.
 */
#include "accounts/account_store.h"
#include "accounts/auth_error.h"
#include "accounts/password_record.h"
#include "base/clock.h"
#include "base/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tav::accounts {
namespace {

// Few rounds keep the tests fast; the full count is checked against a reference value below.
constexpr int kTestIterations = 2;

// GoogleTest builds a new fixture for each test, so every test starts with an empty directory and
// the clock at its first value.
class AccountStoreTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // directory.
    void SetUp() override { ASSERT_TRUE(m_tmp.isValid()); }

    QString path(const QString &name) const { return m_tmp.path() + u'/' + name; }
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty bytes, the same as an empty file; tests that
    // care about the difference ask QFile::exists.
    QByteArray readFile(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    Json session() const { return parseJson(readFile("session.json").toStdString()); }
    // Gives only the permission bits, or -1 when stat fails, which no expected mode can equal.
    int mode(const QString &name) const
    {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path(name)).constData(), &st) == 0 ? int(st.st_mode & 0777)
                                                                           : -1;
    }
    // Runs f and returns the AuthError text it raised, or "(none)".
    template <typename F> QString authErrorOf(F f)
    {
        // Only an AuthError is caught. Any other exception leaves the helper and fails the test,
        // so a failure of the wrong kind cannot pass for a message.
        try {
            f();
        } catch (const AuthError &e) {
            return e.message();
        }
        return QStringLiteral("(none)");
    }
    // One second is enough to change both the id, which is the clock's microsecond count, and the
    // written times.
    void tick() { m_clock.advanceMicroseconds(1'000'000); }

    QTemporaryDir m_tmp;
    // The microseconds are not zero on purpose of the checks below: a time cut to milliseconds
    // would not match "09:15:02.123456".
    FakeClock m_clock {DateTime::local(2026, 3, 1, 9, 15, 2, 123456)};
    // Must stay below m_tmp and m_clock: members are built in the order of declaration, and the
    // store takes both.
    AccountStore m_store {m_tmp.path(), m_clock, kTestIterations};
};

TEST(PasswordRecordTest, HashIsPbkdf2Sha256With150000Rounds)
{
    // Reference: PBKDF2-HMAC-SHA256("password", 16 zero bytes, 150000, 32).
    const QString zeroSalt = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==");
    // The round count is left out of this call, so the default is pinned as well as the algorithm.
    EXPECT_EQ(hashPassword("password", zeroSalt), "9HZOixPAsZQQVmNNPieLCAXqWrtvht8RN7kRQQ1/FVG=");
    // RFC 7914's PBKDF2-HMAC-SHA256 vector ("passwd", salt "salt", 1 round), first 32 bytes.
    EXPECT_EQ(QByteArray::fromBase64(hashPassword("passwd", "c2FsdA==", 1).toLatin1()).toHex(),
        "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
}

TEST(PasswordRecordTest, SaltsAreFreshAndHashesStable)
{
    const QString a = newPasswordSalt();
    const QString b = newPasswordSalt();
    // 16 bytes in Base64 take six groups of four characters, padding included: 24.
    EXPECT_EQ(a.size(), 24);
    EXPECT_EQ(QByteArray::fromBase64(a.toLatin1()).size(), 16);
    EXPECT_NE(a, b);
    // The same password under two salts must give two hashes; under one salt it must repeat, or no
    // stored password could be verified.
    EXPECT_NE(hashPassword("pw", a, 3), hashPassword("pw", b, 3));
    EXPECT_EQ(hashPassword("pw", a, 3), hashPassword("pw", a, 3));
    // The 32 byte hash takes eleven groups of four Base64 characters: 44.
    EXPECT_EQ(hashPassword("pw", a, 3).size(), 44);
    // The password is taken exactly as typed.
    EXPECT_NE(hashPassword("pw ", a, 3), hashPassword("pw", a, 3));
}

TEST(PasswordRecordTest, ConstantTimeEquals)
{
    struct Case
    {
        QString a, b;
        bool equal;
    };
    // The prefix pair stands in both orders, so that neither a shorter first nor a shorter second
    // text counts as equal. Letter case matters, and text outside ASCII still equals itself.
    const Case cases[] = {{"", "", true}, {"abc", "abc", true}, {"abc", "abd", false},
        {"abc", "ab", false}, {"ab", "abc", false}, {"Abc", "abc", false}, {"ä€x", "ä€x", true},
        {"\u0100", "\u0000", false}};
    for (const Case &c : cases)
        EXPECT_EQ(constantTimeEquals(c.a, c.b), c.equal) << c.a.toStdString();
}

// A first start has neither file. Reading must then give empty results and deleting must do
// nothing, all without an exception.
TEST_F(AccountStoreTest, MissingFilesReadAsNothing)
{
    EXPECT_TRUE(m_store.loadAccounts().isEmpty());
    EXPECT_FALSE(m_store.readSessionAccount());
    EXPECT_FALSE(m_store.readSessionVerifiedAt());
    m_store.deleteSession(); // no file: nothing to do
}

TEST_F(AccountStoreTest, ReadsRecordsByTheRules)
{
    // The records differ in what they leave out: Anna has no email and no emailConfirmed, Cleo has
    // both as null, and bert has both set. None but Cleo has password fields, which loading does
    // not require.
    writeFile("accounts.json", R"([
        {"id":"2","name":"bert","email":"B@X.IO","createdAt":"2026-01-02T03:04:05.000006","emailConfirmed":false},
        {"id":"1","name":"Anna","createdAt":"2026-01-01T00:00:00"},
        {"id":"3","name":"Cleo","email":null,"createdAt":"2026-01-01T00:00:00","emailConfirmed":null,"salt":"x","hash":"y","iterations":150000}
    ])");
    const QList<Account> accounts = m_store.loadAccounts();
    ASSERT_EQ(accounts.size(), 3);
    // The file starts with bert, yet Anna comes first. Sorting names by character code would give
    // Anna, Cleo, bert, as capitals precede small letters.
    EXPECT_EQ(accounts[0].name, "Anna");
    EXPECT_EQ(accounts[0].email, "");
    // Missing and null both count as confirmed; only bert's explicit false makes an account
    // unconfirmed.
    EXPECT_TRUE(accounts[0].emailConfirmed);
    EXPECT_EQ(accounts[1].name, "bert");
    // Loading keeps the address as stored; it is not put into lower case here.
    EXPECT_EQ(accounts[1].email, "B@X.IO");
    EXPECT_FALSE(accounts[1].emailConfirmed);
    // The fraction .000006 is six microseconds, the last argument.
    EXPECT_EQ(accounts[1].createdAt, DateTime::local(2026, 1, 2, 3, 4, 5, 6));
    EXPECT_EQ(accounts[2].email, "");
    EXPECT_TRUE(accounts[2].emailConfirmed);
}

TEST_F(AccountStoreTest, BrokenFilesFailTheirWay)
{
    struct Case
    {
        QByteArray text;
        bool authError; // else passed on as another failure
    };
    // Text that is no JSON becomes an AuthError. Valid JSON of the wrong shape does not: an object
    // in place of the list, a missing id, a missing createdAt, and an id that is a number.
    const Case cases[] = {
        {"", true},
        {"not json", true},
        {"{\"id\":\"1\"}", false},
        {R"([{"name":"A","createdAt":"2026-01-01T00:00:00"}])", false},
        {R"([{"id":"1","name":"A"}])", false},
        {R"([{"id":1,"name":"A","createdAt":"2026-01-01T00:00:00"}])", false},
    };
    // A well-formed session names account 1, so that readSessionAccount gets as far as the broken
    // accounts file. It must then report no account instead of throwing.
    writeFile("session.json", R"({"userId":"1","since":"2026-01-01T00:00:00"})");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        writeFile("accounts.json", c.text);
        if (c.authError) {
            EXPECT_EQ(
                authErrorOf([&] { m_store.loadAccounts(); }), "Could not read your accounts.");
            EXPECT_EQ(authErrorOf([&] { m_store.verifyLocalPassword("a@b.cd", "x", true); }),
                "Could not read your accounts.");
        } else {
            // Passing means ending in the last, empty handler. Returning normally and raising an
            // AuthError both count as failures.
            try {
                m_store.loadAccounts();
                ADD_FAILURE() << "no failure";
            } catch (const AuthError &) {
                ADD_FAILURE() << "turned into an AuthError";
            } catch (const std::exception &) { }
        }
        EXPECT_FALSE(m_store.readSessionAccount());
    }
}

TEST_F(AccountStoreTest, CreateChecksInOrder)
{
    // Gives the last two rows an address and a name to collide with. It leaves no session, which
    // the check at the end relies on.
    m_store.createLocalAccount("taken@example.com", "Taken Name", "password1", false);
    tick();
    struct Case
    {
        QString email, name, password, error;
    };
    // The first row is wrong in name, address and password, and must be told about the name. The
    // next rows repair one thing at a time, which fixes the order name, address, password, already
    // in use. "1234567" is one character short, and the last two rows show that spaces around and
    // letter case do not make an address or a name new.
    const Case cases[] = {
        {"bad", "   ", "short", "Please enter a name."},
        {"bad", "Ann", "short", "Please enter a valid email address."},
        {"a@b", "Ann", "short", "Please enter a valid email address."},
        {"a b@c.de", "Ann", "short", "Please enter a valid email address."},
        {"a@@c.de", "Ann", "short", "Please enter a valid email address."},
        {"ann@example.com", "Ann", "1234567", "Use at least 8 characters for your password."},
        {" TAKEN@Example.com ", "Other", "password1", "That name or email is already in use."},
        {"new@example.com", "  taken NAME ", "password1", "That name or email is already in use."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            authErrorOf([&] { m_store.createLocalAccount(c.email, c.name, c.password, true); }),
            c.error)
            << c.email.toStdString() << " / " << c.name.toStdString();
    // Each refused call asked for a session, so a missing session file shows that the refusal came
    // before anything was written.
    EXPECT_EQ(m_store.loadAccounts().size(), 1);
    EXPECT_FALSE(QFile::exists(path("session.json")));
}

TEST_F(AccountStoreTest, CreateWritesTheRecordAndSession)
{
    // The password is eight spaces. It passes the minimum of 8 only because it is not trimmed,
    // while the name and the address are.
    const Account made
        = m_store.createLocalAccount("  Ann@Example.COM ", "  Ann  ", "        ", true);
    EXPECT_EQ(made.id, QString::number(m_clock.now().microsecondsSinceEpoch()));
    EXPECT_EQ(made.name, "Ann");
    EXPECT_EQ(made.email, "ann@example.com");
    EXPECT_FALSE(made.emailConfirmed);

    const Json records = parseJson(readFile("accounts.json").toStdString());
    ASSERT_EQ(records.size(), 1u);
    const Json &r = records[0];
    std::vector<std::string> keys;
    // Collects the keys in the order they are met, so the comparison covers the order of the
    // fields too.
    for (auto it = r.begin(); it != r.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
        (std::vector<std::string> {
            "id", "name", "email", "createdAt", "emailConfirmed", "salt", "hash", "iterations"}));
    EXPECT_EQ(r["createdAt"], "2026-03-01T09:15:02.123456");
    // Hashing again with the stored salt must give the stored hash, which shows that the spaces
    // went in untrimmed.
    EXPECT_EQ(r["hash"],
        hashPassword("        ", QString::fromStdString(r["salt"]), kTestIterations).toStdString());
    // Both files are readable and writable by their owner only.
    EXPECT_EQ(mode("accounts.json"), 0600);
    EXPECT_EQ(mode("session.json"), 0600);
    EXPECT_FALSE(QFile::exists(path("accounts.json.tmp")));

    EXPECT_EQ(session()["userId"], made.id.toStdString());
    EXPECT_TRUE(session().contains("since"));
    // Creating an account is no check by the server, so the session has no verifiedAt yet.
    EXPECT_FALSE(session().contains("verifiedAt"));
    EXPECT_EQ(m_store.readSessionAccount(), made);

    // A second account goes to the end of the file; stay off removes the session.
    tick();
    m_store.createLocalAccount("bo@example.com", "Bo", "password1", false);
    // Read raw because loadAccounts returns the records in an order of its own, which would not
    // show their place in the file.
    EXPECT_EQ(parseJson(readFile("accounts.json").toStdString())[1]["name"], "Bo");
    EXPECT_FALSE(QFile::exists(path("session.json")));
}

TEST_F(AccountStoreTest, VerifiesByEmailOnly)
{
    const Account ann = m_store.createLocalAccount("ann@example.com", "Ann", "password1", false);
    EXPECT_EQ(m_store.verifyLocalPassword("  ANN@example.com ", "password1", true), ann);
    EXPECT_EQ(session()["userId"], ann.id.toStdString());
    // A wrong password, a name in place of the address and an unknown address give the same text,
    // so the answer does not reveal which accounts exist.
    const QString wrong = "Wrong email or password.";
    EXPECT_EQ(
        authErrorOf([&] { m_store.verifyLocalPassword("ann@example.com", "password2", true); }),
        wrong);
    EXPECT_EQ(authErrorOf([&] { m_store.verifyLocalPassword("Ann", "password1", true); }), wrong);
    EXPECT_EQ(authErrorOf([&] { m_store.verifyLocalPassword("x@example.com", "password1", true); }),
        wrong);
    // Stay off deletes an existing session.
    m_store.verifyLocalPassword("ann@example.com", "password1", false);
    EXPECT_FALSE(QFile::exists(path("session.json")));
}

TEST_F(AccountStoreTest, UpsertFromServerMakesOrUpdatesAndVouches)
{
    const Account local = m_store.createLocalAccount("ann@example.com", "Ann", "password1", false);
    tick();
    // Existing record: renamed to the server's name, new password, the rest kept.
    const Account updated
        = m_store.upsertAccountFromServer(" ANN@example.com", " Anna ", "newpass1");
    // The match is made on the trimmed address in lower case, and the old id stays, so data stored
    // under that id still belongs to the account.
    EXPECT_EQ(updated.id, local.id);
    EXPECT_EQ(updated.name, "Anna");
    EXPECT_EQ(updated.createdAt, local.createdAt);
    // The server's word sets serverVerified, but an existing record keeps its emailConfirmed; a
    // record made new below starts as confirmed.
    EXPECT_FALSE(updated.emailConfirmed);
    EXPECT_TRUE(updated.serverVerified);
    // The stored hash was replaced along with the name, and this call writes the session that
    // later steps expect to find unchanged.
    EXPECT_EQ(m_store.verifyLocalPassword("ann@example.com", "newpass1", true).id, local.id);
    EXPECT_EQ(session()["userId"], local.id.toStdString());
    // An empty server name keeps the name.
    EXPECT_EQ(m_store.upsertAccountFromServer("ann@example.com", " ", "newpass1").name, "Anna");

    // New record: confirmed, named after the e-mail when the server gives no name.
    tick();
    const Account fresh = m_store.upsertAccountFromServer("Bo@Example.com", "", "password1", false);
    EXPECT_EQ(fresh.name, "bo@example.com");
    EXPECT_EQ(fresh.email, "bo@example.com");
    EXPECT_TRUE(fresh.emailConfirmed);
    EXPECT_TRUE(fresh.serverVerified);
    EXPECT_EQ(session()["userId"], local.id.toStdString()); // stay off: session untouched

    const Json records = parseJson(readFile("accounts.json").toStdString());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["serverVerified"], true);
    EXPECT_EQ(records[0]["id"], local.id.toStdString());
    // An updated record keeps its key order; the new key comes last.
    EXPECT_EQ(records[0].begin().key(), "id");
    EXPECT_EQ((--records[0].end()).key(), "serverVerified");

    // An empty e-mail never matches or overwrites a record without one.
    EXPECT_EQ(authErrorOf([&] { m_store.upsertAccountFromServer("  ", "X", "password1"); }),
        "The server did not name the account's email address.");
    // Compares the whole file with the copy parsed above, so the refused call may not have changed
    // any record.
    EXPECT_EQ(parseJson(readFile("accounts.json").toStdString()), records);
}

TEST_F(AccountStoreTest, PasswordChangeRemovalAndConfirmation)
{
    const Account ann = m_store.createLocalAccount("ann@example.com", "Ann", "password1", true);
    struct Case
    {
        QString current, next, id, error;
    };
    // Each row has one thing wrong: the new password, the id, or the current password.
    const Case cases[] = {
        {"password1", "short", ann.id, "Use at least 8 characters for your password."},
        {"password1", "password2", "999", "Account not found."},
        {"password9", "password2", ann.id, "Your current password is wrong."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            authErrorOf([&] { m_store.updateLocalPassword(c.current, c.next, c.id); }), c.error);
    m_store.updateLocalPassword("password1", "password2", ann.id);
    EXPECT_EQ(m_store.verifyLocalPassword("ann@example.com", "password2", true).id, ann.id);

    m_store.markAccountConfirmed(ann.id);
    EXPECT_TRUE(m_store.loadAccounts()[0].emailConfirmed);

    // The password has been changed by now: "password2" is right, so only the id is at fault here,
    // and the old "password1" must fail for the real id.
    EXPECT_EQ(
        authErrorOf([&] { m_store.removeLocalAccount("password2", "999"); }), "Account not found.");
    EXPECT_EQ(
        authErrorOf([&] { m_store.removeLocalAccount("password1", ann.id); }), "Wrong password.");
    m_store.removeLocalAccount("password2", ann.id);
    EXPECT_TRUE(m_store.loadAccounts().isEmpty());
    // The sign-in above wrote a session for this account; removing the account must take the
    // session with it.
    EXPECT_FALSE(QFile::exists(path("session.json")));
}

TEST_F(AccountStoreTest, FailedWriteKeepsTheOldFile)
{
    m_store.createLocalAccount("ann@example.com", "Ann", "password1", false);
    const QByteArray before = readFile("accounts.json");
    // A directory in the place of the temporary file makes the write fail before the rename.
    ASSERT_TRUE(QDir(m_tmp.path()).mkdir("accounts.json.tmp"));
    tick();
    EXPECT_THROW(
        m_store.createLocalAccount("bo@example.com", "Bo", "password1", false), std::exception);
    // Compared byte for byte: a failed write must leave the old list whole, neither cut short nor
    // partly updated.
    EXPECT_EQ(readFile("accounts.json"), before);
    ASSERT_TRUE(QDir(path("accounts.json.tmp")).removeRecursively());
    // A stray temporary file is simply overwritten by the next write.
    writeFile("accounts.json.tmp", "garbage");
    m_store.createLocalAccount("bo@example.com", "Bo", "password1", false);
    EXPECT_EQ(m_store.loadAccounts().size(), 2);
}

TEST_F(AccountStoreTest, SessionTimes)
{
    // No account 42 exists; writing a session does not look the id up.
    m_store.writeSession("42");
    EXPECT_EQ(session()["since"], "2026-03-01T09:15:02.123456");
    EXPECT_FALSE(m_store.readSessionVerifiedAt());
    tick();
    m_store.markSessionVerified("42");
    EXPECT_EQ(session()["userId"], "42");
    EXPECT_EQ(session()["verifiedAt"], "2026-03-01T09:15:03.123456");
    // The time survives writing and reading to the microsecond.
    EXPECT_EQ(m_store.readSessionVerifiedAt(), m_clock.now());
    // A verifiedAt that is no time, and then a file that is no JSON, both read as no verification
    // instead of throwing.
    writeFile("session.json", R"({"userId":"42","since":"x","verifiedAt":"yesterday"})");
    EXPECT_FALSE(m_store.readSessionVerifiedAt());
    writeFile("session.json", "{");
    EXPECT_FALSE(m_store.readSessionVerifiedAt());
    EXPECT_FALSE(m_store.readSessionAccount());
}

TEST_F(AccountStoreTest, SetProfileAsideRenamesWithAColonFreeTime)
{
    const QString dir = path("profiles/1234");
    // Without a directory there is nothing to rename, and the path comes back unchanged.
    EXPECT_EQ(m_store.setProfileAside("1234"), dir);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString aside = m_store.setProfileAside("1234");
    // The colons of 09:15:02 become dashes, while the dot before the microseconds stays.
    EXPECT_EQ(aside, dir + "-broken-2026-03-01T09-15-02.123456");
    EXPECT_TRUE(QFileInfo(aside).isDir());
    EXPECT_FALSE(QFileInfo::exists(dir));
    // An id that climbs out of the profiles directory is refused with an exception, before a path
    // is made of it.
    EXPECT_THROW(m_store.setProfileAside("../1234"), std::invalid_argument);
}

} // namespace
} // namespace tav::accounts
