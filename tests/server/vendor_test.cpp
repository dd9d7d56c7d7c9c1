/*
 * Tests the public pages and services next to the sync API: sign-up codes by e-mail, version
 * information, update packages and the commands that sign them. A code's path runs from signup()
 * through the configured mail command into a mailbox file, from which mailedCodes() reads it back
 * for verify(). Time limits are tested by moving the fixture's clock, not by waiting. The derived
 * fixtures each change one setting on top of VendorTest's configuration.
 */
#include "test_support.h"

#include "base/log.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>

namespace tav::server::test {
namespace {

// The e-mail codes go through a stand-in for sendmail that appends each message to a file.
class VendorTest : public ServerTest
{
protected:
    void configure(ServerConfig &config) override
    {
        // Set here and not in a constructor argument, because SetUp calls configure() just before
        // the server starts and the helpers need the same path afterwards.
        mailbox = m_dir.filePath(QStringLiteral("mailbox"));
        // The shell copies the message from standard input to the end of the file, so several
        // mails add up. The single quotes keep a path with spaces in one piece.
        config.sendmailCommand = QStringLiteral("/bin/sh -c \"cat >> '%1'\"").arg(mailbox);
        config.mailFrom = QStringLiteral("codes@tavrino.example");
        // Only the path is set; the file does not exist until a test writes it. The updates
        // folder, in contrast, is created here.
        config.vendor.versionFile = m_dir.filePath(QStringLiteral("version.json"));
        config.vendor.updatesDirectory = m_dir.filePath(QStringLiteral("updates"));
        QDir().mkpath(config.vendor.updatesDirectory);
    }

    HttpReply signup(const char *email, bool renew = false)
    {
        // A plain C string for the address lets tests pass malformed ones, line breaks included.
        // renew is always sent, false by default.
        return m_http->post(QStringLiteral("/api/signup.php"),
            Json {{"email", email}, {"name", "Ann"}, {"renew", renew}});
    }

    HttpReply verify(const char *email, const QString &code)
    {
        return m_http->post(QStringLiteral("/api/verify.php"),
            Json {{"email", email}, {"code", code.toStdString()}});
    }

    // The codes mailed so far, oldest first.
    QStringList mailedCodes() const
    {
        QFile file(mailbox);
        // The file appears with the first mail, so a missing file means that none was sent.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList codes;
        // Reads the code from the subject line, so the pattern must match the mail's wording. Six
        // digits are captured, as text, which keeps leading zeros.
        static const QRegularExpression subject(
            QStringLiteral("Subject: Your Tavrino code: (\\d{6})"));
        auto it = subject.globalMatch(QString::fromUtf8(file.readAll()));
        while (it.hasNext())
            codes.append(it.next().captured(1));
        return codes;
    }

    QString mailbox;
};

TEST_P(VendorTest, ACodeIsMailedAndConfirmed)
{
    const HttpReply sent = signup("ann@example.com");
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    EXPECT_EQ(sent.json, (Json {{"ok", true}}));
    // Asserted, since first() on an empty list further down would be invalid.
    ASSERT_EQ(mailedCodes().size(), 1);
    QFile file(mailbox);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray mail = file.readAll();
    EXPECT_TRUE(mail.startsWith("From: codes@tavrino.example\nTo: ann@example.com\n"));
    EXPECT_TRUE(mail.contains("Hello Ann,"));

    // Signed up in lower case and confirmed with capitals: the case of the address must not
    // matter.
    const HttpReply ok = verify("ANN@example.com", mailedCodes().first());
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.json, (Json {{"ok", true}}));
    // A code works once.
    EXPECT_EQ(verify("ann@example.com", mailedCodes().first()).json["error"], "expired");
}

TEST_P(VendorTest, WrongCodesCountDownToTooMany)
{
    ASSERT_EQ(signup("bob@example.com").status, 200);
    const QString right = mailedCodes().first();
    // Always differs from the mailed code, even when that happens to be 000000, so the test cannot
    // confirm by chance.
    const QString wrong
        = right == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    // A code allows five wrong tries. The first four report 4, 3, 2 and 1 left; the fifth, below,
    // gives "too_many" without a count.
    for (int left : {4, 3, 2, 1}) {
        const HttpReply reply = verify("bob@example.com", wrong);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.json, (Json {{"ok", false}, {"error", "invalid"}, {"left", left}}));
    }
    EXPECT_EQ(verify("bob@example.com", wrong).json, (Json {{"ok", false}, {"error", "too_many"}}));
    // Even the right code is refused now, until a new one is asked for.
    EXPECT_EQ(verify("bob@example.com", right).json["error"], "too_many");
    // 31 seconds, just past the 30 that must lie between two mails to one address. The new request
    // needs no renew, because the used-up code no longer counts as working.
    m_clock.advanceMicroseconds(31'000'000);
    ASSERT_EQ(signup("bob@example.com").json, (Json {{"ok", true}}));
    ASSERT_EQ(mailedCodes().size(), 2);
    EXPECT_EQ(verify("bob@example.com", mailedCodes().last()).json, (Json {{"ok", true}}));
}

TEST_P(VendorTest, NewCodesBringNoFreshTriesWithinAnHour)
{
    auto wrongFor = [](const QString &right) {
        return right == QLatin1String("000000") ? QStringLiteral("111111")
                                                : QStringLiteral("000000");
    };
    ASSERT_EQ(signup("bob@example.com").status, 200);
    // Uses up all five tries of the first code.
    for (int i = 0; i < 5; ++i)
        verify("bob@example.com", wrongFor(mailedCodes().last()));
    m_clock.advanceMicroseconds(31'000'000);
    // Passes renew to ask for a second code once the 30 seconds are over.
    ASSERT_EQ(signup("bob@example.com", true).json, (Json {{"ok", true}}));
    // The address had ten tries this hour and used five: the new code has the other five.
    for (int left : {4, 3, 2, 1})
        EXPECT_EQ(verify("bob@example.com", wrongFor(mailedCodes().last())).json["left"], left);
    // The tenth wrong try within the hour, which ends this code and the address's allowance
    // together.
    EXPECT_EQ(verify("bob@example.com", wrongFor(mailedCodes().last())).json["error"], "too_many");
    // Enough time for a new mail, so the refusal below comes from the spent tries and not from the
    // gap between mails.
    m_clock.advanceMicroseconds(31'000'000);
    const HttpReply spent = signup("bob@example.com", true);
    EXPECT_EQ(spent.status, 429);
    EXPECT_EQ(spent.json["error"], "too_many");
    // The refused request sent nothing: the two mails are those of the first two sign-ups.
    EXPECT_EQ(mailedCodes().size(), 2);

    // 3600 seconds later the earlier tries lie more than an hour back, so the address gets a code
    // again and can confirm it.
    m_clock.advanceMicroseconds(60LL * 60 * 1'000'000);
    ASSERT_EQ(signup("bob@example.com", true).json, (Json {{"ok", true}}));
    EXPECT_EQ(verify("bob@example.com", mailedCodes().last()).json, (Json {{"ok", true}}));
}

TEST_P(VendorTest, CodesExpireAndAreRenewedOnlyWhenAsked)
{
    ASSERT_EQ(signup("cy@example.com").status, 200);
    // A second request without renew while the code works sends nothing new.
    m_clock.advanceMicroseconds(60'000'000);
    // The answer is still a success; status "already" tells that the earlier code stays in force.
    EXPECT_EQ(signup("cy@example.com").json, (Json {{"ok", true}, {"status", "already"}}));
    EXPECT_EQ(mailedCodes().size(), 1);
    // With renew a new code replaces the old one, but never twice within 30 seconds.
    EXPECT_EQ(signup("cy@example.com", true).json, (Json {{"ok", true}}));
    // Sent right after the renewal, so the 30-second gap holds it back in spite of renew. The
    // mailbox therefore has two codes, not three.
    EXPECT_EQ(signup("cy@example.com", true).json, (Json {{"ok", true}, {"status", "already"}}));
    ASSERT_EQ(mailedCodes().size(), 2);
    // The replaced code counts as a wrong one, not as an expired one, because the address now has
    // a newer code.
    EXPECT_EQ(verify("cy@example.com", mailedCodes().first()).json["error"], "invalid");

    // 15 minutes after the second code was mailed, even the right code is refused.
    m_clock.advanceMicroseconds(15LL * 60 * 1'000'000);
    const HttpReply late = verify("cy@example.com", mailedCodes().last());
    EXPECT_EQ(late.json, (Json {{"ok", false}, {"error", "expired"}}));
    // An address that never asked for a code gets the same word as one whose code ran out.
    EXPECT_EQ(verify("never@example.com", QStringLiteral("123456")).json["error"], "expired");
}

TEST_P(VendorTest, InvalidAddressesAreRefused)
{
    // An empty address, one without @, one whose domain has no dot, one with a space, and one with
    // a line break that would add a Bcc line to the mail's header.
    for (const char *email :
        {"", "no-at", "a@b", "a b@example.com", "a@example.com\r\nBcc: x@y.z"}) {
        const HttpReply reply = signup(email);
        EXPECT_EQ(reply.status, 400) << email;
        EXPECT_EQ(reply.json, (Json {{"ok", false}, {"error", "invalid_email"}})) << email;
        // Both routes check the address, so verify() reports it as invalid before it looks for a
        // code.
        EXPECT_EQ(verify(email, QStringLiteral("123456")).json["error"], "invalid_email");
    }
    EXPECT_TRUE(mailedCodes().isEmpty());
}

TEST_P(VendorTest, VersionInformationComesFromItsFile)
{
    // Without the file the answer is an empty object, not an error.
    EXPECT_EQ(m_http->get(QStringLiteral("/api/version.php")).json, Json::object());
    const QByteArray text
        = R"({"latest":{"macos":"1.5.0"},"download":"https://example.com/downloads.php",)"
          R"("minimum":{"version":"1.2.0","ablauf":"2026-06-01"}})";
    QFile file(m_dir.filePath(QStringLiteral("version.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closing writes out the buffered text, so the server reads the complete file.
    file.close();
    // Read at each request: the new file counts without a restart, keys in their order.
    const HttpReply reply = m_http->get(QStringLiteral("/api/version.php"));
    EXPECT_EQ(reply.status, 200);
    // Compares the bytes, not the parsed JSON: sorted keys or changed spacing would fail here.
    EXPECT_EQ(reply.body, text);

    // A file that cannot be parsed gives 500, so a damaged file is not mistaken for a missing one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{broken");
    file.close();
    EXPECT_EQ(m_http->get(QStringLiteral("/api/version.php")).status, 500);
}

TEST_P(VendorTest, PagesAreServed)
{
    // The join page is served although no space with this code was created, so the page itself
    // does not depend on a valid invite.
    for (const char *page :
        {"/terms.php", "/privacy.php", "/downloads.php", "/changelog.php", "/join/abcd1234"}) {
        const HttpReply reply = m_http->get(QString::fromLatin1(page));
        EXPECT_EQ(reply.status, 200) << page;
        EXPECT_TRUE(reply.contentType.startsWith("text/html")) << page;
        EXPECT_TRUE(reply.body.startsWith("<!DOCTYPE html>")) << page;
    }
    EXPECT_EQ(m_http->get(QStringLiteral("/nothing.php")).status, 404);
    // Pages accept no POST, and the sign-up route below accepts no GET.
    EXPECT_EQ(m_http->postRaw(QStringLiteral("/terms.php"), "{}").status, 405);
    EXPECT_EQ(m_http->get(QStringLiteral("/api/signup.php")).status, 405);
}

class BusyCodesTest : public VendorTest
{
protected:
    void configure(ServerConfig &config) override
    {
        // The base configuration comes first, because it sets up the mailbox that the helpers
        // read; the same holds for the two fixtures below.
        VendorTest::configure(config);
        // Small enough that one signup() and one verify() use it up: the test's third request is
        // refused.
        config.vendor.codesPerAddress = {2, 1};
    }
};

TEST_P(BusyCodesTest, TheLimitOnRequestsHasAWordOfItsOwn)
{
    // Too many requests from one network is not "too_many", which tells of wrong codes: the
    // person may not have typed a single one.
    EXPECT_EQ(signup("fay@example.com").status, 200);
    // Counts towards the same limit as the sign-up before it.
    EXPECT_EQ(verify("fay@example.com", QStringLiteral("000000")).json["error"], "invalid");
    const HttpReply busy = signup("fay@example.com");
    // The status is 429 as for spent tries, so a client has to tell the two apart by the error
    // word.
    EXPECT_EQ(busy.status, 429);
    EXPECT_EQ(busy.json, (Json {{"ok", false}, {"error", "rate_limited"}}));
}

class FailingMailTest : public VendorTest
{
protected:
    void configure(ServerConfig &config) override
    {
        VendorTest::configure(config);
        // Ends with a failure code at once and delivers nothing.
        config.sendmailCommand = QStringLiteral("/bin/false");
    }
};

TEST_P(FailingMailTest, AFailedDeliveryIsReportedAndLeavesNoCode)
{
    const HttpReply reply = signup("dee@example.com");
    EXPECT_EQ(reply.status, 502);
    EXPECT_EQ(reply.json, (Json {{"ok", false}, {"error", "mail_failed"}}));
    // "expired" is also the answer for an address without any code, which shows that the
    // undelivered one was not kept.
    EXPECT_EQ(verify("dee@example.com", QStringLiteral("123456")).json["error"], "expired");
}

class LoggedMailTest : public VendorTest
{
protected:
    void configure(ServerConfig &config) override
    {
        VendorTest::configure(config);
        // No mail command at all: the server then writes the code to its log, where the test below
        // finds it.
        config.sendmailCommand.clear();
    }
};

TEST_P(LoggedMailTest, WithoutMailTheCodeGoesToTheServerLog)
{
    // Sends the log to a file in the test's own folder for the one request that matters.
    openLogFile(m_dir.path());
    const HttpReply reply = signup("eve@example.com");
    // Comes before the first assertion. A failed one would leave the test early, and later tests
    // would go on logging to a folder that is about to be deleted.
    resetLogForTesting();
    ASSERT_EQ(reply.status, 200);
    QFile log(m_dir.filePath(QStringLiteral("tavrino.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Has to match the wording of the server's log line, which is German.
    const auto match
        = QRegularExpression(QStringLiteral("E-Mail-Code für eve@example.com: (\\d{6})"))
              .match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    EXPECT_EQ(verify("eve@example.com", match.captured(1)).json, (Json {{"ok", true}}));
}

TEST_P(VendorTest, UpdatePackagesAreServedFromTheirFolderOnly)
{
    const QString folder = m_dir.filePath(QStringLiteral("updates"));
    // Larger than the socket's buffer, so that the body goes out in many pieces.
    QByteArray package(3 * 1024 * 1024 + 17, '\0');
    // Fills 3145745 bytes with a varying pattern (247 at index 1, 238 at index 2), so that a lost,
    // repeated or swapped piece shows up in the comparison.
    for (qsizetype i = 0; i < package.size(); ++i)
        package[i] = char((i * 7919) >> 5);
    QFile file(folder + QStringLiteral("/Tavrino-1.2.zip"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(package);
    file.close();
    // Lies one level above the updates folder and really exists, so a 404 for the paths leading to
    // it means refusal and not absence.
    QFile secret(m_dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    // A link inside the folder to the file outside it. Its name looks like a package, so the name
    // alone would not rule it out.
    QFile::link(secret.fileName(), folder + QStringLiteral("/link.zip"));
    QFile hidden(folder + QStringLiteral("/.hidden"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();

    const HttpReply got = m_http->get(QStringLiteral("/updates/Tavrino-1.2.zip"));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.contentType, "application/zip");
    // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of data.
    EXPECT_TRUE(got.body == package) << got.body.size();
    // HttpClient has no helper for HEAD, so the request goes to its manager directly and the test
    // deletes the reply itself.
    QNetworkReply *headReply = m_http->manager().head(
        QNetworkRequest(QUrl(baseUrl(*m_server) + QStringLiteral("/updates/Tavrino-1.2.zip"))));
    ASSERT_TRUE(waitUntil([headReply] { return headReply->isFinished(); }));
    EXPECT_EQ(headReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // The full size is announced although the body is empty.
    EXPECT_EQ(headReply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), package.size());
    EXPECT_TRUE(headReply->readAll().isEmpty());
    delete headReply;
    // Two in a row on one connection: the second waits for the streamed first.
    QNetworkReply *first = m_http->start("GET", QStringLiteral("/updates/Tavrino-1.2.zip"), {}, {});
    QNetworkReply *second = m_http->start("GET", QStringLiteral("/api/version.php"), {}, {});
    // finish() can be called in turn because both requests are already under way; waiting for the
    // first also moves the second along.
    EXPECT_EQ(HttpClient::finish(first).body.size(), package.size());
    EXPECT_EQ(HttpClient::finish(second).status, 200);

    // Besides the link and the hidden file: a missing name, two spellings of "../secret.txt" with
    // encoded characters, and a name with an encoded space.
    for (const char *path : {"/updates/link.zip", "/updates/.hidden", "/updates/missing.zip",
             "/updates/%2e%2e%2fsecret.txt", "/updates/..%2Fsecret.txt", "/updates/a%20b.zip"})
        EXPECT_EQ(m_http->get(QString::fromLatin1(path)).status, 404) << path;
    EXPECT_EQ(m_http->post(QStringLiteral("/updates/Tavrino-1.2.zip"), Json::object()).status, 405);
}

TEST_P(VendorTest, SigningCommandsMakeAKeyAndSignAPackage)
{
    const QString key = m_dir.filePath(QStringLiteral("update.key"));
    const auto [made, madeText]
        = admin({QStringLiteral("update-key"), QStringLiteral("--key"), key});
    ASSERT_EQ(made, 0) << madeText.toStdString();
    // Qt keeps separate bits for owner, user, group and others. The mask 0x0777 drops the owner's,
    // and what remains must be 0x0600: the user may read and write, the rest nothing.
    EXPECT_EQ(QFile::permissions(key) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_TRUE(madeText.contains(QStringLiteral("Public key")));
    // A key is never overwritten.
    EXPECT_EQ(admin({QStringLiteral("update-key"), QStringLiteral("--key"), key}).first, 1);

    QFile package(m_dir.filePath(QStringLiteral("p.zip")));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write("twelve bytes");
    package.close();
    // The key file made above is the one used for signing, so the two commands are tested
    // together.
    const auto [signedCode, signedText] = admin({QStringLiteral("sign-update"),
        QStringLiteral("--key"), key, QStringLiteral("--file"), package.fileName()});
    ASSERT_EQ(signedCode, 0) << signedText.toStdString();
    // The whole output has to be one JSON value, since any further text would make the parser
    // throw.
    const Json entry = Json::parse(signedText.toStdString());
    // The size in bytes of the package written above.
    EXPECT_EQ(entry["groesse"], 12);
    // An Ed25519 signature is 64 bytes long; it is decoded first because the entry holds it as
    // Base64 text. The test checks the length, not the signature itself.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(entry["ed25519"].get<std::string>()))
                  .size(),
        64);
}

// These tests run once per backend, as the codes have to work in both databases. Each derived
// fixture is a suite of its own: it needs its own line here and does not repeat VendorTest's
// tests.
INSTANTIATE_TEST_SUITE_P(
    Storage, VendorTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);
INSTANTIATE_TEST_SUITE_P(Storage, BusyCodesTest, ::testing::Values(Backend::SQLite), backendName);
INSTANTIATE_TEST_SUITE_P(Storage, FailingMailTest, ::testing::Values(Backend::SQLite), backendName);
INSTANTIATE_TEST_SUITE_P(Storage, LoggedMailTest, ::testing::Values(Backend::SQLite), backendName);

} // namespace
} // namespace tav::server::test
