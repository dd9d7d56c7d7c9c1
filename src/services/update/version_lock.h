#pragma once

// The vendor's minimum version and what it means for the running copy: the stored deadline
// (version-frist.json in the data directory, with the day this copy first saw the minimum) and
// the lock status decided from it. Days are calendar days of local dates, so a span across a
// clock change counts as many days as the calendar shows.

#include "base/json.h"

#include <QDate>
#include <QString>

#include <optional>

namespace tav {
class Clock;
}

namespace tav::update {

// -1, 0 or 1 as a lies below, at or above b. Only the part before the first "+" or "-" counts;
// its dot-separated parts compare as decimal integers (a part that is none counts as 0, a
// missing one as 0).
int compareVersions(const QString &a, const QString &b);

// The running copy's standing against the vendor's minimum version.
struct VersionLockStatus
{
    enum class Kind { ok, warning, locked };
    Kind kind = Kind::ok;
    int daysLeft = 0; // warning: at least 1
    QString minimum; // warning and locked: the minimum version to install

    static VersionLockStatus ok() { return {}; }
    static VersionLockStatus warning(int days, const QString &minimum = {})
    {
        return {Kind::warning, days, minimum};
    }
    static VersionLockStatus locked(const QString &minimum) { return {Kind::locked, 0, minimum}; }

    bool isOk() const { return kind == Kind::ok; }
    bool isWarning() const { return kind == Kind::warning; }
    bool isLocked() const { return kind == Kind::locked; }

    friend bool operator==(const VersionLockStatus &, const VersionLockStatus &) = default;
};

struct MinimumVersion
{
    QString version; // never empty
    QDate expires; // JSON key "ablauf"

    friend bool operator==(const MinimumVersion &, const MinimumVersion &) = default;
};

struct VersionDeadline
{
    MinimumVersion minimum;
    QDate firstSeen; // JSON key "erstGesehen"

    friend bool operator==(const VersionDeadline &, const VersionDeadline &) = default;
};

// The local date of a clock's now.
QDate localToday(const Clock &clock);

// The date of an ISO 8601 date or date-time text (its own year, month and day), or none.
std::optional<QDate> readIsoDate(const QString &text);

// The minimum of a "minimum" member of the version reply or of the record file; none unless it
// is an object with a non-empty "version" and an "ablauf" that is a date. An expiry that is no
// date is logged.
std::optional<MinimumVersion> readMinimumVersion(const Json &value);

QString deadlineFilePath(const QString &dataDirectory);
// The stored record; none when the file is missing or damaged (a damaged one is logged).
std::optional<VersionDeadline> readVersionDeadline(const QString &dataDirectory);
// Writes the record, or deletes the file for none. Failures are logged, never thrown.
void writeVersionDeadline(
    const QString &dataDirectory, const std::optional<VersionDeadline> &record);

// The record to keep after a version reply: the stored one without a minimum in the reply; none
// when the minimum lies above the offered latest version; the stored one when it names the same
// minimum; else the reply's minimum first seen today.
std::optional<VersionDeadline> mergeVersionDeadline(const std::optional<QString> &latest,
    const std::optional<VersionDeadline> &stored, const std::optional<MinimumVersion> &replied,
    QDate today);

// The status of the running version: a warning while the expiry date lies ahead, and from the
// expiry date on until the minimum has been known for seven days; then locked.
VersionLockStatus evaluateVersionLock(const std::optional<QString> &latest,
    const std::optional<VersionDeadline> &record, const QString &running,
    const std::optional<MinimumVersion> &replied, QDate today);

// The start-up decision from the stored record alone, without network.
VersionLockStatus evaluateStoredVersionLock(
    const QString &running, const QString &dataDirectory, QDate today);

} // namespace tav::update
