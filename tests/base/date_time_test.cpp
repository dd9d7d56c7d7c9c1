/*
 * Checks how DateTime is written as ISO text, read back, limited in range and split into fields.
 * Most tests walk a table of texts and values, so a new case is usually one more row. A value is a
 * count of microseconds since 1970 together with a UTC or local flag, and equality takes in both.
 * Expected results for local values depend on the zone, which the fixture therefore sets before
 * each test.
 */
#include "base/date_time.h"
#include "base/errors.h"

#include "zone_guard.h"

#include <gtest/gtest.h>

#include <optional>

namespace tav {
namespace {

// Local times in these tests are read in a fixed zone with daylight saving time.
class DateTimeTest : public ::testing::Test
{
protected:
    // Berlin is one hour ahead of UTC in winter and two in summer; several expected values below
    // rest on that.
    void SetUp() override { m_zone.emplace("Europe/Berlin"); }

private:
    // Empty until SetUp. GoogleTest makes a new fixture object for each test, so the guard lives
    // for one test.
    std::optional<testing::ZoneGuard> m_zone;
};

struct WriteCase
{
    DateTime value;
    const char *text;
};

// Rules shown by the table: the fraction has three digits, or six when the microseconds do not end
// in 000 (123000 gives .123, 123456 gives .123456). Z marks UTC values only. Years outside 0 to
// 9999 get a sign and six digits.
TEST_F(DateTimeTest, WritesIsoText)
{
    // The last two rows start from raw microseconds: 1500 before the epoch is 23:59:59.998500 of
    // the day before, and 0 read as local time is 01:00 in Berlin.
    const WriteCase cases[] = {
        {DateTime::utc(2026, 3, 4, 9, 5, 7, 123456), "2026-03-04T09:05:07.123456Z"},
        {DateTime::utc(2026, 3, 4, 9, 5, 7, 123000), "2026-03-04T09:05:07.123Z"},
        {DateTime::utc(2024, 5, 1, 9, 30), "2024-05-01T09:30:00.000Z"},
        {DateTime::local(2024, 5, 1, 9, 30), "2024-05-01T09:30:00.000"},
        {DateTime::local(2026, 3, 4, 9, 5, 7, 123456), "2026-03-04T09:05:07.123456"},
        {DateTime::utc(2026, 1, 1, 0, 0, 0, 1), "2026-01-01T00:00:00.000001Z"},
        {DateTime::utc(0, 1, 1), "0000-01-01T00:00:00.000Z"},
        {DateTime::utc(9999, 12, 31, 23, 59, 59, 999999), "9999-12-31T23:59:59.999999Z"},
        {DateTime::utc(10000, 1, 1), "+010000-01-01T00:00:00.000Z"},
        {DateTime::utc(-1, 12, 31), "-000001-12-31T00:00:00.000Z"},
        {DateTime(-1500, true), "1969-12-31T23:59:59.998500Z"},
        {DateTime(0, false), "1970-01-01T01:00:00.000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value.toIsoString(), c.text);
}

// Also used by the range test. As equality includes the flag, a row fails when the instant is
// right but UTC and local are mixed up.
struct ReadCase
{
    const char *text;
    DateTime expected;
};

// Text without a zone is local; Z or an offset gives a UTC value. The offset is subtracted:
// 09:30+02:00 is 07:30 UTC, and 09:30-0130 is 11:00 UTC. Fraction digits after the sixth are cut,
// not rounded: .1234567 gives 123456 microseconds, and .5 gives 500000.
TEST_F(DateTimeTest, ReadsIsoText)
{
    const ReadCase cases[] = {
        {"2024-05-01T09:30:00.000", DateTime::local(2024, 5, 1, 9, 30)},
        {"2024-05-01T07:30:00.000Z", DateTime::utc(2024, 5, 1, 7, 30)},
        {"2024-05-01", DateTime::local(2024, 5, 1)},
        {"2024-05-01 09:30:00", DateTime::local(2024, 5, 1, 9, 30)},
        {"2024-05-01T09:30", DateTime::local(2024, 5, 1, 9, 30)},
        {"2024-05-01T09:30:00.5Z", DateTime::utc(2024, 5, 1, 9, 30, 0, 500000)},
        {"2024-05-01T09:30:00.1234567Z", DateTime::utc(2024, 5, 1, 9, 30, 0, 123456)},
        {"2024-05-01T09:30:00+02:00", DateTime::utc(2024, 5, 1, 7, 30)},
        {"2024-05-01T09:30:00-0130", DateTime::utc(2024, 5, 1, 11, 0)},
        {"2024-05-01T09:30:00+02", DateTime::utc(2024, 5, 1, 7, 30)},
        {"20240501T093000Z", DateTime::utc(2024, 5, 1, 9, 30)},
        {"+010000-01-01T00:00:00.000Z", DateTime::utc(10000, 1, 1)},
        {"-000001-12-31T00:00:00.000Z", DateTime::utc(-1, 12, 31)},
        {"2024-02-29T00:00:00.000Z", DateTime::utc(2024, 2, 29)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        DateTime got = DateTime::parse(c.text);
        EXPECT_EQ(got, c.expected) << got.toIsoString();
    }
}

TEST_F(DateTimeTest, RejectsTextThatIsNoDate)
{
    // The rows cover missing digits, months and days that do not exist, hours and minutes out of
    // range, a wrong separator, a fraction without digits, trailing text, a five-digit year
    // without a sign and a one-digit offset. 2023-02-29 is refused because 2023 is no leap year,
    // while 2024-02-29 is read above.
    const char *bad[] = {
        "",
        "tomorrow",
        "2024-5-01",
        "2024-05-1",
        "24-05-01",
        "2024-13-01",
        "2024-00-10",
        "2023-02-29",
        "2024-04-31",
        "2024-05-01T25:00",
        "2024-05-01T09:60",
        "2024-05-01X09:30",
        "2024-05-01T09:30:00.",
        "2024-05-01T09:30:00Zjunk",
        "12024-01-01",
        "2024-05-01T09:30+2",
    };
    for (const char *text : bad)
        EXPECT_THROW(DateTime::parse(text), FormatError) << text;
}

// Six year digits reach beyond the instants a date-time holds (and, past about 292,277 years,
// beyond 64 bits of microseconds): those texts are refused instead of wrapping around.
TEST_F(DateTimeTest, ReadsOnlyInstantsWithinTheRangeOfStoredDates)
{
    // The limit is in milliseconds and the constructor takes microseconds, hence the factor 1000
    // below. It lies 100,000,000 days from the epoch: 8.64e18 microseconds, which still fits 64
    // bits (about 9.22e18).
    constexpr int64_t maxMs = DateTime::kMaxMilliseconds;
    // The last two rows have clock fields beyond UTC midnight of the limit or a day before it, but
    // their offsets bring them exactly onto it. The range therefore has to be judged after the
    // offset is applied.
    const ReadCase inRange[] = {
        {"+275760-09-13T00:00:00.000Z", DateTime(maxMs * 1000, true)},
        {"-271821-04-20T00:00:00.000Z", DateTime(-maxMs * 1000, true)},
        {"+275760-09-13T02:00:00+02:00", DateTime(maxMs * 1000, true)},
        {"-271821-04-19T23:00:00-01:00", DateTime(-maxMs * 1000, true)},
    };
    for (const auto &c : inRange) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTime::parse(c.text), c.expected);
        EXPECT_EQ(DateTime::parse(c.expected.toIsoString()), c.expected);
    }
    // The first two rows miss the limits by one millisecond, the third by one minute through its
    // offset alone. The rows without Z take the local path, which must refuse as well.
    const char *beyond[] = {
        "+275760-09-13T00:00:00.001Z",
        "-271821-04-19T23:59:59.999Z",
        "+275760-09-13T00:00:00.000-00:01",
        "+275760-09-14",
        "+280000-01-01T00:00:00.000Z",
        "+292277-12-31T23:59:59.999Z",
        "+292278-01-01T00:00:00.000Z",
        "-292278-01-01T00:00:00.000Z",
        "+999999-12-31T23:59:59.999Z",
        "-999999-01-01T00:00:00.000Z",
        "+999999-12-31T23:59:59.999",
    };
    // The parse in the message runs only when the check fails, to show what the text was taken
    // for.
    for (const char *text : beyond)
        EXPECT_THROW(DateTime::parse(text), FormatError)
            << text << " read as " << DateTime::parse(text).toIsoString();
}

TEST_F(DateTimeTest, RoundTripsThroughText)
{
    // The values stress the text form: 42 microseconds needs leading zeros in the fraction, and
    // the negative count falls in year 5, which needs them in the year. Local text carries no
    // offset, so an hour repeated in autumn would fit two instants; 01:30 comes before it and
    // names one.
    const DateTime values[] = {
        DateTime::utc(2026, 12, 16, 8, 19, 26, 42),
        DateTime::local(2026, 7, 1, 23, 59, 59, 999),
        DateTime::local(2026, 10, 25, 1, 30), // just before the autumn change
        DateTime(-62'000'000'000'000'001, true),
        DateTime(1'700'000'000'123'456, false),
    };
    for (const DateTime &v : values)
        EXPECT_EQ(DateTime::parse(v.toIsoString()), v) << v.toIsoString();
}

TEST_F(DateTimeTest, FieldsAndMilliseconds)
{
    DateTime t = DateTime::utc(2026, 12, 16, 8, 19, 26, 5);
    auto f = t.fields();
    EXPECT_EQ(f.year, 2026);
    EXPECT_EQ(f.month, 12);
    EXPECT_EQ(f.day, 16);
    EXPECT_EQ(f.weekday, 3); // a Wednesday
    // With the next line this fixes both ends of the week: Monday is 1 and Sunday is 7.
    EXPECT_EQ(DateTime::utc(2024, 5, 6).fields().weekday, 1);
    EXPECT_EQ(DateTime::utc(2024, 5, 5).fields().weekday, 7);
    // Milliseconds round toward negative infinity.
    EXPECT_EQ(DateTime(-1500, true).millisecondsSinceEpoch(), -2);
    // Plain integer division would turn -1500 into -1; the floor of -1.5 is -2, and that of 1.5 is
    // 1.
    EXPECT_EQ(DateTime(1500, true).millisecondsSinceEpoch(), 1);
    // Local and UTC values of one instant are not equal.
    EXPECT_NE(t, t.toLocal());
    EXPECT_EQ(t.toLocal().toUtc(), t);
    // Winter and summer offsets of the local zone.
    EXPECT_EQ(DateTime::local(2026, 1, 15, 12).toUtc().fields().hour, 11);
    // Noon in Berlin is 11:00 UTC in January and 10:00 UTC in July.
    EXPECT_EQ(DateTime::local(2026, 7, 15, 12).toUtc().fields().hour, 10);
}

} // namespace
} // namespace tav
