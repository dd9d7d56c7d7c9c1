#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tav {

// A point in time: microseconds since 1970-01-01T00:00:00Z plus a flag that says whether the
// value is meant as UTC or as local time. Two values are equal only when both the instant and
// the flag are equal. Local times are converted with the process's time zone (TZ).
class DateTime
{
public:
    // Calendar fields in the value's own zone (UTC or local).
    struct Fields
    {
        int64_t year = 1970;
        int month = 1; // 1..12
        int day = 1; // 1..31
        int hour = 0; // 0..23
        int minute = 0; // 0..59
        int second = 0; // 0..59
        int microsecond = 0;
        int weekday = 4; // 1 = Monday .. 7 = Sunday
    };

    constexpr DateTime() = default;
    constexpr DateTime(int64_t microsecondsSinceEpoch, bool isUtc)
        : m_micros(microsecondsSinceEpoch)
        , m_utc(isUtc)
    { }

    static DateTime fromMilliseconds(int64_t ms, bool isUtc) { return {ms * 1000, isUtc}; }
    // The instant with the given calendar fields; a day or month outside its range rolls over.
    static DateTime utc(int64_t year, int month, int day, int hour = 0, int minute = 0,
        int second = 0, int microsecond = 0);
    static DateTime local(int64_t year, int month, int day, int hour = 0, int minute = 0,
        int second = 0, int microsecond = 0);

    // Reads the ISO 8601 forms written by toIsoString, and also a date alone, a space in place
    // of "T", fewer fraction digits, and "Z" or an offset (+hh, +hhmm, +hh:mm), which make the
    // result UTC. Throws FormatError for any other text or for a date that does not exist.
    static DateTime parse(std::string_view text);

    int64_t microsecondsSinceEpoch() const { return m_micros; }
    // Milliseconds since the epoch, rounded toward negative infinity.
    int64_t millisecondsSinceEpoch() const;
    bool isUtc() const { return m_utc; }
    DateTime toUtc() const { return {m_micros, true}; }
    DateTime toLocal() const { return {m_micros, false}; }
    DateTime addMicroseconds(int64_t us) const { return {m_micros + us, m_utc}; }
    Fields fields() const;

    // "2026-03-04T09:05:07.123" with ".123456" when the microseconds are not zero, and a
    // trailing "Z" for UTC values. Years outside 0..9999 are written with a sign and six digits.
    std::string toIsoString() const;

    friend bool operator==(const DateTime &, const DateTime &) = default;
    // Orders by instant only.
    bool isBefore(const DateTime &o) const { return m_micros < o.m_micros; }
    bool isAfter(const DateTime &o) const { return m_micros > o.m_micros; }

private:
    int64_t m_micros = 0;
    bool m_utc = false;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t year, int month, int day);
void civilFromDays(int64_t days, int64_t &year, int &month, int &day);

} // namespace tav
