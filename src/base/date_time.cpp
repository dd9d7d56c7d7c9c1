#include "base/date_time.h"

#include "base/errors.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

namespace tav {

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kSecondsPerDay = 86'400;

int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int daysInMonth(int64_t year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Seconds east of UTC of the local zone at the given UTC second.
int64_t localOffsetAt(int64_t utcSeconds)
{
    time_t t = static_cast<time_t>(utcSeconds);
    tm local {};
    if (!localtime_r(&t, &local))
        return 0;
    return local.tm_gmtoff;
}

// The UTC second of a local wall-clock second, resolved the way mktime does for DST gaps and
// overlaps (the zone's own rules, tm_isdst = -1).
int64_t localWallToUtc(int64_t wallSeconds)
{
    int64_t days = floorDiv(wallSeconds, kSecondsPerDay);
    int64_t secs = wallSeconds - days * kSecondsPerDay;
    int64_t y;
    int m, d;
    civilFromDays(days, y, m, d);
    tm t {};
    t.tm_year = static_cast<int>(y - 1900);
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = static_cast<int>(secs / 3600);
    t.tm_min = static_cast<int>(secs / 60 % 60);
    t.tm_sec = static_cast<int>(secs % 60);
    t.tm_isdst = -1;
    time_t r = mktime(&t);
    if (r == static_cast<time_t>(-1)) // outside what the zone database knows: take offset now
        return wallSeconds - localOffsetAt(0);
    return static_cast<int64_t>(r);
}

DateTime fromWall(
    int64_t year, int month, int day, int hour, int minute, int second, int microsecond, bool utc)
{
    // Normalise months first so that days may roll over across years.
    int64_t m0 = static_cast<int64_t>(month) - 1;
    year += floorDiv(m0, 12);
    m0 -= floorDiv(m0, 12) * 12;
    int64_t days = daysFromCivil(year, static_cast<int>(m0) + 1, 1) + (day - 1);
    int64_t wall = days * kSecondsPerDay + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
    int64_t utcSeconds = utc ? wall : localWallToUtc(wall);
    return {utcSeconds * kMicrosPerSecond + microsecond, utc};
}

// A small cursor over the text being parsed.
struct Cursor
{
    std::string_view s;
    size_t i = 0;
    bool atEnd() const { return i >= s.size(); }
    bool take(char c)
    {
        if (!atEnd() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // Exactly n digits.
    std::optional<int64_t> digits(size_t n)
    {
        if (s.size() - i < n)
            return std::nullopt;
        int64_t v = 0;
        for (size_t k = 0; k < n; ++k) {
            char c = s[i + k];
            if (c < '0' || c > '9')
                return std::nullopt;
            v = v * 10 + (c - '0');
        }
        i += n;
        return v;
    }
    size_t digitRun() const
    {
        size_t k = i;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9')
            ++k;
        return k - i;
    }
};

[[noreturn]] void badDate(std::string_view text)
{
    throw FormatError("Invalid date format: " + std::string(text));
}

} // namespace

int64_t daysFromCivil(int64_t y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t &year, int &month, int &day)
{
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

DateTime DateTime::utc(
    int64_t year, int month, int day, int hour, int minute, int second, int microsecond)
{
    return fromWall(year, month, day, hour, minute, second, microsecond, true);
}

DateTime DateTime::local(
    int64_t year, int month, int day, int hour, int minute, int second, int microsecond)
{
    return fromWall(year, month, day, hour, minute, second, microsecond, false);
}

int64_t DateTime::millisecondsSinceEpoch() const
{
    return floorDiv(m_micros, 1000);
}

DateTime::Fields DateTime::fields() const
{
    int64_t seconds = floorDiv(m_micros, kMicrosPerSecond);
    Fields f;
    f.microsecond = static_cast<int>(m_micros - seconds * kMicrosPerSecond);
    int64_t wall = m_utc ? seconds : seconds + localOffsetAt(seconds);
    int64_t days = floorDiv(wall, kSecondsPerDay);
    int64_t secs = wall - days * kSecondsPerDay;
    civilFromDays(days, f.year, f.month, f.day);
    f.hour = static_cast<int>(secs / 3600);
    f.minute = static_cast<int>(secs / 60 % 60);
    f.second = static_cast<int>(secs % 60);
    // 1970-01-01 was a Thursday (weekday 4).
    f.weekday = static_cast<int>(days + 3 - floorDiv(days + 3, 7) * 7) + 1;
    return f;
}

std::string DateTime::toIsoString() const
{
    Fields f = fields();
    std::string year = std::to_string(f.year < 0 ? -f.year : f.year);
    const bool wide = f.year < 0 || f.year > 9999;
    year.insert(0, (wide ? 6 : 4) - std::min<size_t>(year.size(), wide ? 6 : 4), '0');
    if (wide)
        year.insert(0, 1, f.year < 0 ? '-' : '+');
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%s-%02d-%02dT%02d:%02d:%02d.%03d", year.c_str(),
        f.month, f.day, f.hour, f.minute, f.second, f.microsecond / 1000);
    std::string out(buf, static_cast<size_t>(n));
    if (f.microsecond % 1000 != 0) {
        std::snprintf(buf, sizeof buf, "%03d", f.microsecond % 1000);
        out += buf;
    }
    if (m_utc)
        out += 'Z';
    return out;
}

DateTime DateTime::parse(std::string_view text)
{
    Cursor c {text};
    // Year: four digits, or a sign and four to six digits.
    int64_t sign = 1;
    bool signed_ = false;
    if (c.take('+')) {
        signed_ = true;
    } else if (c.take('-')) {
        sign = -1;
        signed_ = true;
    }
    // Four digits, or with a sign four to six (the compact form takes six after a sign).
    size_t yearDigits = signed_ ? std::min<size_t>(c.digitRun(), 6) : 4;
    auto yearValue = yearDigits >= 4 ? c.digits(yearDigits) : std::nullopt;
    if (!yearValue)
        badDate(text);
    int64_t year = sign * *yearValue;

    bool extended = c.take('-');
    auto month = c.digits(2);
    if (!month || (extended && !c.take('-')))
        badDate(text);
    auto day = c.digits(2);
    if (!day)
        badDate(text);
    int64_t hour = 0, minute = 0, second = 0, micro = 0;
    bool utc = false;
    int64_t offsetSeconds = 0;
    if (!c.atEnd()) {
        if (!c.take('T') && !c.take(' ') && !c.take('t'))
            badDate(text);
        auto h = c.digits(2);
        if (!h)
            badDate(text);
        hour = *h;
        bool colon = c.take(':');
        if (auto mi = c.digits(2)) {
            minute = *mi;
            if (colon)
                colon = c.take(':');
            else
                colon = false;
            if (auto se = c.digits(2)) {
                second = *se;
                if (c.take('.') || c.take(',')) {
                    size_t n = c.digitRun();
                    if (n == 0)
                        badDate(text);
                    std::string_view frac = text.substr(c.i, n);
                    c.i += n;
                    for (size_t k = 0; k < 6; ++k)
                        micro = micro * 10 + (k < frac.size() ? frac[k] - '0' : 0);
                }
            } else if (colon) {
                badDate(text);
            }
        } else if (colon) {
            badDate(text);
        }
        c.take(' ');
        if (c.take('Z') || c.take('z')) {
            utc = true;
        } else if (!c.atEnd()) {
            int64_t osign = c.take('+') ? 1 : (c.take('-') ? -1 : 0);
            if (osign == 0)
                badDate(text);
            auto oh = c.digits(2);
            if (!oh)
                badDate(text);
            int64_t om = 0;
            bool ocolon = c.take(':');
            if (auto m = c.digits(2))
                om = *m;
            else if (ocolon)
                badDate(text);
            if (*oh > 23 || om > 59)
                badDate(text);
            utc = true;
            offsetSeconds = osign * (*oh * 3600 + om * 60);
        }
    }
    if (!c.atEnd())
        badDate(text);
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(year, int(*month)) || hour > 24
        || minute > 59 || second > 59 || (hour == 24 && (minute || second || micro)))
        badDate(text);

    DateTime r = fromWall(
        year, int(*month), int(*day), int(hour), int(minute), int(second), int(micro), utc);
    if (offsetSeconds != 0)
        r = r.addMicroseconds(-offsetSeconds * kMicrosPerSecond);
    return r;
}

} // namespace tav
