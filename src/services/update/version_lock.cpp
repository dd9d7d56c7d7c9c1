/*
 * Decides whether the running version is accepted, warned about or locked, measured against the
 * vendor's minimum version and its expiry date. A small JSON file remembers the minimum together
 * with the day it was first seen. mergeVersionDeadline works out the record to keep after a reply,
 * writeVersionDeadline stores or removes it, and evaluateVersionLock turns it into a status. A
 * lock needs both an expiry date that has been reached and a minimum known for seven days.
 * Unreadable dates and files count as no record, which leads to no lock.
 */
#include "services/update/version_lock.h"

#include "base/clock.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/paths.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace tav::update {

namespace {

// Days a minimum must have been known before its expiry may lock the application.
constexpr int kGraceDays = 7;

// Drops everything from the first "+" or "-" on and splits the rest at the dots: "1.4.2-rc1+7"
// gives 1, 4, 2. A part that is no number, is empty or overflows counts as 0, so empty text gives
// a single 0.
QList<qint64> versionParts(const QString &text)
{
    qsizetype cut = text.size();
    for (const QChar mark : {u'+', u'-'}) {
        const qsizetype at = text.indexOf(mark);
        if (at >= 0)
            cut = std::min(cut, at);
    }
    QList<qint64> parts;
    for (const QString &part : text.left(cut).split(u'.')) {
        bool ok = false;
        const qint64 number = part.toLongLong(&ok, 10);
        parts.append(ok ? number : 0);
    }
    return parts;
}

QString dateText(QDate date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Missing parts count as 0, so 1.4 equals 1.4.0, and 1.10 is above 1.9. Suffixes are cut off
// beforehand, which makes 1.4.0-rc1 equal to 1.4.0.
int compareVersions(const QString &a, const QString &b)
{
    const QList<qint64> left = versionParts(a);
    const QList<qint64> right = versionParts(b);
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 x = i < left.size() ? left[i] : 0;
        const qint64 y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// The calendar day at the user's place; around midnight it can differ from the UTC day, and the
// whole grace is counted in these days.
QDate localToday(const Clock &clock)
{
    const DateTime::Fields fields = clock.now().toLocal().fields();
    return QDate(static_cast<int>(fields.year), fields.month, fields.day);
}

std::optional<QDate> readIsoDate(const QString &text)
{
    try {
        const DateTime::Fields fields = DateTime::parse(text.toStdString()).fields();
        // The parsed fields are used without a conversion to local time, so an expiry date does
        // not shift with the computer's time zone.
        const QDate date(static_cast<int>(fields.year), fields.month, fields.day);
        if (date.isValid())
            return date;
    } catch (const FormatError &) { }
    return std::nullopt;
}

// Serves both the vendor's reply and the stored file, which is why writeVersionDeadline uses the
// same member names "version" and "ablauf".
std::optional<MinimumVersion> readMinimumVersion(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto version = value.find("version");
    const auto expires = value.find("ablauf");
    if (version == value.end() || !version->is_string() || version->get<std::string>().empty())
        return std::nullopt;
    if (expires == value.end() || !expires->is_string() || expires->get<std::string>().empty())
        return std::nullopt;
    const QString expiresText = QString::fromStdString(expires->get<std::string>());
    const std::optional<QDate> date = readIsoDate(expiresText);
    if (!date) {
        logInfo(QStringLiteral("Mindestfassung: Ablaufdatum unlesbar (%1)").arg(expiresText));
        return std::nullopt;
    }
    return MinimumVersion {QString::fromStdString(version->get<std::string>()), *date};
}

QString deadlineFilePath(const QString &dataDirectory)
{
    return dataDirectory + QStringLiteral("/version-frist.json");
}

std::optional<VersionDeadline> readVersionDeadline(const QString &dataDirectory)
{
    QFile file(deadlineFilePath(dataDirectory));
    // A missing file is the normal state without a minimum and is not logged, unlike one that
    // cannot be read.
    if (!file.exists())
        return std::nullopt;
    try {
        // The record is three short strings; anything large is no record of ours.
        if (!file.open(QIODevice::ReadOnly))
            throw FormatError(file.errorString().toStdString());
        if (file.size() > qint64 {64} * 1024)
            throw FormatError("the file is too large");
        const QByteArray text = file.readAll();
        const Json json = parseJson(std::string_view(text.constData(), size_t(text.size())));
        const std::optional<MinimumVersion> minimum = readMinimumVersion(json);
        if (!minimum)
            return std::nullopt;
        const auto seen = json.find("erstGesehen");
        if (seen == json.end() || !seen->is_string())
            return std::nullopt;
        // Without a readable first-seen day the whole record is dropped; the grace then starts
        // anew when the minimum is next merged.
        const std::optional<QDate> firstSeen
            = readIsoDate(QString::fromStdString(seen->get<std::string>()));
        if (!firstSeen)
            return std::nullopt;
        return VersionDeadline {*minimum, *firstSeen};
    } catch (const std::exception &e) {
        logInfo(QStringLiteral("Fristdatei unlesbar: %1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

void writeVersionDeadline(
    const QString &dataDirectory, const std::optional<VersionDeadline> &record)
{
    const QString path = deadlineFilePath(dataDirectory);
    // No record means the minimum no longer applies, so an old file must go or the next start
    // would read it again.
    if (!record) {
        if (QFile::exists(path) && !QFile::remove(path))
            logInfo(QStringLiteral("Fristdatei nicht schreibbar: %1 nicht entfernbar").arg(path));
        return;
    }
    if (!ensurePrivateDirectory(dataDirectory)) {
        logInfo(QStringLiteral("Fristdatei nicht schreibbar: %1 fehlt").arg(dataDirectory));
        return;
    }
    Json json = Json::object();
    json["version"] = record->minimum.version.toStdString();
    json["ablauf"] = dateText(record->minimum.expires).toStdString();
    json["erstGesehen"] = dateText(record->firstSeen).toStdString();
    const std::string text = dumpJson(json);
    // Written whole or not at all: a half-written record would drop the first-seen date.
    QSaveFile file(path);
    // If no temporary file can be created, open fails instead of overwriting the existing record
    // in place.
    file.setDirectWriteFallback(false);
    // The order matters: permissions are set before commit, so the file takes its final name
    // already readable by the owner alone. A failing step skips the rest, and without a commit the
    // old record stays.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !file.commit()) {
        logInfo(QStringLiteral("Fristdatei nicht schreibbar: %1").arg(file.errorString()));
    }
}

// Without a replied minimum the stored record stays. One above the newest version clears the
// record, as no update could meet it. The same minimum keeps its first-seen day, so repeated
// checks do not restart the grace; a different one starts today.
std::optional<VersionDeadline> mergeVersionDeadline(const std::optional<QString> &latest,
    const std::optional<VersionDeadline> &stored, const std::optional<MinimumVersion> &replied,
    QDate today)
{
    if (!replied)
        return stored;
    if (latest && compareVersions(replied->version, *latest) > 0)
        return std::nullopt;
    if (stored && stored->minimum == *replied)
        return stored;
    return VersionDeadline {*replied, today};
}

// The days known come from the record even when a replied minimum is given, so the two must belong
// together; mergeVersionDeadline yields such a record. With the expiry on 12 March and today 10
// March, the result is a warning with 2 days. With the expiry reached and the minimum known for 3
// days, it is a warning with 7 - 3 = 4 days; from 7 days known on, it is a lock.
VersionLockStatus evaluateVersionLock(const std::optional<QString> &latest,
    const std::optional<VersionDeadline> &record, const QString &running,
    const std::optional<MinimumVersion> &replied, QDate today)
{
    const std::optional<MinimumVersion> minimum
        = replied ? replied : (record ? std::optional(record->minimum) : std::nullopt);
    if (!minimum)
        return VersionLockStatus::ok();
    if (latest && compareVersions(minimum->version, *latest) > 0) {
        logInfo(QStringLiteral("Mindestfassung %1 ist hoeher als die angebotene %2 - verworfen")
                    .arg(minimum->version, *latest));
        return VersionLockStatus::ok();
    }
    if (compareVersions(running, minimum->version) >= 0)
        return VersionLockStatus::ok();
    // A first-seen date after today (the clock was set back) counts as today: it must not
    // stretch the grace.
    const qint64 known = record && record->firstSeen.isValid()
        ? std::max<qint64>(0, record->firstSeen.daysTo(today))
        : 0;
    // Zero on the expiry day itself, so that day already falls under the grace rule and not under
    // the plain warning.
    const qint64 daysLeft = today.daysTo(minimum->expires);
    if (daysLeft >= 1)
        return VersionLockStatus::warning(
            int(std::min<qint64>(daysLeft, INT_MAX)), minimum->version);
    if (known >= kGraceDays)
        return VersionLockStatus::locked(minimum->version);
    logInfo(QStringLiteral("Frist abgelaufen, aber erst seit %1 Tagen bekannt - noch keine Sperre")
                .arg(known));
    // Here the days known lie between 0 and 6, so the warning shows 7 down to 1.
    return VersionLockStatus::warning(
        int(std::max<qint64>(1, kGraceDays - known)), minimum->version);
}

// Needs no reply: with no newest version given, the check against it is skipped and the stored
// minimum decides alone.
VersionLockStatus evaluateStoredVersionLock(
    const QString &running, const QString &dataDirectory, QDate today)
{
    return evaluateVersionLock(
        std::nullopt, readVersionDeadline(dataDirectory), running, std::nullopt, today);
}

} // namespace tav::update
