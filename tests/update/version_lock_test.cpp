/*
 * Checks the rules by which the updater reads a version reply and decides whether the running
 * version may go on. A reply is parsed into an offer and a minimum version, the minimum is merged
 * with the stored record that remembers when it was first seen, and the evaluation turns that
 * record into ok, a warning with days left, or locked. Today's date is passed in as a value, so
 * the outcomes do not depend on the real clock. The later tests cover the record's file, the
 * package description and the file name taken from its URL.
 */
#include "base/clock.h"
#include "services/update/version_info.h"
#include "services/update/version_lock.h"
#include "zone_guard.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tav::update {
namespace {

TEST(VersionCompare, OrdersVersionTexts)
{
    struct Case
    {
        const char *a;
        const char *b;
        int expected;
    };
    // Parts compare as numbers, so 1.10 is above 1.9, and missing parts or parts without digits
    // count as 0. Everything from a "-" or "+" on is ignored: if only the "-3" fell away in
    // "1.2-3.4", the 4 would remain as a third part and make it greater than 1.2.
    const Case cases[] = {
        {"1.10", "1.9", 1},
        {"1.9", "1.10", -1},
        {"1.2", "1.2.0", 0},
        {"1.2.3+45", "1.2.3", 0},
        {"2.0.0-beta", "2.0.0", 0},
        {"1.x", "1.0", 0},
        {"", "0", 0},
        {"", "0.0.1", -1},
        {"3", "2.99.99", 1},
        {"1.2-3.4", "1.2", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected)
            << c.a << " vs " << c.b;
}

QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

TEST(VersionLock, MergeKeepsFirstSeenOnlyForTheSameMinimum)
{
    const MinimumVersion min {QStringLiteral("2.0"), d(2027, 5, 1)};
    // First seen nine days before today, so a kept day and a restarted one can be told apart in
    // the results.
    const VersionDeadline stored {min, d(2027, 4, 1)};
    const QDate today = d(2027, 4, 10);
    struct Case
    {
        const char *name;
        std::optional<QString> latest;
        std::optional<VersionDeadline> stored;
        std::optional<MinimumVersion> replied;
        std::optional<VersionDeadline> expected;
    };
    // A minimum is the same only if both its version and its expiry match. Moving the expiry from
    // 1 May to 1 June is enough to make first-seen 10 April instead of 1 April. A minimum of 2.0
    // with a latest of 1.9 could not be met by any update, so even the stored record goes.
    const Case cases[] = {
        {"no minimum keeps the record", QStringLiteral("2.1"), stored, std::nullopt, stored},
        {"no minimum and none stored", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"same minimum keeps the day", QStringLiteral("2.1"), stored, min, stored},
        {"other expiry starts today", std::nullopt, stored,
            MinimumVersion {QStringLiteral("2.0"), d(2027, 6, 1)},
            VersionDeadline {{QStringLiteral("2.0"), d(2027, 6, 1)}, today}},
        {"other version starts today", std::nullopt, stored,
            MinimumVersion {QStringLiteral("2.0.1"), d(2027, 5, 1)},
            VersionDeadline {{QStringLiteral("2.0.1"), d(2027, 5, 1)}, today}},
        {"minimum above latest drops it", QStringLiteral("1.9"), stored, min, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mergeVersionDeadline(c.latest, c.stored, c.replied, today), c.expected) << c.name;
}

TEST(VersionLock, CountsTheGraceInCalendarDays)
{
    const QString running = QStringLiteral("1.0");
    const QDate today = d(2027, 4, 10);
    const auto record = [](QDate expires, QDate seen) {
        return VersionDeadline {{QStringLiteral("2.0"), expires}, seen};
    };
    struct Case
    {
        const char *name;
        std::optional<VersionDeadline> record;
        QString running;
        VersionLockStatus expected;
    };
    // Before the expiry the warning counts the days up to it, and the expiry day itself already
    // counts as expired. From then on a version is locked once the minimum has been known for 7
    // days; until that point the warning shows what is left. First seen on 7 April, it has been
    // known for 3 days on the 10th, so 4 remain. First seen on 3 April gives exactly 7, which
    // locks.
    const Case cases[] = {
        {"no minimum", std::nullopt, running, VersionLockStatus::ok()},
        {"expiry tomorrow", record(d(2027, 4, 11), today), running,
            VersionLockStatus::warning(1, QStringLiteral("2.0"))},
        {"expiry in 8 days", record(d(2027, 4, 18), d(2027, 4, 1)), running,
            VersionLockStatus::warning(8, QStringLiteral("2.0"))},
        {"expired, known 8 days", record(today, d(2027, 4, 2)), running,
            VersionLockStatus::locked(QStringLiteral("2.0"))},
        {"expired, known exactly 7 days", record(d(2027, 4, 1), d(2027, 4, 3)), running,
            VersionLockStatus::locked(QStringLiteral("2.0"))},
        {"expired, known 3 days", record(today, d(2027, 4, 7)), running,
            VersionLockStatus::warning(4, QStringLiteral("2.0"))},
        {"first seen after expiry, that day", record(d(2027, 3, 1), today), running,
            VersionLockStatus::warning(7, QStringLiteral("2.0"))},
        {"first seen after expiry, six days on", record(d(2027, 3, 1), d(2027, 4, 4)), running,
            VersionLockStatus::warning(1, QStringLiteral("2.0"))},
        // A clock set back must not stretch the grace: a first-seen day ahead counts as today.
        {"first seen in the future", record(d(2027, 3, 1), d(2027, 5, 1)), running,
            VersionLockStatus::warning(7, QStringLiteral("2.0"))},
        {"running at the minimum", record(today, d(2027, 1, 1)), QStringLiteral("2.0"),
            VersionLockStatus::ok()},
        {"running above the minimum", record(today, d(2027, 1, 1)), QStringLiteral("2.0.1"),
            VersionLockStatus::ok()},
    };
    // No latest version and no fresh reply are passed, so the result rests on the stored record
    // alone.
    for (const Case &c : cases)
        EXPECT_EQ(
            evaluateVersionLock(std::nullopt, c.record, c.running, std::nullopt, today), c.expected)
            << c.name;
}

TEST(VersionLock, AMinimumAboveTheLatestIsIgnored)
{
    // Expired since January and known for over a year, this minimum would lock version 1.0 if it
    // counted. As 3.0 is above the latest 2.0, it is ignored both in the record and in the reply.
    const MinimumVersion min {QStringLiteral("3.0"), d(2027, 1, 1)};
    EXPECT_EQ(evaluateVersionLock(QStringLiteral("2.0"), VersionDeadline {min, d(2026, 1, 1)},
                  QStringLiteral("1.0"), min, d(2027, 4, 10)),
        VersionLockStatus::ok());
}

TEST(VersionLock, DaysAcrossTheSpringClockChangeAreWholeDays)
{
    // 27 March to 29 March 2027 in Berlin is 47 hours: still two days.
    const testing::ZoneGuard zone("Europe/Berlin");
    // Built after the zone is set, so that this local midnight is one in Berlin.
    const FakeClock clock(DateTime::local(2027, 3, 27, 0, 0));
    const QDate today = localToday(clock);
    EXPECT_EQ(today, d(2027, 3, 27));
    const VersionDeadline record {{QStringLiteral("2.0"), d(2027, 3, 29)}, today};
    // Dividing 47 hours by 24 and rounding down would give 1 day; counting dates gives 2.
    EXPECT_EQ(evaluateVersionLock(std::nullopt, record, QStringLiteral("1.0"), std::nullopt, today),
        VersionLockStatus::warning(2, QStringLiteral("2.0")));
    // Known across the change: first seen 22 March, expired on the 29th: locked that day.
    const VersionDeadline known {{QStringLiteral("2.0"), d(2027, 3, 29)}, d(2027, 3, 22)};
    // These seven days last only 167 hours. Whole 24-hour spans would come to 6 and leave a
    // warning of one day where the lock is due.
    EXPECT_EQ(evaluateVersionLock(
                  std::nullopt, known, QStringLiteral("1.0"), std::nullopt, d(2027, 3, 29)),
        VersionLockStatus::locked(QStringLiteral("2.0")));
}

TEST(VersionLock, RecordFileRoundTripsAndDamageReadsAsAbsent)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    // The data folder does not exist yet. Reading gives no record instead of failing, and the
    // write below has to create the folder.
    EXPECT_EQ(readVersionDeadline(data), std::nullopt);
    const VersionDeadline record {{QStringLiteral("2.0"), d(2027, 5, 1)}, d(2027, 4, 1)};
    writeVersionDeadline(data, record);
    QFile file(deadlineFilePath(data));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so the member names, their order and the lack of spaces are all part
    // of the file's format.
    EXPECT_EQ(file.readAll(),
        QByteArray(R"({"version":"2.0","ablauf":"2027-05-01","erstGesehen":"2027-04-01"})"));
    // The same QFile is opened again below in another mode, which works only after it is closed.
    file.close();
    EXPECT_EQ(readVersionDeadline(data), record);
    // On 8 May the expiry of 1 May has passed and the minimum has been known for 37 days, well
    // over the 7 of grace.
    EXPECT_EQ(evaluateStoredVersionLock(QStringLiteral("1.0"), data, d(2027, 5, 8)),
        VersionLockStatus::locked(QStringLiteral("2.0")));

    // Broken JSON, a wrong top-level type, a missing member, an unreadable date in either field
    // and an empty version each make the whole record absent; no half-filled record is returned.
    const char *damaged[] = {
        "{",
        "[]",
        R"({"version":"2.0","ablauf":"2027-05-01"})",
        R"({"version":"2.0","ablauf":"soon","erstGesehen":"2027-04-01"})",
        R"({"version":"","ablauf":"2027-05-01","erstGesehen":"2027-04-01"})",
        R"({"version":"2.0","ablauf":"2027-05-01","erstGesehen":"yesterday"})",
    };
    for (const char *text : damaged) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // Closing writes out the buffered text, so the read that follows sees all of it.
        file.close();
        EXPECT_EQ(readVersionDeadline(data), std::nullopt) << text;
    }
    // Any ISO 8601 date-time is read for its date.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"version":"2.0","ablauf":"2027-05-01T13:00:00","erstGesehen":"2027-04-01"})");
    file.close();
    EXPECT_EQ(readVersionDeadline(data), record);

    // Writing no record deletes the file, which held a readable one until here.
    writeVersionDeadline(data, std::nullopt);
    EXPECT_FALSE(QFile::exists(deadlineFilePath(data)));
}

TEST(VersionReply, ReadsTheOfferPackageAndMinimum)
{
    const QUrl site(QStringLiteral("http://127.0.0.1:4000"));
    // The raw string needs its own delimiter J, because the text contains a closing bracket
    // followed by a quote, which would end a plain one early.
    const QByteArray body = R"J({"latest":{"linux":"1.2.0","macos":"9"},
        "download":"https://example.org/get","notes":"javascript:alert(1)",
        "paket":{"linux":{"url":"http://127.0.0.1:4000/updates/t.zip","groesse":12,"ed25519":"c2ln"}},
        "minimum":{"version":"1.1","ablauf":"2027-05-01"}})J";
    const VersionInfo info = readVersionReply(body, QStringLiteral("1.0"), site);
    // Taken from the "linux" member; the higher "macos" number has no influence.
    EXPECT_EQ(info.latest, QStringLiteral("1.2.0"));
    ASSERT_TRUE(info.offer);
    EXPECT_EQ(info.offer->downloadPage, QStringLiteral("https://example.org/get"));
    // Only web links are ever opened: anything else falls back to the vendor's page.
    EXPECT_EQ(info.offer->notesPage, QStringLiteral("http://127.0.0.1:4000/changelog.php"));
    EXPECT_EQ(info.offer->package,
        UpdatePackage(
            {QStringLiteral("http://127.0.0.1:4000/updates/t.zip"), 12, QStringLiteral("c2ln")}));
    EXPECT_EQ(info.minimum, MinimumVersion({QStringLiteral("1.1"), d(2027, 5, 1)}));

    // Not newer: no offer, and the offer's members are not looked at.
    const VersionInfo same = readVersionReply(
        R"({"latest":{"linux":"1.0"},"download":5})", QStringLiteral("1.0"), site);
    EXPECT_EQ(same.latest, QStringLiteral("1.0"));
    EXPECT_FALSE(same.offer);

    // Here 2 is newer than the running 1.0, so the offer is read and the same "download":5 that
    // passed unnoticed above now throws. Members of the wrong type are an error for the caller to
    // catch, not an empty result.
    for (const char *bad : {"[]", R"({"latest":"1.2"})", R"({"latest":{"linux":"2"},"download":5})",
             R"({"latest":{"linux":"2"},"paket":"x"})"})
        EXPECT_THROW(readVersionReply(bad, QStringLiteral("1.0"), site), std::exception) << bad;
}

TEST(VersionReply, AcceptsOnlyPackagesOfTheVendorSite)
{
    const QUrl site(QStringLiteral("http://127.0.0.1:4000"));
    const auto read = [&](const char *json) { return readUpdatePackage(Json::parse(json), site); };
    struct Case
    {
        const char *json;
        bool accepted;
    };
    // Scheme, host and port must all equal the site's, and hosts are compared as text: localhost
    // does not match 127.0.0.1. A user name in the address, a size that is not a whole number
    // above 0 or an empty signature is refused too. The signature "x" passes, so its content is
    // not judged at this stage.
    const Case cases[] = {
        {R"({"url":"http://127.0.0.1:4000/updates/a.zip","groesse":5,"ed25519":"x"})", true},
        {R"({"url":"http://127.0.0.1:4001/updates/a.zip","groesse":5,"ed25519":"x"})", false},
        {R"({"url":"https://127.0.0.1:4000/updates/a.zip","groesse":5,"ed25519":"x"})", false},
        {R"({"url":"http://localhost:4000/updates/a.zip","groesse":5,"ed25519":"x"})", false},
        {R"({"url":"http://u:p@127.0.0.1:4000/a.zip","groesse":5,"ed25519":"x"})", false},
        {R"({"url":"http://127.0.0.1:4000/a.zip","groesse":5.5,"ed25519":"x"})", false},
        {R"({"url":"http://127.0.0.1:4000/a.zip","groesse":"5","ed25519":"x"})", false},
        {R"({"url":"http://127.0.0.1:4000/a.zip","groesse":0,"ed25519":"x"})", false},
        {R"({"url":"http://127.0.0.1:4000/a.zip","groesse":5,"ed25519":""})", false},
        {R"({"url":"","groesse":5,"ed25519":"x"})", false},
        {R"("http://127.0.0.1:4000/a.zip")", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read(c.json).has_value(), c.accepted) << c.json;
    // The default port of the scheme is the same as the port written out.
    EXPECT_TRUE(readUpdatePackage(
        Json::parse(R"({"url":"https://tavrino.app:443/u.zip","groesse":1,"ed25519":"x"})"),
        QUrl(QStringLiteral("https://tavrino.app"))));
}

TEST(VersionReply, PackageNamesAreReducedToSafeCharacters)
{
    struct Case
    {
        const char *url;
        const char *name;
    };
    // The last part of the path is taken after percent-decoding: "%2e%2e%2fx" becomes "../x" and
    // then "x". Leading dots and characters such as spaces, "$" and brackets are dropped, so
    // "a%20b$(c).zip" ends as "abc.zip". When nothing is left, as with "..", the name is
    // update.zip.
    const Case cases[] = {
        {"http://h/updates/Tavrino-1.2.zip", "Tavrino-1.2.zip"},
        {"http://h/updates/../../x", "x"},
        {"http://h/updates/%2e%2e%2fx", "x"},
        {"http://h/updates/%2e%2e", "update.zip"},
        {"http://h/updates/.x", "x"},
        {"http://h/updates/", "update.zip"},
        {"http://h", "update.zip"},
        {"http://h/a%20b$(c).zip", "abc.zip"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(packageFileName(QString::fromLatin1(c.url)), QString::fromLatin1(c.name))
            << c.url;
}

} // namespace
} // namespace tav::update
