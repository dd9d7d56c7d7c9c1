/*
 * Pins down how the application's records are stored as bytes and read back. Expected bytes are
 * built by hand with ByteBuilder and compared with what the fixture encodes through a registry
 * holding the app adapters. For reading, split() takes a good encoding apart into a Payload, a
 * test drops, swaps or adds fields, and join() makes bytes again for decodeAs(). The later tests
 * check that validating a record agrees with reading it, how adapters are registered, and that
 * records survive in a real box file.
 */
#include "model/forms/record_adapters.h"

#include "base/errors.h"
#include "model/forms/record_json.h"
#include "sample_records.h"
#include "store/adapter_registry.h"
#include "store/box.h"
#include "store/type_adapter.h"
#include "store/value.h"
#include "store/value_reader.h"
#include "store/value_type.h"
#include "store/value_writer.h"
#include "store/zell.h"
#include "store/zell_error.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tav::model {
namespace {

using namespace testing;
using store::Value;
using Bytes = std::vector<uint8_t>;

// Builds expected bytes by hand, following the tag layout of the engine: little-endian counts,
// integers and doubles as 8-byte IEEE doubles.
class ByteBuilder
{
public:
    ByteBuilder &byte(uint8_t b)
    {
        m_bytes.push_back(b);
        return *this;
    }
    // Lowest byte first: 1002 is 0x03EA and becomes EA 03 00 00.
    ByteBuilder &u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            byte(uint8_t(v >> (8 * i)));
        return *this;
    }
    // Writes the bit pattern of the double, not a rounded number, lowest byte first. 6.0 is
    // 0x4018000000000000, so six zero bytes come first, then 18 40.
    ByteBuilder &rawDouble(double d)
    {
        const auto bits = std::bit_cast<uint64_t>(d);
        for (int i = 0; i < 8; ++i)
            byte(uint8_t(bits >> (8 * i)));
        return *this;
    }
    // The count is in bytes of UTF-8, not in characters, and no terminator follows.
    ByteBuilder &rawText(std::string_view s)
    {
        u32(uint32_t(s.size()));
        for (char c : s)
            byte(uint8_t(c));
        return *this;
    }
    // Tagged values.
    ByteBuilder &null() { return byte(0); }
    // Integers and doubles have the same eight-byte payload; the tag alone tells them apart. That
    // is why 140 as a double and 140 as an integer are different stored values.
    ByteBuilder &integer(double v) { return byte(1).rawDouble(v); }
    ByteBuilder &dbl(double v) { return byte(2).rawDouble(v); }
    ByteBuilder &boolean(bool v) { return byte(3).byte(v ? 1 : 0); }
    ByteBuilder &text(std::string_view s) { return byte(4).rawText(s); }
    ByteBuilder &dateTime(double ms, bool utc) { return byte(18).rawDouble(ms).byte(utc); }
    // The elements carry no tag of their own, as the list's tag already says they are texts. In a
    // list of any values, each element is tagged.
    ByteBuilder &texts(std::initializer_list<std::string_view> list)
    {
        byte(9).u32(uint32_t(list.size()));
        for (auto s : list)
            rawText(s);
        return *this;
    }
    // Writes just the header. The caller must append exactly count tagged values after it, or the
    // bytes that follow are read as elements.
    ByteBuilder &anyList(uint32_t count) { return byte(10).u32(count); }
    // The start of a record: tag (type id + 32) and field count.
    ByteBuilder &record(int typeId, uint8_t fields)
    {
        return byte(uint8_t(typeId + 32)).byte(fields);
    }
    ByteBuilder &field(uint8_t index) { return byte(index); }
    // Returns a copy, so the builder can be extended further afterwards.
    Bytes bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// A record's encoding taken apart: its tag and each field's index with the bytes of its value.
struct Payload
{
    uint8_t tag = 0;
    std::vector<std::pair<uint8_t, Bytes>> fields;

    // The field count is taken from the list, so it always fits the fields written after it. A
    // test that needs a wrong count must change byte 1 of the result itself.
    Bytes join() const
    {
        Bytes out {tag, uint8_t(fields.size())};
        for (const auto &[index, value] : fields) {
            out.push_back(index);
            out.insert(out.end(), value.begin(), value.end());
        }
        return out;
    }
    // Drops every entry with this index and returns a changed copy; the payload it is called on
    // can be reused for the next case.
    Payload without(uint8_t index) const
    {
        Payload p = *this;
        std::erase_if(p.fields, [&](const auto &f) { return f.first == index; });
        return p;
    }
    // Replaces the first entry with this index in place, or appends one if there is none. It
    // therefore never produces a duplicate index by itself; tests of duplicates append to fields
    // directly.
    Payload with(uint8_t index, Bytes value) const
    {
        Payload p = *this;
        for (auto &f : p.fields) {
            if (f.first == index) {
                f.second = value;
                return p;
            }
        }
        p.fields.emplace_back(index, std::move(value));
        return p;
    }
};

class RecordAdaptersTest : public ::testing::Test
{
protected:
    // The built-in adapters go in before the app's own, and encode, decode and split all use this
    // one registry.
    RecordAdaptersTest()
    {
        registry.registerBuiltInAdapters();
        registerAppAdapters(registry);
    }

    // The writer hands out a view of its buffer, and the writer ends with this method, so the
    // bytes are copied.
    Bytes encode(const Value &value) const
    {
        store::ValueWriter writer(registry);
        writer.writeValue(value);
        auto span = writer.bytes();
        return Bytes(span.begin(), span.end());
    }

    // Wraps a plain record and passes it on. The call inside picks the overload above, because a
    // non-template function wins over a template when both match a Value exactly.
    template <typename T> Bytes encode(const T &record) const
    {
        return encode(Value::record<T>(record));
    }

    Value decode(const Bytes &bytes) const
    {
        store::ValueReader reader(bytes, registry);
        Value v = reader.readValue();
        // Leftover bytes mean that reader and writer disagree about the length of a value. The
        // check is not fatal, so the value is still returned.
        EXPECT_EQ(reader.remaining(), 0u);
        return v;
    }

    // asRecord gives null when the value holds another type. That case is reported as a plain
    // runtime_error and not a TypeError, so tests expecting a TypeError cannot pass merely because
    // the wrong record came back.
    template <typename T> T decodeAs(const Bytes &bytes) const
    {
        const Value v = decode(bytes);
        const T *r = v.asRecord<T>();
        if (!r)
            throw std::runtime_error("decoded " + v.typeName());
        return *r;
    }

    // Reads the tag and the count by hand, then uses readValue just to find where each value ends.
    // The value is thrown away and its bytes are cut out by position, tag included, so join() on
    // an untouched payload gives back the encoding.
    template <typename T> Payload split(const T &record) const
    {
        const Bytes bytes = encode(record);
        store::ValueReader reader(bytes, registry);
        Payload p;
        p.tag = reader.readByte();
        const uint8_t n = reader.readByte();
        for (unsigned i = 0; i < n; ++i) {
            const uint8_t index = reader.readByte();
            const size_t start = reader.position();
            reader.readValue();
            p.fields.emplace_back(
                index, Bytes(bytes.begin() + long(start), bytes.begin() + long(reader.position())));
        }
        return p;
    }

    store::AdapterRegistry registry;
};

// clang-format off
TEST_F(RecordAdaptersTest, SmallRecordsAreWrittenByteExact)
{
    // EventCategory: tag 42, three fields.
    const Bytes category = {
        42, 3,
        0, 4, 4, 0, 0, 0, 'w', 'o', 'r', 'k',
        1, 4, 4, 0, 0, 0, 'W', 'o', 'r', 'k',
        2, 1, 0, 0, 0, 0, 0, 0, 0x18, 0x40,     // 6.0
    };
    // The tag is the type id 10 plus 32. The text "work" shows the usual layout: index 0, text tag
    // 4, length 4 in four bytes, then the letters.
    EXPECT_EQ(encode(EventCategory{"work", "Work", 6}), category);

    // Tag: colour value -1 and no board.
    const Bytes tag = {
        41, 5,
        0, 4, 1, 0, 0, 0, 'g',
        1, 4, 1, 0, 0, 0, 'G',
        2, 1, 0, 0, 0, 0, 0, 0, 0, 0x40,        // 2.0
        3, 1, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF,     // -1.0
        4, 0,
    };
    // A missing board is written as a null under index 4, not left out, so the record still counts
    // five fields.
    EXPECT_EQ(encode(Tag{"g", "G", 2, -1, std::nullopt}), tag);

    // Checklist: its items are a list of any values, each a tagged Subtask record.
    const Bytes checklist = {
        44, 3,
        0, 4, 1, 0, 0, 0, 'l',
        1, 4, 1, 0, 0, 0, 'L',
        2, 10, 1, 0, 0, 0,                      // one element
            37, 3,
            0, 4, 1, 0, 0, 0, 's',
            1, 4, 1, 0, 0, 0, 'S',
            2, 3, 0,
    };
    // A nested record repeats the full layout with its own tag, 5 + 32 = 37, and its own field
    // count. It has no length in front, so a reader must go through it to reach what comes next.
    EXPECT_EQ(encode(Checklist{"l", "L", {Subtask{"s", "S", false}}}), checklist);
}
// clang-format on

// clang-format off
TEST_F(RecordAdaptersTest, DateTimesMapsAndColoursAreWrittenByteExact)
{
    const Folder folder {
        "f", "F", 0, DateTime::fromMilliseconds(1000, true), std::nullopt, "sp", "board"};
    // The record tag here is 20 + 32 = 52. The optional parent in field 4 again takes up its place
    // as a null.
    const Bytes folderBytes = ByteBuilder()
                                  .record(20, 7)
                                  .field(0).text("f")
                                  .field(1).text("F")
                                  .field(2).integer(0)
                                  .field(3).dateTime(1000, true)
                                  .field(4).null()
                                  .field(5).text("sp")
                                  .field(6).text("board")
                                  .bytes();
    // The slice compared next starts at byte 26: two bytes of header, seven each for the
    // one-letter texts with their index, and ten for the integer. Field 3 then takes eleven bytes,
    // up to 37: index, tag, eight bytes of milliseconds and the UTC flag.
    EXPECT_EQ(encode(folder), folderBytes);
    // 1000.0 is 0x408F400000000000.
    EXPECT_EQ(Bytes(folderBytes.begin() + 26, folderBytes.begin() + 37),
        (Bytes {3, 18, 0, 0, 0, 0, 0, 0x40, 0x8F, 0x40, 1}));

    // The colour 0xFF8B5CF6 is 4287323382, too big for a signed 32-bit integer but held exactly by
    // a double, as are integers up to 2 to the power of 53. A map is tag 11 and a count, followed
    // by tagged keys and values in turn.
    const UserSettings settings {true, 0xFF8B5CF6, {{"home.undo", "b"}}, std::nullopt, "p"};
    const Bytes settingsBytes = ByteBuilder()
                                    .record(8, 5)
                                    .field(0).boolean(true)
                                    .field(1).integer(4287323382.0)
                                    .field(2).byte(11).u32(1).text("home.undo").text("b")
                                    .field(3).null()
                                    .field(4).text("p")
                                    .bytes();
    EXPECT_EQ(encode(settings), settingsBytes);

    // A moment before 1970 has negative milliseconds, which the double keeps with its sign. The
    // false flag marks it as local time.
    const DailyStats stats {
        "d", DateTime::fromMilliseconds(-1, false), 1, 2, 3, {{"a", 4}, {"b", 5}}};
    EXPECT_EQ(encode(stats),
        ByteBuilder()
            .record(4, 6)
            .field(0).text("d")
            .field(1).dateTime(-1, false)
            .field(2).integer(1)
            .field(3).integer(2)
            .field(4).integer(3)
            .field(5).byte(11).u32(2)
                .text("a").integer(4)
                .text("b").integer(5)
            .bytes());
}
// clang-format on

// The remaining records, field by field in index order, from their sample values.
// clang-format off
TEST_F(RecordAdaptersTest, LargerRecordsAreWrittenByteExact)
{
    // Gives the milliseconds as the double that dateTime() expects, so the sample records need not
    // have their dates repeated as numbers.
    auto ms = [](const DateTime &d) { return double(d.millisecondsSinceEpoch()); };

    const Event e = sampleEvent();
    EXPECT_EQ(encode(e),
        ByteBuilder()
            .record(0, 17)
            .field(0).text("e1")
            .field(1).text("Stand-up")
            .field(2).text("Daily")
            .field(3).dateTime(ms(e.startDate), false)
            .field(4).dateTime(ms(e.endDate), false)
            .field(5).text("09:00")
            .field(6).text("09:15")
            .field(7).text("work")
            .field(8).integer(5)
            .field(9).text("15m")
            .field(10).boolean(true)
            .field(11).text("weekly")
            .field(12).boolean(true)
            .field(13).integer(3)
            .field(14).texts({"x", "y"})
            .field(15).dbl(2.5)
            .field(16).text("space-1")
            .bytes());

    const Board b {"b", "B", std::nullopt, 1002, {BoardColumn {"c", "C", 1, 2, -1}},
        DateTime::fromMilliseconds(9, true), "c", std::nullopt, true, "f"};
    // The column's five fields stand inside field 4 of the board. The index sequence starts over
    // at 0 for the column and returns to the board's 5 once the column's count is used up.
    EXPECT_EQ(encode(b),
        ByteBuilder()
            .record(2, 10)
            .field(0).text("b")
            .field(1).text("B")
            .field(2).null()
            .field(3).integer(1002)
            .field(4).anyList(1)
            .record(6, 5)
            .field(0).text("c")
            .field(1).text("C")
            .field(2).integer(1)
            .field(3).integer(2)
            .field(4).integer(-1)
            .field(5).dateTime(9, true)
            .field(6).text("c")
            .field(7).null()
            .field(8).boolean(true)
            .field(9).text("f")
            .bytes());

    const BrainstormNode n = sampleNode();
    // Coordinates and sizes are doubles even when whole, such as 140 and 200, while colours and
    // indexes are integers. Mixing the two changes the tag byte and makes the stored node
    // unreadable, because the readers insist on the right kind.
    EXPECT_EQ(encode(n),
        ByteBuilder()
            .record(3, 23)
            .field(0).text("n1")
            .field(1).text("Idea")
            .field(2).integer(4282090230.0)
            .field(3).text("ellipse")
            .field(4).text("n0")
            .field(5).dbl(140)
            .field(6).dbl(-60.5)
            .field(7).text("m1")
            .field(8).text("pen")
            .field(9).text("/images/a.png")
            .field(10).dbl(200)
            .field(11).dbl(80)
            .field(12).texts({"n2", "n3"})
            .field(13).text("A note")
            .field(14).dbl(8)
            .field(15).integer(2)
            .field(16).dbl(3.5)
            .field(17).dbl(16)
            .field(18).texts({"n2:right:left", "n3:bottom:top:1003"})
            .field(19).dbl(0.25)
            .field(20).dbl(0.9)
            .field(21).integer(5)
            .field(22).text("1,2;3,4")
            .bytes());

    const Brainstorm m = sampleBrainstorm();
    EXPECT_EQ(encode(m),
        ByteBuilder()
            .record(7, 8)
            .field(0).text("m1")
            .field(1).text("Launch")
            .field(2).text("Plan the launch")
            .field(3).integer(9)
            .field(4).dateTime(ms(m.createdAt), true)
            .field(5).text("f1")
            .field(6).dbl(3.25)
            .field(7).text("space-1")
            .bytes());

    const Space sp {"s", "S", false, 0, DateTime::fromMilliseconds(-5, false),
        {SpaceMember {"me", "Me", "me@x", "owner", false, std::nullopt}}, std::nullopt, "CODE",
        "viewer"};
    // Two nulls follow each other here but belong to different records: the first is field 5 of
    // the member, the second field 6 of the space.
    EXPECT_EQ(encode(sp),
        ByteBuilder()
            .record(21, 9)
            .field(0).text("s")
            .field(1).text("S")
            .field(2).boolean(false)
            .field(3).integer(0)
            .field(4).dateTime(-5, false)
            .field(5).anyList(1)
            .record(22, 6)
            .field(0).text("me")
            .field(1).text("Me")
            .field(2).text("me@x")
            .field(3).text("owner")
            .field(4).boolean(false)
            .field(5).null()
            .field(6).null()
            .field(7).text("CODE")
            .field(8).text("viewer")
            .bytes());
}
// clang-format on

// clang-format off
TEST_F(RecordAdaptersTest, TaskWithTwoCommentsIsOneValue)
{
    // Covers both kinds of list and two nested records in a row, with different optional fields
    // empty in each comment, so a value that slips into its neighbour's place is noticed.
    Task task {"t", "T", std::nullopt, "b", "c", "low", std::nullopt,
        DateTime::fromMilliseconds(5, false), std::nullopt, {"x"}, {}, 3,
        {Comment {"k1", "one", DateTime::fromMilliseconds(7, true), "u", std::nullopt, {}},
            Comment {
                "k2", "two", DateTime::fromMilliseconds(8, false), std::nullopt, "Ann", {"m"}}},
        {}, "p"};
    // The bytes are built in steps because the comments have to follow directly after the header
    // of field 12, before field 13 of the task.
    ByteBuilder b;
    b.record(1, 15)
        .field(0).text("t")
        .field(1).text("T")
        .field(2).null()
        .field(3).text("b")
        .field(4).text("c")
        .field(5).text("low")
        .field(6).null()
        .field(7).dateTime(5, false)
        .field(8).null()
        .field(9).texts({"x"})
        .field(10).anyList(0)
        .field(11).integer(3)
        .field(12).anyList(2);
    // The empty mentions are still a list of texts, tag 9 with count 0, while the empty subtasks
    // above use the list of any values, tag 10. An empty list keeps the tag of its kind.
    b.record(11, 6)
        .field(0).text("k1")
        .field(1).text("one")
        .field(2).dateTime(7, true)
        .field(3).text("u")
        .field(4).null()
        .field(5).texts({});
    b.record(11, 6)
        .field(0).text("k2")
        .field(1).text("two")
        .field(2).dateTime(8, false)
        .field(3).null()
        .field(4).text("Ann")
        .field(5).texts({"m"});
    // Back in the task: its fields continue at 13 after the second comment has used up its six.
    b.field(13).anyList(0).field(14).text("p");
    EXPECT_EQ(encode(task), b.bytes());
    // Reads the bytes made by hand, not those of encode(), so an error that writer and reader have
    // in common cannot hide itself.
    EXPECT_EQ(decodeAs<Task>(b.bytes()), task);
}
// clang-format on

TEST_F(RecordAdaptersTest, EveryRecordRoundTrips)
{
    // Each case encodes, decodes and encodes again; the record and the bytes must survive.
    const std::vector<std::function<void()>> cases = {
        [&] { EXPECT_EQ(decodeAs<Event>(encode(sampleEvent())), sampleEvent()); },
        [&] { EXPECT_EQ(decodeAs<Task>(encode(sampleTask())), sampleTask()); },
        [&] { EXPECT_EQ(decodeAs<Board>(encode(sampleBoard())), sampleBoard()); },
        [&] { EXPECT_EQ(decodeAs<BrainstormNode>(encode(sampleNode())), sampleNode()); },
        [&] { EXPECT_EQ(decodeAs<DailyStats>(encode(sampleStats())), sampleStats()); },
        [&] {
            EXPECT_EQ(
                decodeAs<Subtask>(encode(sampleSubtask("s", true))), sampleSubtask("s", true));
        },
        [&] {
            EXPECT_EQ(decodeAs<BoardColumn>(encode(sampleColumn("c", 5))), sampleColumn("c", 5));
        },
        [&] { EXPECT_EQ(decodeAs<Brainstorm>(encode(sampleBrainstorm())), sampleBrainstorm()); },
        [&] { EXPECT_EQ(decodeAs<UserSettings>(encode(sampleSettings())), sampleSettings()); },
        [&] { EXPECT_EQ(decodeAs<UserSettings>(encode(UserSettings())), UserSettings()); },
        [&] {
            // Labels compare by id; compare every field through the JSON form.
            EXPECT_EQ(tagToJson(decodeAs<Tag>(encode(sampleTag()))), tagToJson(sampleTag()));
        },
        [&] {
            // Goes through the JSON form, like the label case above, so that the comparison covers
            // the fields of the category one by one.
            EXPECT_EQ(categoryToJson(decodeAs<EventCategory>(encode(sampleCategory()))),
                categoryToJson(sampleCategory()));
        },
        [&] { EXPECT_EQ(decodeAs<Comment>(encode(sampleComment("k"))), sampleComment("k")); },
        [&] { EXPECT_EQ(decodeAs<Checklist>(encode(sampleChecklist())), sampleChecklist()); },
        [&] { EXPECT_EQ(decodeAs<Folder>(encode(sampleFolder())), sampleFolder()); },
        [&] { EXPECT_EQ(decodeAs<Space>(encode(sampleSpace())), sampleSpace()); },
        [&] {
            EXPECT_EQ(
                decodeAs<SpaceMember>(encode(sampleMember("u", true))), sampleMember("u", true));
        },
        [&] {
            // Every field none or empty.
            const Task bare {"t", "", std::nullopt, "", "", "", std::nullopt, DateTime(),
                std::nullopt, {}, {}, 0, {}, {}, std::nullopt};
            // None and empty must stay apart: the missing description comes back as none, and the
            // empty title as an empty text.
            EXPECT_EQ(decodeAs<Task>(encode(bare)), bare);
        },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Names the case by its position in the list, since the failure message of a lambda would
        // not tell which record was being read.
        SCOPED_TRACE("case " + std::to_string(i));
        cases[i]();
    }

    // Re-encoding what was read gives the same bytes.
    const Bytes node = encode(sampleNode());
    // Comparing bytes also catches what equality of records can miss, such as a field that the
    // comparison ignores.
    EXPECT_EQ(encode(decodeAs<BrainstormNode>(node)), node);
    const Bytes space = encode(sampleSpace());
    EXPECT_EQ(encode(decodeAs<Space>(space)), space);
}

// Date-times are held in microseconds in memory but stored in milliseconds, so a round trip loses
// the last three digits. The UTC flag must survive.
TEST_F(RecordAdaptersTest, DateTimesKeepMillisecondsAndTheirFlag)
{
    struct Case
    {
        DateTime written;
        DateTime read;
    };
    // The first two cases drop 456 microseconds. The negative one shows the direction: -1500 is
    // -1.5 milliseconds and becomes -2, read as -2000; cutting off the fraction would give -1000.
    const Case cases[] = {
        {DateTime(1'714'555'800'123'456, false), DateTime(1'714'555'800'123'000, false)},
        {DateTime(1'714'555'800'123'456, true), DateTime(1'714'555'800'123'000, true)},
        {DateTime(-1'500, true), DateTime(-2'000, true)}, // rounded toward negative infinity
        {DateTime(0, false), DateTime(0, false)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written.toIsoString());
        // Any record with a date-time would do; createdAt of a brainstorm carries the value
        // through the adapter.
        Brainstorm b = sampleBrainstorm();
        b.createdAt = c.written;
        EXPECT_EQ(decodeAs<Brainstorm>(encode(b)).createdAt, c.read);
    }

    // A date-time stored as a local date-time (tag 16) reads as a local date-time.
    const Payload folder = split(sampleFolder());
    const Bytes local = ByteBuilder().byte(16).rawDouble(1000).bytes();
    // Tag 16 has no flag byte after its eight bytes of milliseconds, unlike tag 18, so the reader
    // has to go by the tag and take local time. Field 3 is the folder's createdAt.
    EXPECT_EQ(decodeAs<Folder>(folder.with(3, local).join()).createdAt,
        DateTime::fromMilliseconds(1000, false));
}

// Fields added in later versions take their default when missing or null; optional fields read
// as none.
TEST_F(RecordAdaptersTest, MissingAndNullFieldsTakeDefaults)
{
    // A stored null is its tag byte alone, with nothing after it.
    const Bytes null {0};
    // One row: a complete sample record, the index of the field to take away, and the check that
    // the default came back. The check gets bytes, so each row can decode its own record type.
    struct Case
    {
        const char *what;
        Payload payload;
        uint8_t index;
        std::function<void(const Bytes &)> check;
    };
    // The defaults are not all zero or none: a missing folder area reads as "brainstorm", a
    // missing own role as "editor", and colours without a value as -1. Changing one of them
    // changes how records already on disk are read.
    const Case cases[] = {
        {"board isFavorite", split(sampleBoard()), 8,
            [&](const Bytes &b) { EXPECT_FALSE(decodeAs<Board>(b).isFavorite); }},
        {"board folderId", split(sampleBoard()), 9,
            [&](const Bytes &b) { EXPECT_EQ(decodeAs<Board>(b).folderId, std::nullopt); }},
        {"column colorValue", split(sampleColumn("c", 1)), 4,
            [&](const Bytes &b) { EXPECT_EQ(decodeAs<BoardColumn>(b).colorValue, -1); }},
        {"folder area", split(sampleFolder()), 6,
            [&](const Bytes &b) { EXPECT_EQ(decodeAs<Folder>(b).area, "brainstorm"); }},
        {"event sortOrder", split(sampleEvent()), 15,
            [&](const Bytes &b) { EXPECT_EQ(decodeAs<Event>(b).sortOrder, 0.0); }},
        {"event pinnedWeekday", split(sampleEvent()), 13,
            [&](const Bytes &b) { EXPECT_EQ(decodeAs<Event>(b).pinnedWeekday, std::nullopt); }},
        {"node fillColorIndex", split(sampleNode()), 21,
            [&](const Bytes &b) { EXPECT_EQ(decodeAs<BrainstormNode>(b).fillColorIndex, -1); }},
        {"node penPoints", split(sampleNode()), 22,
            [&](const Bytes &b) {
                EXPECT_EQ(decodeAs<BrainstormNode>(b).penPoints, std::nullopt);
            }},
        {"space members", split(sampleSpace()), 5,
            [&](const Bytes &b) { EXPECT_TRUE(decodeAs<Space>(b).members.isEmpty()); }},
        {"space ownRole", split(sampleSpace()), 8,
            [&](const Bytes &b) { EXPECT_EQ(decodeAs<Space>(b).ownRole, "editor"); }},
        {"member pending", split(sampleMember("u", true)), 4,
            [&](const Bytes &b) { EXPECT_FALSE(decodeAs<SpaceMember>(b).pending); }},
        {"tag colorValue", split(sampleTag()), 3,
            [&](const Bytes &b) { EXPECT_EQ(decodeAs<Tag>(b).colorValue, -1); }},
        {"task comments", split(sampleTask()), 12,
            [&](const Bytes &b) { EXPECT_TRUE(decodeAs<Task>(b).comments.isEmpty()); }},
        {"task checklists", split(sampleTask()), 13,
            [&](const Bytes &b) { EXPECT_TRUE(decodeAs<Task>(b).checklists.isEmpty()); }},
        {"task deadline", split(sampleTask()), 6,
            [&](const Bytes &b) { EXPECT_EQ(decodeAs<Task>(b).deadline, std::nullopt); }},
        {"comment mentions", split(sampleComment("k")), 5,
            [&](const Bytes &b) { EXPECT_TRUE(decodeAs<Comment>(b).mentions.isEmpty()); }},
        {"settings shortcutOverrides", split(sampleSettings()), 2,
            [&](const Bytes &b) {
                EXPECT_TRUE(decodeAs<UserSettings>(b).shortcutOverrides.isEmpty());
            }},
        {"settings themeId", split(sampleSettings()), 3,
            [&](const Bytes &b) { EXPECT_EQ(decodeAs<UserSettings>(b).themeId, std::nullopt); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row runs twice, first with the field absent and then with a null in its place. Both
        // forms must lead to the same default.
        c.check(c.payload.without(c.index).join());
        c.check(c.payload.with(c.index, null).join());
    }
}

// The counterpart to the defaults: these fields have no fallback, and no value is converted to
// another kind. Except for the missing fields, each case swaps in a value that is well formed by
// itself, so the error has to come from the adapter and not from the byte reader.
TEST_F(RecordAdaptersTest, RequiredFieldsAndWrongKindsAreTypeErrors)
{
    const Bytes null {0};
    const Bytes anInt = ByteBuilder().integer(1).bytes();
    const Bytes aDouble = ByteBuilder().dbl(1).bytes();
    const Bytes aText = ByteBuilder().text("x").bytes();
    // Tag 6 is followed by a count and bare doubles, with no tag per element.
    const Bytes intList = ByteBuilder().byte(6).u32(1).rawDouble(1).bytes();
    // The first element is acceptable and the second is not, so a reader that judged the list by
    // its first element would let it through.
    const Bytes textsWithAnInt = ByteBuilder().anyList(2).text("a").integer(1).bytes();
    const Bytes intKeyMap = ByteBuilder().byte(11).u32(1).integer(1).text("b").bytes();
    const Bytes textValueMap = ByteBuilder().byte(11).u32(1).text("a").text("b").bytes();
    const Bytes textsNotRecords = ByteBuilder().texts({"c"}).bytes();
    // A proper list header followed by a proper record, but a subtask instead of a column. The
    // bytes of a record are already tagged, so they can be appended to the header as they are.
    const Bytes subtaskAsColumn = [&] {
        ByteBuilder b;
        b.anyList(1);
        Bytes out = b.bytes();
        const Bytes sub = encode(sampleSubtask("s", true));
        out.insert(out.end(), sub.begin(), sub.end());
        return out;
    }();

    using Decode = std::function<void(const Bytes &)>;
    // These wrappers hide the record type, so that cases for different records fit into one table.
    const Decode task = [&](const Bytes &b) { decodeAs<Task>(b); };
    const Decode board = [&](const Bytes &b) { decodeAs<Board>(b); };
    const Decode node = [&](const Bytes &b) { decodeAs<BrainstormNode>(b); };
    const Decode event = [&](const Bytes &b) { decodeAs<Event>(b); };
    const Decode settings = [&](const Bytes &b) { decodeAs<UserSettings>(b); };
    const Decode stats = [&](const Bytes &b) { decodeAs<DailyStats>(b); };
    struct Case
    {
        const char *what;
        Decode decode;
        Bytes bytes;
    };
    // Integer and double are refused in both directions, although their payloads look alike: a
    // node position stored as an integer fails, and so does a colour index stored as a double.
    const Case cases[] = {
        {"task without boardId", task, split(sampleTask()).without(3).join()},
        {"task with null title", task, split(sampleTask()).with(1, null).join()},
        {"event without isPinned", event, split(sampleEvent()).without(12).join()},
        {"node without cornerRadius", node, split(sampleNode()).without(14).join()},
        {"integer where a double is due", node, split(sampleNode()).with(5, anInt).join()},
        {"double where an integer is due", board, split(sampleBoard()).with(3, aDouble).join()},
        {"text where a bool is due", board, split(sampleBoard()).with(8, aText).join()},
        {"text where a date-time is due", board, split(sampleBoard()).with(5, aText).join()},
        {"integer where an optional text is due", board,
            split(sampleBoard()).with(2, anInt).join()},
        {"list of integers as tags", task, split(sampleTask()).with(9, intList).join()},
        {"any list with an integer as tags", task,
            split(sampleTask()).with(9, textsWithAnInt).join()},
        {"list of texts as columns", board, split(sampleBoard()).with(4, textsNotRecords).join()},
        {"subtask record as a column", board, split(sampleBoard()).with(4, subtaskAsColumn).join()},
        {"map with an integer key", settings, split(sampleSettings()).with(2, intKeyMap).join()},
        {"map of texts as counts", stats, split(sampleStats()).with(5, textValueMap).join()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The type of the error matters: a runtime_error from decodeAs or an error from the byte
        // reader would not satisfy this.
        EXPECT_THROW(c.decode(c.bytes), TypeError);
    }
}

// Records written by a later version must stay readable: unknown indexes are skipped and the order
// of fields carries no meaning.
TEST_F(RecordAdaptersTest, ReadersAreTolerantOfOrderAndUnknownFields)
{
    const Payload board = split(sampleBoard());

    // A board ends at index 9, so with() appends both entries. The second one holds a whole
    // record, which the reader must step over completely to find the end of the data.
    Payload extra = board.with(30, ByteBuilder().text("future").bytes());
    extra = extra.with(200, encode(sampleSubtask("s", false)));
    EXPECT_EQ(decodeAs<Board>(extra.join()), sampleBoard());

    Payload reversed = board;
    std::reverse(reversed.fields.begin(), reversed.fields.end());
    EXPECT_EQ(decodeAs<Board>(reversed.join()), sampleBoard());

    // A later entry for the same index replaces an earlier one.
    Payload twice = board;
    // Appended directly, because with() would replace the existing name and leave no duplicate.
    // The board then has eleven entries, two of them for index 1.
    twice.fields.emplace_back(1, ByteBuilder().text("Renamed").bytes());
    EXPECT_EQ(decodeAs<Board>(twice.join()).name, "Renamed");

    // Tags written as a list of any values holding texts.
    const Bytes anyTexts = ByteBuilder().anyList(2).text("a").text("b").bytes();
    // Texts may arrive in either kind of list: as tag 9 with bare texts or as tag 10 with each
    // text tagged. Both give the same tags.
    EXPECT_EQ(
        decodeAs<Task>(split(sampleTask()).with(9, anyTexts).join()).tags, QStringList({"a", "b"}));
}

// Texts and lists of texts are made into QStrings straight from the stored bytes; what reading
// them as values checked and reported still holds.
TEST_F(RecordAdaptersTest, TextsReadFromTheStoredBytesKeepTheirChecksAndErrors)
{
    const Payload task = split(sampleTask());

    Task unicode = sampleTask();
    // The characters take two, three and four bytes in UTF-8, and the last one takes two units in
    // a QString. Treating bytes as characters would break the length or the text.
    unicode.title = QString::fromUtf8("Gr\u00fc\u00dfe, \u65e5\u672c \U0001F642");
    unicode.tags = {QString::fromUtf8("\u00e9t\u00e9"), QString()};
    EXPECT_EQ(decodeAs<Task>(encode(unicode)), unicode);

    // Malformed UTF-8 in a text and in a list of texts.
    const Bytes badText = ByteBuilder().byte(4).u32(2).byte(0xC3).byte(0x28).bytes();
    // The first element is good and the second is not, since 0xFF occurs nowhere in UTF-8. In the
    // single text above, 0xC3 announces a second byte that 0x28 cannot be.
    const Bytes badInList = ByteBuilder().byte(9).u32(2).rawText("ok").u32(1).byte(0xFF).bytes();
    // Broken text is damage to the stored data and gives a FormatError, unlike a good value of the
    // wrong kind, which gives a TypeError.
    EXPECT_THROW(decodeAs<Task>(task.with(1, badText).join()), store::FormatError);
    EXPECT_THROW(decodeAs<Task>(task.with(9, badInList).join()), store::FormatError);

    // A text or list of texts where something else is due names what it found.
    const auto typeError = [&](const Bytes &bytes) {
        // Returns the message of a TypeError so that its wording can be compared. Other exceptions
        // are not caught here and end the test.
        try {
            decodeAs<Task>(bytes);
        } catch (const TypeError &e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // The message names the record, the field index and the kind that was found, so a text taken
    // straight from the bytes must still be reported under its value name, String.
    EXPECT_EQ(typeError(task.with(11, ByteBuilder().text("7").bytes()).join()),
        "Task field 11: expected an integer, got String");
    EXPECT_EQ(typeError(task.with(7, ByteBuilder().texts({"a"}).bytes()).join()),
        "Task field 7: expected a date-time, got List<String>");
    EXPECT_EQ(typeError(task.with(10, ByteBuilder().texts({"a"}).bytes()).join()),
        "Task field 10: expected a list of records, got List<String>");

    // A later entry replaces an earlier one, whichever of them is a text.
    Payload twice = task;
    // Each added entry has a different form from what usually stands in its field: a null for the
    // description, a text for the previous column, and a list of any values for the tags. The
    // earlier result must be cleared even when it was kept in another way.
    twice.fields.emplace_back(2, Bytes {0});
    twice.fields.emplace_back(14, ByteBuilder().text("c9").bytes());
    twice.fields.emplace_back(9, ByteBuilder().anyList(1).text("z").bytes());
    const Task read = decodeAs<Task>(twice.join());
    EXPECT_EQ(read.description, std::nullopt);
    EXPECT_EQ(read.previousColumnId, QString("c9"));
    EXPECT_EQ(read.tags, QStringList {"z"});
}

// The ids that many records hold alike are made once and shared between the records read; each
// record still reads its own.
TEST_F(RecordAdaptersTest, IdsThatRecordsShareAreMadeOnce)
{
    // Both tasks start from the same sample, but they are encoded and decoded separately. Any
    // sharing seen below therefore comes from reading, not from copying the sample.
    Task a = sampleTask(), b = sampleTask();
    b.id = "t2";
    b.title = "Another card";
    const Task readA = decodeAs<Task>(encode(a)), readB = decodeAs<Task>(encode(b));
    // QString shares its buffer between copies, so equal data pointers mean one buffer. Comparing
    // the texts would prove nothing, as they are equal either way.
    EXPECT_EQ(readA.boardId.constData(), readB.boardId.constData());
    EXPECT_EQ(readA.columnId.constData(), readB.columnId.constData());
    // Here the pointer is that of the list, so the two records share the whole list of tags and
    // not just the texts in it.
    EXPECT_EQ(readA.tags.constData(), readB.tags.constData());
    EXPECT_NE(readA.title.constData(), readB.title.constData());

    // Many different ids meet in the same slots: each card keeps its own.
    std::vector<Task> written;
    // Makes 7000 different board ids, 20000 column ids and 300 labels. Board ids come round again,
    // as i = 7000 gives "board-0" once more, after many others may have taken its slot.
    for (int i = 0; i < 20000; ++i) {
        Task t = sampleTask();
        t.boardId = QStringLiteral("board-%1").arg(i % 7000);
        t.columnId = QStringLiteral("column-%1").arg(i);
        t.tags = {QStringLiteral("label-%1").arg(i % 300)};
        written.push_back(t);
    }
    // A shared slot must be compared by content before its text is used; otherwise a card would
    // get the id of another. ASSERT stops at the first wrong one instead of reporting thousands.
    for (const Task &t : written) {
        const Task got = decodeAs<Task>(encode(t));
        ASSERT_EQ(got.boardId, t.boardId);
        ASSERT_EQ(got.columnId, t.columnId);
        ASSERT_EQ(got.tags, t.tags);
    }
}

// Data that ends too early must give the engine's own range error, whichever part is missing: the
// count, an index, or some bytes of a value.
TEST_F(RecordAdaptersTest, ShortPayloadsAreRangeErrors)
{
    const Bytes full = encode(sampleBoard());
    // A board has ten fields, so nine whole pairs remain here. With the count set back to ten, the
    // data breaks off exactly where the next index should be.
    Payload nine = split(sampleBoard()).without(9);
    Bytes cut = nine.join();
    cut[1] = 10; // the count says ten, the data holds nine pairs
    // 34 is the tag of a board, 2 + 32, so the reader does reach the board's adapter in each case
    // before the data runs out.
    const std::vector<Bytes> cases = {
        {34}, // no count byte
        cut, Bytes(full.begin(), full.end() - 1), // the last value is cut short
        Bytes {34, 1, 0}, // an index without its value
    };
    for (const Bytes &bytes : cases) {
        // Written out instead of using EXPECT_THROW because the text of the error is checked too.
        // Without ADD_FAILURE, a decode that succeeds would pass unnoticed.
        try {
            decode(bytes);
            ADD_FAILURE() << "no error for " << bytes.size() << " bytes";
        } catch (const store::RangeError &e) {
            EXPECT_STREQ(e.what(), "Not enough bytes available.");
        }
    }
}

TEST_F(RecordAdaptersTest, AdapterRefusesRecordsOfAnotherType)
{
    // The registry is searched by the tag byte as stored, which is the type id plus 32.
    const store::AdapterEntry *entry = registry.lookup(kBoardTypeId + 32);
    ASSERT_NE(entry, nullptr);
    store::ValueWriter writer(registry);
    // Calls the adapter directly. Going through writeValue would choose the adapter by the type of
    // the value, and the mismatch would never arise.
    EXPECT_THROW(entry->adapter->write(writer, Value::record(sampleSubtask("s", true))), TypeError);
    EXPECT_THROW(entry->adapter->write(writer, Value("text")), TypeError);
}

// A box checks its records at open without building them (TypeAdapter::check); a record that
// the check lets through must read, and one it refuses must fail with read's own error.
TEST_F(RecordAdaptersTest, CheckingARecordAgreesWithReadingIt)
{
    const Bytes null {0};
    const Bytes anInt = ByteBuilder().integer(1).bytes();
    const Bytes aText = ByteBuilder().text("x").bytes();
    // Joins elements that are already encoded under the header of a list of any values, with the
    // count taken from the vector. An empty vector gives a list with count 0.
    const auto listOf = [&](std::vector<Bytes> elements) {
        Bytes out = ByteBuilder().anyList(uint32_t(elements.size())).bytes();
        for (const Bytes &e : elements)
            out.insert(out.end(), e.begin(), e.end());
        return out;
    };
    const Bytes subtask = encode(sampleSubtask("s", true));
    const Bytes checklist = encode(sampleChecklist());
    const Bytes comment = encode(sampleComment("k"));
    // The date of a comment is a required field, so this is a comment that a task's reader has to
    // refuse from inside a list.
    const Bytes commentWithoutDate = split(sampleComment("k")).without(2).join();
    // Puts the fault two levels down once it stands in a task: the checklist is the right record
    // and its first item is a good subtask, but the second is a comment. A check that looked just
    // at the outer tags would miss it.
    const Bytes checklistWithAComment
        = split(sampleChecklist()).with(2, listOf({subtask, comment})).join();
    const Payload task = split(sampleTask());
    struct Case
    {
        const char *what;
        Bytes bytes;
    };
    // Good and bad records are mixed without saying which is which, as the expected result is
    // whatever reading gives. A new rule in the reader needs a row here to make sure the check
    // follows it.
    const Case cases[] = {
        {"task", task.join()},
        {"subtask, checklist, comment", subtask},
        {"checklist", checklist},
        {"comment", comment},
        {"no subtasks", task.with(10, listOf({})).join()},
        {"tags as any list of texts", task.with(9, listOf({aText, aText})).join()},
        {"tags as an empty any list", task.with(9, listOf({})).join()},
        {"unknown fields", task.with(30, aText).with(200, subtask).join()},
        {"no optional fields", task.without(2).without(6).without(12).without(13).join()},
        {"null optional fields", task.with(2, null).with(12, null).join()},
        {"without boardId", task.without(3).join()},
        {"null title", task.with(1, null).join()},
        {"integer title", task.with(1, anInt).join()},
        {"a later title replaces a good one",
            [&] {
                // An integer where the title should be, after a good title. The later entry is the
                // one that counts, so a check that is satisfied by the first would let this
                // through.
                Payload p = task;
                p.fields.emplace_back(1, anInt);
                return p.join();
            }()},
        {"a later title replaces a bad one",
            [&] {
                // The other way round: a faulty title is replaced by a good one. A check that
                // gives up at the first faulty entry would refuse a record that can be read.
                Payload p = task.with(1, anInt);
                p.fields.emplace_back(1, aText);
                return p.join();
            }()},
        {"tags with an integer", task.with(9, listOf({aText, anInt})).join()},
        {"tags with a null", task.with(9, listOf({null})).join()},
        {"subtasks with a null", task.with(10, listOf({null})).join()},
        {"subtasks with a checklist", task.with(10, listOf({subtask, checklist})).join()},
        {"subtasks as texts", task.with(10, ByteBuilder().texts({"a"}).bytes()).join()},
        {"comments of the wrong record", task.with(12, listOf({subtask})).join()},
        {"a comment without its date", task.with(12, listOf({commentWithoutDate})).join()},
        {"a checklist holding a comment", task.with(13, listOf({checklistWithAComment})).join()},
        {"createdAt as text", task.with(7, aText).join()},
        {"order as a double", task.with(11, ByteBuilder().dbl(7).bytes()).join()},
        {"order out of range", task.with(11, ByteBuilder().integer(1e300).bytes()).join()},
        {"cut short",
            [&] {
                // Ends inside the last value, so the check must notice missing bytes even in a
                // field whose contents it does not need.
                Bytes b = task.join();
                b.resize(b.size() - 3);
                return b;
            }()},
    };
    // Turns a run into one line of text. For an error it holds the actual exception type and the
    // message; for success, the number of bytes used, so a check that stops too early or too late
    // differs as well.
    const auto outcome = [&](const Bytes &bytes, bool check) {
        store::ValueReader reader(bytes, registry);
        try {
            if (check)
                reader.checkValue();
            else
                (void)reader.readValue();
        } catch (const std::exception &e) {
            return std::string(typeid(e).name()) + ": " + e.what();
        }
        return "read " + std::to_string(reader.position()) + " bytes";
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The type names depend on the compiler, but both sides come from the same run, so they
        // can be compared.
        EXPECT_EQ(outcome(c.bytes, true), outcome(c.bytes, false));
    }
}

TEST(RegisterAppAdaptersTest, RegistersOnceInTheGivenOrder)
{
    std::vector<int> ids;
    for (const auto &adapter : appAdapters())
        ids.push_back(adapter->typeId());
    // The list fixes the type ids as well as the order. The ids are part of the stored format:
    // changing one makes records already on disk unreadable or hands them to another adapter.
    EXPECT_EQ(ids, (std::vector<int> {0, 1, 5, 11, 12, 2, 6, 3, 7, 20, 4, 8, 9, 10, 21, 22}));

    store::AdapterRegistry registry;
    registerAppAdapters(registry);
    // 34 is the board's id 2 plus 32, and 54 further down is the space member's 22 plus 32. 45
    // would be id 13, which no adapter in the list has.
    const store::AdapterEntry *board = registry.lookup(34);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->adapter->valueType(), std::type_index(typeid(Board)));
    EXPECT_EQ(registry.lookup(54)->adapter->valueType(), std::type_index(typeid(SpaceMember)));
    EXPECT_EQ(registry.lookup(45), nullptr);

    EXPECT_NO_THROW(registerAppAdapters(registry));
    // After the second call both the entry and the adapter in it are the same objects as before,
    // so pointers taken earlier stay valid.
    EXPECT_EQ(registry.lookup(34), board);
    EXPECT_EQ(registry.lookup(34)->adapter, board->adapter); // nothing replaced

    // An id held by an adapter of another record type is a clash, not something to skip.
    store::AdapterRegistry clashing;
    clashing.registerAdapter(appAdapters()[0]); // Event's adapter under id 0
    // Claims id 9 for subtasks. Among the app's adapters, 9 belongs to Tag, whose stored tag is
    // 41, while subtasks have 5.
    class Other : public store::RecordAdapter<Subtask>
    {
    public:
        int typeId() const override { return 9; }
        Subtask readRecord(store::ValueReader &) const override { return {}; }
        void writeRecord(store::ValueWriter &, const Subtask &) const override { }
    };
    clashing.registerAdapter(std::make_shared<Other>());
    // Event under id 0 was registered first and is the same record type, so it may be skipped. The
    // clash at 9 has to throw, or labels would later be read as subtasks.
    EXPECT_THROW(registerAppAdapters(clashing), store::ZellError);
}

} // namespace
} // namespace tav::model

namespace tav::model {
namespace {

// The adapters in the engine itself: records put into a box come back after the box is
// closed and opened again from its file.
TEST(RecordAdaptersEngineTest, RecordsSurviveReopeningTheirBox)
{
    // Declared before the engine, so the directory is removed after the engine is gone.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    store::Zell engine;
    // Sets the directory in which openBox places its files, so it has to come first. The adapters
    // must also be known before a box with records is opened.
    engine.initDatabase(dir.path().toStdString());
    registerAppAdapters(engine);
    registerAppAdapters(engine); // a second call changes nothing

    // The tasks box is bound to one record type, while the settings box takes any value. Both ways
    // of opening a box have to find the adapters.
    auto tasks = engine.openBox("tasks", store::ValueType::of<Task>());
    tasks->put(std::string("t1"), Value::record(sampleTask()));
    auto settings = engine.openBox("settings", store::ValueType::any());
    settings->put(std::string(kUserSettingsKey), Value::record(sampleSettings()));
    // Closing drops the records held in memory, so the reads after this have to decode them from
    // the files.
    engine.closeAllBoxes();

    tasks = engine.openBox("tasks", store::ValueType::of<Task>());
    const Value task = tasks->get(std::string("t1"));
    // Fatal, because the next line follows the pointer.
    ASSERT_NE(task.asRecord<Task>(), nullptr);
    EXPECT_EQ(*task.asRecord<Task>(), sampleTask());
    settings = engine.openBox("settings", store::ValueType::any());
    const Value s = settings->get(std::string(kUserSettingsKey));
    ASSERT_NE(s.asRecord<UserSettings>(), nullptr);
    EXPECT_EQ(*s.asRecord<UserSettings>(), sampleSettings());
    engine.closeAllBoxes();

    // Without an argument, the adapters go into the engine shared by the whole process. They stay
    // there after the test, so the call has to bear being repeated.
    EXPECT_NO_THROW(registerAppAdapters());
    EXPECT_NO_THROW(registerAppAdapters());
    EXPECT_NE(store::Zell::instance().registry().lookup(kSpaceMemberTypeId + 32), nullptr);
}

} // namespace
} // namespace tav::model
