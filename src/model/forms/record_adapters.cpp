/*
 * Translates the app's records to and from the store's binary form, one adapter per record type.
 * To write, an adapter streams its fields into FieldWriter, which numbers them by position; to
 * read, it loads the record into a FieldTable and takes each field by that same number. Some
 * adapters also override check, which tests the stored shapes against a list of rules and builds
 * the record only when they may not fit. The write chain, the read indices and the rules of a type
 * must therefore change together. registerAppAdapters puts the adapters into a registry.
 */
#include "model/forms/record_adapters.h"

#include "base/date_time.h"
#include "base/errors.h"
#include "model/records/board.h"
#include "model/records/brainstorm.h"
#include "model/records/brainstorm_node.h"
#include "model/records/daily_stats.h"
#include "model/records/event.h"
#include "model/records/folder.h"
#include "model/records/space.h"
#include "model/records/tag.h"
#include "model/records/task.h"
#include "model/records/user_settings.h"
#include "store/adapter_registry.h"
#include "store/builtin_adapters.h"
#include "store/type_adapter.h"
#include "store/value.h"
#include "store/value_reader.h"
#include "store/value_writer.h"
#include "store/zell.h"

#include <array>
#include <cassert>
#include <exception>
#include <span>
#include <string>
#include <typeindex>

namespace tav::model {

namespace {

using store::Value;
using store::ValueReader;
using store::ValueWriter;
using Kind = Value::Kind;

// ---- values of fields -------------------------------------------------------------------------

Value text(const QString &s)
{
    return Value(s.toStdString());
}

// An unset optional becomes a null value, which FieldTable::optText turns back into nullopt. An
// empty string stays a text, so the two remain distinct after a round trip.
Value optText(const std::optional<QString> &s)
{
    return s ? text(*s) : Value();
}

Value integer(qint64 v)
{
    return Value(static_cast<int64_t>(v));
}

Value dateTime(const DateTime &d)
{
    // The microseconds and the UTC flag are the two parts FieldTable::dateTime rebuilds a DateTime
    // from; without the flag a local time and a UTC time would read back alike.
    return Value(store::ZellDateTime {d.microsecondsSinceEpoch(), d.isUtc(), false});
}

Value optDateTime(const std::optional<DateTime> &d)
{
    return d ? dateTime(*d) : Value();
}

Value texts(const QStringList &list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return Value::textList(std::move(out));
}

// An empty list is written as an empty list, not as null. Required fields such as a task's
// subtasks depend on that, since reading them rejects null.
template <typename T> Value records(const QList<T> &list)
{
    Value::List out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const T &r : list)
        out.push_back(Value::record<T>(r));
    return Value::list(std::move(out));
}

// Values other than QString go through integer(), so V must convert to qint64. QMap iterates in
// ascending key order, so equal maps give their entries in the same order.
template <typename V> Value map(const QMap<QString, V> &m)
{
    Value::Map out;
    out.reserve(static_cast<size_t>(m.size()));
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        if constexpr (std::is_same_v<V, QString>)
            out.emplace_back(text(it.key()), text(it.value()));
        else
            out.emplace_back(text(it.key()), integer(it.value()));
    }
    return Value::map(std::move(out));
}

QString toQString(const std::string &s)
{
    return QString::fromStdString(s);
}

// Tags of stored values.
constexpr uint8_t kNullTag = 0, kIntTag = 1, kBoolTag = 3, kTextTag = 4, kTextListTag = 9,
                  kListTag = 10, kDateTimeTag = 18, kMixed = 0xFF;

// Writes the field count and then each field as its index and a tagged value, in ascending
// index order.
class FieldWriter
{
public:
    // The count goes out before the first field, so it has to be known up front. In writeRecord
    // the writer is a temporary that lives to the end of the whole << chain, which is why its
    // destructor can compare the fields written with this count.
    FieldWriter(ValueWriter &writer, uint8_t count)
        : m_writer(writer)
        , m_count(count)
    {
        m_writer.writeByte(count);
    }
    // Every field written, unless a write failed on the way.
    ~FieldWriter() { assert(m_next == m_count || std::uncaught_exceptions() > 0); }

    // A field's index is nothing but its place in the chain. A value inserted in the middle would
    // shift the indices after it, and stored records would then be read into the wrong fields; a
    // new field belongs at the end, with the count raised.
    FieldWriter &operator<<(const Value &value)
    {
        m_writer.writeByte(m_next++);
        m_writer.writeValue(value);
        return *this;
    }

private:
    ValueWriter &m_writer;
    [[maybe_unused]] uint8_t m_count; // read by the assertion only
    uint8_t m_next = 0;
};

// Texts that many records hold alike (the ids of boards, columns, labels, members; a priority;
// a card's list of labels), made once per reading thread and then shared, as QString and
// QStringList share their data, instead of once per record. A slot per hash of the stored bytes;
// a text that meets another in its slot replaces it. Only short texts are kept.
template <typename T> class SharedForms
{
public:
    // The key is the stored value whole, with its tag and length bytes, and make runs only when
    // the slot does not hold that key. The result is a copy that shares its data with the cached
    // form.
    template <typename Make> static T get(std::span<const uint8_t> stored, Make &&make)
    {
        // The limit counts the tag byte and the four length bytes too, so a single text is cached
        // up to 160 - 5 = 155 bytes of UTF-8. Longer ones are built afresh each time.
        if (stored.size() > kLongest)
            return make();
        // Each thread has its own table for each T, so no lock is needed, and the table goes when
        // the thread ends.
        thread_local SharedForms forms;
        const std::string_view key(reinterpret_cast<const char *>(stored.data()), stored.size());
        // The mask keeps the low 12 bits of the hash as the slot number: a hash of 4100 gives 4100
        // & 4095 = slot 4.
        Slot &slot = forms.m_slots[std::hash<std::string_view> {}(key) & (kSlots - 1)];
        // Different texts can land in one slot, so the hash alone proves nothing; the bytes are
        // compared before the form is handed out.
        if (!slot.used || slot.key != key) {
            slot.key.assign(key);
            slot.form = make();
            slot.used = true;
        }
        return slot.form;
    }

private:
    // Must stay a power of two, because get() masks the hash with kSlots - 1 instead of dividing.
    static constexpr size_t kSlots = 4096;
    static constexpr size_t kLongest = 160;
    struct Slot
    {
        std::string key;
        T form;
        bool used = false;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
};

// The fields of one record as read: the value under each known index, null where none was
// read. Accessors check the kind and throw TypeError.
class FieldTable
{
public:
    // Sizes the arrays here and in fieldsFit. BrainstormNode uses all 23, so a 24th field there
    // needs this raised first.
    static constexpr size_t kMaxFields = 23;

    // Texts and lists of texts are kept as views of the reader's bytes (checked as reading
    // them checks them) and made into QStrings straight from there; every other field is read
    // as a value. The table lives inside one readRecord call, while the bytes are there.
    FieldTable(ValueReader &reader, const char *record, size_t fieldCount)
        : m_record(record)
        , m_registry(&reader.registry())
    {
        assert(fieldCount <= kMaxFields);
        const uint8_t n = reader.readByte();
        // The count comes from the stored record, not from fieldCount, so a record may hold fewer
        // fields than the adapter knows, or more. Fields not met stay null.
        for (unsigned k = 0; k < n; ++k) {
            const uint8_t index = reader.readByte();
            // Taken before the tag is read, so that a view starts at its tag byte; text() and
            // texts() look at that byte to tell what they hold.
            const size_t at = reader.position();
            // Peeks at the tag without moving the reader. At the end of the bytes 0 stands in,
            // which leads to readValue below, so the reader itself meets the end of its input.
            const uint8_t tag = reader.remaining() > 0 ? reader.data()[at] : 0;
            if (tag == kTextTag || tag == kTextListTag) {
                // Moves the reader past the value, also for an index the adapter does not know;
                // the next entry could not be found otherwise.
                reader.checkValue();
                if (index < fieldCount) { // a later entry replaces an earlier one
                    // A field lives either in m_values or in m_views. If index 3 came first as an
                    // integer and again as a text, the integer has to go, and the branch below
                    // clears the view in the opposite case.
                    m_values[index] = Value();
                    m_views[index] = {reader.data() + at, reader.position() - at};
                }
                continue;
            }
            Value value = reader.readValue();
            if (index < fieldCount) {
                m_values[index] = std::move(value);
                m_views[index] = {};
            }
        }
    }

    // The first path decodes straight from the record's bytes. The second serves a text that
    // require() has meanwhile turned into a value, and throws for null or another kind.
    QString text(int i) const
    {
        const std::span<const uint8_t> v = view(i);
        if (!v.empty() && v[0] == kTextTag)
            return utf8At(v.data() + 1);
        return toQString(require(i, Kind::Text, "text").asText());
    }

    // The fallback stands in for a missing or null field only; a field of another kind still
    // throws. The same holds for the other overloads that take a fallback.
    QString text(int i, const char *fallback) const
    {
        return present(i) ? text(i) : QString::fromUtf8(fallback);
    }

    // Missing and null are not told apart: both give nullopt.
    std::optional<QString> optText(int i) const
    {
        if (!present(i))
            return std::nullopt;
        return text(i);
    }

    qint64 integer(int i) const { return require(i, Kind::Int, "an integer").asInt(); }

    qint64 integer(int i, qint64 fallback) const { return present(i) ? integer(i) : fallback; }

    std::optional<qint64> optInteger(int i) const
    {
        if (!present(i))
            return std::nullopt;
        return integer(i);
    }

    // The kind must match exactly. A number stored as an integer is not widened to a double here
    // but raises a TypeError.
    double number(int i) const { return require(i, Kind::Double, "a double").asDouble(); }

    double number(int i, double fallback) const { return present(i) ? number(i) : fallback; }

    bool boolean(int i) const { return require(i, Kind::Bool, "a bool").asBool(); }

    bool boolean(int i, bool fallback) const { return present(i) ? boolean(i) : fallback; }

    DateTime dateTime(int i) const
    {
        const store::ZellDateTime &d = require(i, Kind::DateTime, "a date-time").asDateTime();
        return DateTime(d.microsecondsSinceEpoch, d.isUtc);
    }

    std::optional<DateTime> optDateTime(int i) const
    {
        if (!present(i))
            return std::nullopt;
        return dateTime(i);
    }

    // A list of texts: written as such, or as a list of any values holding texts only.
    QStringList texts(int i) const
    {
        QStringList out;
        const std::span<const uint8_t> view = this->view(i);
        // The bytes after the tag are a count, then each text as a four-byte length and its UTF-8.
        // For "ab" and "c" the count is 2, and the first step moves p by 4 + 2 = 6 to the second
        // length. The walk has no bounds test of its own because checkValue went over these bytes
        // when the table was built.
        if (!view.empty() && view[0] == kTextListTag) {
            const uint8_t *p = view.data() + 1;
            const uint32_t n = load32(p);
            p += 4;
            out.reserve(static_cast<qsizetype>(n));
            for (uint32_t k = 0; k < n; ++k) {
                out.append(utf8At(p));
                p += 4 + load32(p);
            }
            return out;
        }
        const Value &v = require(i, "a list of texts");
        // Reached once require() has replaced the view by a value, since the table keeps a text
        // list as a view at first.
        if (v.kind() == Kind::TextList) {
            out.reserve(static_cast<qsizetype>(v.asTextList().size()));
            for (const std::string &s : v.asTextList())
                out.append(toQString(s));
            return out;
        }
        if (v.kind() != Kind::List)
            wrongKind(i, "a list of texts", v);
        out.reserve(static_cast<qsizetype>(v.asList().size()));
        // A single element that is not a text fails the whole field; the error then names that
        // element's type rather than the list's.
        for (const Value &e : v.asList()) {
            if (e.kind() != Kind::Text)
                wrongKind(i, "a list of texts", e);
            out.append(toQString(e.asText()));
        }
        return out;
    }

    // The nullopt argument carries no data; it selects this overload, which takes a missing or
    // null field as an empty list. records() and map() follow the same pattern.
    QStringList texts(int i, std::nullopt_t) const { return present(i) ? texts(i) : QStringList(); }

    // The same for fields that many records hold alike (see SharedForms).
    QString sharedText(int i) const
    {
        // Gives the same result as text(i), built at most once while its slot keeps it. It pays
        // for values that recur; ids unique to a record would only push others out of their slots,
        // so those use text().
        const std::span<const uint8_t> v = view(i);
        if (!v.empty() && v[0] == kTextTag)
            return SharedForms<QString>::get(v, [&] { return utf8At(v.data() + 1); });
        return text(i);
    }

    std::optional<QString> optSharedText(int i) const
    {
        if (!present(i))
            return std::nullopt;
        return sharedText(i);
    }

    QStringList sharedTexts(int i) const
    {
        const std::span<const uint8_t> v = view(i);
        // The key spans the whole stored list, so two records share a form only if they hold the
        // same texts in the same order. The lambda decodes the list only when the cache has no
        // match.
        if (!v.empty() && v[0] == kTextListTag)
            return SharedForms<QStringList>::get(v, [&] { return texts(i); });
        return texts(i);
    }

    // A list of any values whose elements are all records of type T.
    template <typename T> QList<T> records(int i) const
    {
        const Value &v = require(i, Kind::List, "a list of records");
        QList<T> out;
        out.reserve(static_cast<qsizetype>(v.asList().size()));
        for (const Value &e : v.asList()) {
            // asRecord gives null for an element that is not a T, and the field then fails as a
            // whole instead of dropping that element.
            const T *r = e.asRecord<T>();
            if (!r)
                wrongKind(i, "a list of records", e);
            out.append(*r);
        }
        return out;
    }

    template <typename T> QList<T> records(int i, std::nullopt_t) const
    {
        return present(i) ? records<T>(i) : QList<T>();
    }

    // A map of texts to texts (V = QString) or to integers (V = qint64).
    template <typename V> QMap<QString, V> map(int i) const
    {
        const Value &v = require(i, Kind::Map, "a map");
        QMap<QString, V> out;
        // Key and value kinds are tested pair by pair, so the first wrong one throws. If a key
        // occurs twice, insert replaces the earlier value and the last one counts.
        for (const auto &[key, value] : v.asMap()) {
            if (key.kind() != Kind::Text)
                wrongKind(i, "a map with text keys", key);
            if constexpr (std::is_same_v<V, QString>) {
                if (value.kind() != Kind::Text)
                    wrongKind(i, "a map of texts", value);
                out.insert(toQString(key.asText()), toQString(value.asText()));
            } else {
                if (value.kind() != Kind::Int)
                    wrongKind(i, "a map of integers", value);
                out.insert(toQString(key.asText()), value.asInt());
            }
        }
        return out;
    }

    template <typename V> QMap<QString, V> map(int i, std::nullopt_t) const
    {
        return present(i) ? map<V>(i) : QMap<QString, V>();
    }

private:
    static uint32_t load32(const uint8_t *p)
    {
        // Puts the number together byte by byte, lowest first, so neither alignment nor the
        // machine's byte order matters: 2C 01 00 00 gives 44 + 256 = 300.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    // The text whose uint32 length is at p (checked when the table was read).
    static QString utf8At(const uint8_t *p)
    {
        return QString::fromUtf8(
            reinterpret_cast<const char *>(p + 4), static_cast<qsizetype>(load32(p)));
    }

    // The index is not checked: it must be from 0 to kMaxFields - 1, as must the index for
    // m_values.
    std::span<const uint8_t> view(int i) const { return m_views[static_cast<size_t>(i)]; }

    bool present(int i) const
    {
        // An empty text counts as present, because its view still holds the tag and length bytes.
        return !view(i).empty() || !m_values[static_cast<size_t>(i)].isNull();
    }

    const Value &require(int i, const char *expected) const
    {
        const std::span<const uint8_t> view = this->view(i);
        if (!view.empty()) {
            // A text or list of texts asked for as something else: read as a value, so that the
            // error names what is there.
            ValueReader reader(view, *m_registry);
            // The small reader covers this one view, so the main reader keeps its place. From here
            // on the field is held as a value and its view is cleared, which keeps the rule of one
            // place per field; the members are mutable because the accessors are const.
            m_values[static_cast<size_t>(i)] = reader.readValue();
            m_views[static_cast<size_t>(i)] = {};
        }
        const Value &v = m_values[static_cast<size_t>(i)];
        // A field that was never stored ends here too, so for a required field missing and null
        // give the same error.
        if (v.isNull())
            throw TypeError(
                m_record + " field " + std::to_string(i) + ": expected " + expected + ", got null");
        return v;
    }

    // Fetches through the overload above, so null is reported before the kind is compared.
    const Value &require(int i, Kind kind, const char *expected) const
    {
        const Value &v = require(i, expected);
        if (v.kind() != kind)
            wrongKind(i, expected, v);
        return v;
    }

    // Builds the one form these errors share, such as "Task field 11: expected an integer, got"
    // and the type found, so the record and index can be traced to the adapter's readRecord.
    [[noreturn]] void wrongKind(int i, const char *expected, const Value &got) const
    {
        throw TypeError(m_record + " field " + std::to_string(i) + ": expected " + expected
            + ", got " + got.typeName());
    }

    std::string m_record;
    const store::AdapterRegistry *m_registry;
    mutable std::array<Value, kMaxFields> m_values;
    mutable std::array<std::span<const uint8_t>, kMaxFields> m_views {};
};

// ---- checking a record at open without building it ----------------------------------------------

// What readRecord asks of one field through FieldTable. Opt: null or missing is fine.
enum class Rule : uint8_t {
    Text,
    OptText,
    Int,
    Bool,
    DateTime,
    OptDateTime,
    Texts, // a text list, or a list of texts
    OptTexts,
    Records, // a list of records of one type
    OptRecords,
};

// A rule stands at the index of its field. recordType keeps its default of void for the other
// rules, which do not look at it.
struct FieldRule
{
    Rule rule;
    std::type_index recordType = typeid(void); // for Records and OptRecords
};

// The shape of one field's value as stored: its tag and, for a list, its length and the tag
// all its elements share (0xFF when they differ).
struct FieldShape
{
    // Starts as the null tag, so a field the record does not hold is judged as null, just as
    // FieldTable treats it.
    uint8_t tag = 0;
    uint8_t elementTag = 0;
    uint32_t elements = 0;
};

// Judges by tags alone, without decoding the value. A required field with a null shape fails its
// rule, and the Opt rules accept it.
bool fits(const FieldShape &shape, const FieldRule &rule, const store::AdapterRegistry &registry)
{
    // An empty list has no element to object to, so it fits a list rule whatever its element tag.
    // Mixed elements are refused even if each might be acceptable, which only sends the record to
    // the full read.
    const auto listOf = [&](auto elementFits) {
        return shape.tag == kListTag
            && (shape.elements == 0
                || (shape.elementTag != kMixed && elementFits(shape.elementTag)));
    };
    const auto isDateTime = [&](uint8_t tag) {
        if (tag != kDateTimeTag)
            return false;
        // The tag number is not enough: the registry decides which adapter answers to it, and only
        // a DateTimeAdapter yields the value that FieldTable::dateTime expects.
        const store::AdapterEntry *e = registry.lookup(tag);
        return e && dynamic_cast<const store::DateTimeAdapter *>(e->adapter.get()) != nullptr;
    };
    const bool absent = shape.tag == kNullTag;
    switch (rule.rule) {
    case Rule::Text:
        return shape.tag == kTextTag;
    case Rule::OptText:
        return absent || shape.tag == kTextTag;
    case Rule::Int:
        return shape.tag == kIntTag;
    case Rule::Bool:
        return shape.tag == kBoolTag;
    case Rule::DateTime:
        return isDateTime(shape.tag);
    case Rule::OptDateTime:
        return absent || isDateTime(shape.tag);
    case Rule::Texts:
    case Rule::OptTexts:
        if (absent)
            return rule.rule == Rule::OptTexts;
        // Two stored forms pass, matching FieldTable::texts: the compact text list, and a general
        // list whose elements all carry the text tag.
        return shape.tag == kTextListTag || listOf([](uint8_t t) { return t == kTextTag; });
    case Rule::Records:
    case Rule::OptRecords:
        if (absent)
            return rule.rule == Rule::OptRecords;
        return listOf([&](uint8_t t) {
            // The element tag is resolved through the registry to a value type. A tag nobody
            // registered, or one for another record type, does not fit.
            const store::AdapterEntry *e = registry.lookup(t);
            return e && e->adapter->valueType() == rule.recordType;
        });
    }
    return false;
}

// Reads past a record's fields as FieldTable does (the same decoding errors, in the same order,
// through ValueReader::checkValue) without building them, and tells whether readRecord would
// accept them: every field of the kind its rule asks for. False means "not sure", never "it
// fails": the caller then reads the record whole, which throws what reading it throws.
bool fieldsFit(ValueReader &reader, std::span<const FieldRule> rules)
{
    // Indexed by rule number, so rules may hold at most kMaxFields entries.
    std::array<FieldShape, FieldTable::kMaxFields> shapes {};
    const uint8_t n = reader.readByte();
    for (unsigned k = 0; k < n; ++k) {
        const uint8_t index = reader.readByte();
        // Remembers where the tag is, because checkValue moves the reader past the value before it
        // is known whether the field matters.
        const size_t at = reader.position();
        ValueReader::ListShape list;
        reader.checkValue(list);
        // The value has already been checked and passed over, so an unknown index is left out of
        // the judgement but not out of the decoding check.
        if (index >= rules.size())
            continue;
        FieldShape shape;
        shape.tag = reader.data()[at];
        if (shape.tag == kListTag) {
            shape.elements = list.elements;
            shape.elementTag = list.elementTag;
        }
        shapes[index] = shape; // a later entry replaces an earlier one
    }
    // Judged only after the last entry is read: a later entry may replace one that did not fit,
    // and decoding errors have to come before errors of kind.
    for (size_t i = 0; i < rules.size(); ++i) {
        if (!fits(shapes[i], rules[i], reader.registry()))
            return false;
    }
    return true;
}

// An adapter of one record type. A value of another type is a type error, like every other
// value of the wrong kind.
template <typename T, int Id> class Adapter : public store::RecordAdapter<T>
{
public:
    int typeId() const override { return Id; }

    void write(ValueWriter &writer, const Value &value) const override
    {
        // The pointer is null when the value holds something other than a T; the test keeps
        // writeRecord from being called without a record.
        const T *record = value.asRecord<T>();
        if (!record)
            throw TypeError("The adapter of typeId " + std::to_string(Id) + " cannot write "
                + value.typeName());
        this->writeRecord(writer, *record);
    }

protected:
    // A check for adapters whose readRecord only takes fields through FieldTable: the fields
    // are checked against their rules, and only a record that may not fit them is read whole.
    void checkByRules(ValueReader &reader, std::span<const FieldRule> rules) const
    {
        // Kept because fieldsFit reads to the end of the fields even when it answers false; the
        // full read must begin at the count byte again.
        const size_t start = reader.position();
        if (fieldsFit(reader, rules))
            return;
        // The record read here is thrown away. What counts is whether reading it throws: a
        // doubtful record that reads well passes the check after all.
        reader.seek(start);
        (void)this->read(reader);
    }
};

// ---- the adapters -----------------------------------------------------------------------------

class EventAdapter final : public Adapter<Event, kEventTypeId>
{
public:
    Event readRecord(ValueReader &reader) const override
    {
        // The 17 has to equal the count given to FieldWriter below: an index at or above it is
        // skipped on reading, and the field would then look missing.
        const FieldTable f(reader, "Event", 17);
        Event e;
        e.id = f.text(0);
        e.title = f.text(1);
        e.description = f.optText(2);
        e.startDate = f.dateTime(3);
        e.endDate = f.dateTime(4);
        // Times of day and the category recur across many events, so they go through the shared
        // forms; id, title and description are made for each record.
        e.startTime = f.optSharedText(5);
        e.endTime = f.optSharedText(6);
        e.category = f.sharedText(7);
        e.colorIndex = f.integer(8);
        e.reminder = f.optText(9);
        e.isAllDay = f.boolean(10);
        e.recurrence = f.optText(11);
        e.isPinned = f.boolean(12);
        e.pinnedWeekday = f.optInteger(13);
        e.tags = f.sharedTexts(14);
        // The double fallback lets an event without this field load with 0.0; null is treated
        // alike.
        e.sortOrder = f.number(15, 0.0);
        e.spaceId = f.optSharedText(16);
        return e;
    }

    void writeRecord(ValueWriter &writer, const Event &e) const override
    {
        // The order of this chain is the stored format: the n-th value, counted from 0, is what
        // readRecord takes as field n.
        FieldWriter(writer, 17) << text(e.id) << text(e.title) << optText(e.description)
                                << dateTime(e.startDate) << dateTime(e.endDate)
                                << optText(e.startTime) << optText(e.endTime) << text(e.category)
                                << integer(e.colorIndex) << optText(e.reminder) << Value(e.isAllDay)
                                << optText(e.recurrence) << Value(e.isPinned)
                                << (e.pinnedWeekday ? integer(*e.pinnedWeekday) : Value())
                                << texts(e.tags) << Value(e.sortOrder) << optText(e.spaceId);
    }
};

class TaskAdapter final : public Adapter<Task, kTaskTypeId>
{
public:
    Task readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "Task", 15);
        Task t;
        t.id = f.text(0);
        t.title = f.text(1);
        t.description = f.optText(2);
        t.boardId = f.sharedText(3);
        t.columnId = f.sharedText(4);
        t.priority = f.sharedText(5);
        t.deadline = f.optDateTime(6);
        t.createdAt = f.dateTime(7);
        t.completedAt = f.optDateTime(8);
        t.tags = f.sharedTexts(9);
        t.subtasks = f.records<Subtask>(10);
        t.order = f.integer(11);
        // The last three fields may be missing. A task stored with 12 fields, 0 to 11, still
        // loads, with no comments, no checklists and no previous column.
        t.comments = f.records<Comment>(12, std::nullopt);
        t.checklists = f.records<Checklist>(13, std::nullopt);
        t.previousColumnId = f.optSharedText(14);
        return t;
    }

    void check(ValueReader &reader) const override
    {
        // Rule n must ask what readRecord asks of field n. A rule stricter than the reader merely
        // costs a full read, but a laxer one would let a record pass here that throws later.
        // Shared texts use the plain text rules, since sharing changes how a value is built and
        // not what is accepted.
        static const std::array<FieldRule, 15> rules = {FieldRule {Rule::Text},
            FieldRule {Rule::Text}, FieldRule {Rule::OptText}, FieldRule {Rule::Text},
            FieldRule {Rule::Text}, FieldRule {Rule::Text}, FieldRule {Rule::OptDateTime},
            FieldRule {Rule::DateTime}, FieldRule {Rule::OptDateTime}, FieldRule {Rule::Texts},
            FieldRule {Rule::Records, typeid(Subtask)}, FieldRule {Rule::Int},
            FieldRule {Rule::OptRecords, typeid(Comment)},
            FieldRule {Rule::OptRecords, typeid(Checklist)}, FieldRule {Rule::OptText}};
        checkByRules(reader, rules);
    }

    void writeRecord(ValueWriter &writer, const Task &t) const override
    {
        // Comments and checklists are written even when empty, as empty lists, although reading
        // would accept null for them.
        FieldWriter(writer, 15) << text(t.id) << text(t.title) << optText(t.description)
                                << text(t.boardId) << text(t.columnId) << text(t.priority)
                                << optDateTime(t.deadline) << dateTime(t.createdAt)
                                << optDateTime(t.completedAt) << texts(t.tags)
                                << records(t.subtasks) << integer(t.order) << records(t.comments)
                                << records(t.checklists) << optText(t.previousColumnId);
    }
};

class BoardAdapter final : public Adapter<Board, kBoardTypeId>
{
public:
    Board readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "Board", 10);
        Board b;
        b.id = f.text(0);
        b.name = f.text(1);
        b.description = f.optText(2);
        b.colorIndex = f.integer(3);
        b.columns = f.records<BoardColumn>(4);
        b.createdAt = f.dateTime(5);
        b.doneColumnId = f.optText(6);
        b.spaceId = f.optText(7);
        // Only this plain field has a fallback; doneColumnId, spaceId and folderId are optional in
        // the record itself and stay unset when missing.
        b.isFavorite = f.boolean(8, false);
        b.folderId = f.optText(9);
        return b;
    }

    void writeRecord(ValueWriter &writer, const Board &b) const override
    {
        FieldWriter(writer, 10) << text(b.id) << text(b.name) << optText(b.description)
                                << integer(b.colorIndex) << records(b.columns)
                                << dateTime(b.createdAt) << optText(b.doneColumnId)
                                << optText(b.spaceId) << Value(b.isFavorite) << optText(b.folderId);
    }
};

class BrainstormNodeAdapter final : public Adapter<BrainstormNode, kBrainstormNodeTypeId>
{
public:
    BrainstormNode readRecord(ValueReader &reader) const override
    {
        // Fills the table to its limit, kMaxFields.
        const FieldTable f(reader, "BrainstormNode", 23);
        BrainstormNode n;
        n.id = f.text(0);
        n.label = f.text(1);
        n.colorIndex = f.integer(2);
        // Size, shape and the mindmap's id repeat from node to node and are shared; label, image
        // path and pen points are made for each node.
        n.size = f.sharedText(3);
        n.parentId = f.optText(4);
        n.x = f.number(5);
        n.y = f.number(6);
        n.mindmapId = f.sharedText(7);
        n.shape = f.sharedText(8);
        n.imagePath = f.optText(9);
        n.width = f.number(10);
        n.height = f.number(11);
        n.connectedTo = f.texts(12);
        n.description = f.optText(13);
        n.cornerRadius = f.number(14);
        n.strokeColorIndex = f.integer(15);
        n.strokeWidth = f.number(16);
        n.fontSize = f.number(17);
        n.connections = f.texts(18);
        n.rotation = f.number(19);
        n.opacity = f.number(20);
        // A node without a fill index gets -1, while the stroke's index in field 15 is required.
        n.fillColorIndex = f.integer(21, -1);
        n.penPoints = f.optText(22);
        return n;
    }

    void writeRecord(ValueWriter &writer, const BrainstormNode &n) const override
    {
        FieldWriter(writer, 23) << text(n.id) << text(n.label) << integer(n.colorIndex)
                                << text(n.size) << optText(n.parentId) << Value(n.x) << Value(n.y)
                                << text(n.mindmapId) << text(n.shape) << optText(n.imagePath)
                                << Value(n.width) << Value(n.height) << texts(n.connectedTo)
                                << optText(n.description) << Value(n.cornerRadius)
                                << integer(n.strokeColorIndex) << Value(n.strokeWidth)
                                << Value(n.fontSize) << texts(n.connections) << Value(n.rotation)
                                << Value(n.opacity) << integer(n.fillColorIndex)
                                << optText(n.penPoints);
    }
};

class DailyStatsAdapter final : public Adapter<DailyStats, kDailyStatsTypeId>
{
public:
    DailyStats readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "DailyStats", 6);
        DailyStats s;
        s.id = f.text(0);
        s.date = f.dateTime(1);
        s.tasksCompleted = f.integer(2);
        s.focusMinutes = f.integer(3);
        s.eventsAttended = f.integer(4);
        // Without the nullopt argument the map is required: null or a missing field throws, and an
        // empty map is fine.
        s.categoryBreakdown = f.map<qint64>(5);
        return s;
    }

    void writeRecord(ValueWriter &writer, const DailyStats &s) const override
    {
        FieldWriter(writer, 6) << text(s.id) << dateTime(s.date) << integer(s.tasksCompleted)
                               << integer(s.focusMinutes) << integer(s.eventsAttended)
                               << map(s.categoryBreakdown);
    }
};

class SubtaskAdapter final : public Adapter<Subtask, kSubtaskTypeId>
{
public:
    Subtask readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "Subtask", 3);
        // Values in braces are evaluated from left to right, so the lowest faulty index is the one
        // reported. They fill the members in order of declaration, so reordering the struct's
        // members would change what each field means.
        return {f.text(0), f.text(1), f.boolean(2)};
    }

    void check(ValueReader &reader) const override
    {
        // Three required fields; a null in one of them leads to the full read, which then throws.
        static const std::array<FieldRule, 3> rules
            = {FieldRule {Rule::Text}, FieldRule {Rule::Text}, FieldRule {Rule::Bool}};
        checkByRules(reader, rules);
    }

    void writeRecord(ValueWriter &writer, const Subtask &s) const override
    {
        FieldWriter(writer, 3) << text(s.id) << text(s.title) << Value(s.isCompleted);
    }
};

class BoardColumnAdapter final : public Adapter<BoardColumn, kBoardColumnTypeId>
{
public:
    BoardColumn readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "BoardColumn", 5);
        // Only the fifth field may be missing: -1 then stands for colorValue, while order and
        // colorIndex are required.
        return {f.text(0), f.text(1), f.integer(2), f.integer(3), f.integer(4, -1)};
    }

    void writeRecord(ValueWriter &writer, const BoardColumn &c) const override
    {
        FieldWriter(writer, 5) << text(c.id) << text(c.name) << integer(c.order)
                               << integer(c.colorIndex) << integer(c.colorValue);
    }
};

class BrainstormAdapter final : public Adapter<Brainstorm, kBrainstormTypeId>
{
public:
    Brainstorm readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "Brainstorm", 8);
        Brainstorm b;
        b.id = f.text(0);
        b.name = f.text(1);
        b.description = f.optText(2);
        b.colorIndex = f.integer(3);
        b.createdAt = f.dateTime(4);
        b.folderId = f.optText(5);
        // Stored as a double, unlike a task's order, which is an integer; the two kinds are not
        // interchangeable when read.
        b.order = f.number(6);
        b.spaceId = f.optText(7);
        return b;
    }

    void writeRecord(ValueWriter &writer, const Brainstorm &b) const override
    {
        FieldWriter(writer, 8) << text(b.id) << text(b.name) << optText(b.description)
                               << integer(b.colorIndex) << dateTime(b.createdAt)
                               << optText(b.folderId) << Value(b.order) << optText(b.spaceId);
    }
};

class UserSettingsAdapter final : public Adapter<UserSettings, kUserSettingsTypeId>
{
public:
    UserSettings readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "UserSettings", 5);
        UserSettings s;
        s.darkMode = f.boolean(0);
        s.accentColor = f.integer(1);
        // A missing or null map reads as no overrides. The writer always puts a map here, empty or
        // not.
        s.shortcutOverrides = f.map<QString>(2, std::nullopt);
        s.themeId = f.optText(3);
        s.customPalette = f.optText(4);
        return s;
    }

    void writeRecord(ValueWriter &writer, const UserSettings &s) const override
    {
        FieldWriter(writer, 5) << Value(s.darkMode) << integer(s.accentColor)
                               << map(s.shortcutOverrides) << optText(s.themeId)
                               << optText(s.customPalette);
    }
};

class TagAdapter final : public Adapter<Tag, kTagTypeId>
{
public:
    Tag readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "Tag", 5);
        // colorValue falls back to -1 as it does for a board column, and a missing boardId stays
        // unset.
        return {f.text(0), f.text(1), f.integer(2), f.integer(3, -1), f.optText(4)};
    }

    void writeRecord(ValueWriter &writer, const Tag &t) const override
    {
        FieldWriter(writer, 5) << text(t.id) << text(t.name) << integer(t.colorIndex)
                               << integer(t.colorValue) << optText(t.boardId);
    }
};

class EventCategoryAdapter final : public Adapter<EventCategory, kEventCategoryTypeId>
{
public:
    EventCategory readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "EventCategory", 3);
        return {f.text(0), f.text(1), f.integer(2)};
    }

    void writeRecord(ValueWriter &writer, const EventCategory &c) const override
    {
        FieldWriter(writer, 3) << text(c.id) << text(c.name) << integer(c.colorIndex);
    }
};

class CommentAdapter final : public Adapter<Comment, kCommentTypeId>
{
public:
    Comment readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "Comment", 6);
        // Author id and name are shared because one author tends to recur over many comments; the
        // comment's own id and text are not.
        return {f.text(0), f.text(1), f.dateTime(2), f.optSharedText(3), f.optSharedText(4),
            f.texts(5, std::nullopt)};
    }

    void check(ValueReader &reader) const override
    {
        // Mentions have the optional rule because the reader passes nullopt for field 5 and
        // accepts null there.
        static const std::array<FieldRule, 6> rules
            = {FieldRule {Rule::Text}, FieldRule {Rule::Text}, FieldRule {Rule::DateTime},
                FieldRule {Rule::OptText}, FieldRule {Rule::OptText}, FieldRule {Rule::OptTexts}};
        checkByRules(reader, rules);
    }

    void writeRecord(ValueWriter &writer, const Comment &c) const override
    {
        FieldWriter(writer, 6) << text(c.id) << text(c.text) << dateTime(c.createdAt)
                               << optText(c.authorId) << optText(c.authorName) << texts(c.mentions);
    }
};

class ChecklistAdapter final : public Adapter<Checklist, kChecklistTypeId>
{
public:
    Checklist readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "Checklist", 3);
        // The items are the same Subtask records a task holds directly, so a change to the stored
        // form of Subtask reaches both places.
        return {f.text(0), f.text(1), f.records<Subtask>(2)};
    }

    void check(ValueReader &reader) const override
    {
        // The third rule compares the type registered for the elements' tag with Subtask, so the
        // Subtask adapter must be in the registry for a non-empty list to pass without a full
        // read.
        static const std::array<FieldRule, 3> rules = {FieldRule {Rule::Text},
            FieldRule {Rule::Text}, FieldRule {Rule::Records, typeid(Subtask)}};
        checkByRules(reader, rules);
    }

    void writeRecord(ValueWriter &writer, const Checklist &c) const override
    {
        FieldWriter(writer, 3) << text(c.id) << text(c.title) << records(c.items);
    }
};

class FolderAdapter final : public Adapter<Folder, kFolderTypeId>
{
public:
    Folder readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "Folder", 7);
        // A folder without an area is read as belonging to "brainstorm". An area stored as an
        // empty text is present and stays empty.
        return {f.text(0), f.text(1), f.integer(2), f.dateTime(3), f.optText(4), f.optText(5),
            f.text(6, "brainstorm")};
    }

    void writeRecord(ValueWriter &writer, const Folder &x) const override
    {
        FieldWriter(writer, 7) << text(x.id) << text(x.name) << integer(x.colorIndex)
                               << dateTime(x.createdAt) << optText(x.parentFolderId)
                               << optText(x.spaceId) << text(x.area);
    }
};

class SpaceAdapter final : public Adapter<Space, kSpaceTypeId>
{
public:
    Space readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "Space", 9);
        Space s;
        s.id = f.text(0);
        s.name = f.text(1);
        s.isPersonal = f.boolean(2);
        s.colorIndex = f.integer(3);
        s.createdAt = f.dateTime(4);
        // A space without a member list loads with none; a list with an element of another type
        // still throws.
        s.members = f.records<SpaceMember>(5, std::nullopt);
        s.remoteId = f.optText(6);
        s.inviteCode = f.optText(7);
        // Applies when the role is missing or null. Since the writer stores ownRole as a plain
        // text, the fallback becomes a stored value once the space is written again.
        s.ownRole = f.text(8, "editor");
        return s;
    }

    void writeRecord(ValueWriter &writer, const Space &s) const override
    {
        FieldWriter(writer, 9) << text(s.id) << text(s.name) << Value(s.isPersonal)
                               << integer(s.colorIndex) << dateTime(s.createdAt)
                               << records(s.members) << optText(s.remoteId) << optText(s.inviteCode)
                               << text(s.ownRole);
    }
};

class SpaceMemberAdapter final : public Adapter<SpaceMember, kSpaceMemberTypeId>
{
public:
    SpaceMember readRecord(ValueReader &reader) const override
    {
        const FieldTable f(reader, "SpaceMember", 6);
        // Id, name, email and role are required; a member without the pending field counts as not
        // pending, and one without an avatar leaves it unset.
        return {f.text(0), f.text(1), f.text(2), f.text(3), f.boolean(4, false), f.optText(5)};
    }

    void writeRecord(ValueWriter &writer, const SpaceMember &m) const override
    {
        FieldWriter(writer, 6) << text(m.id) << text(m.name) << text(m.email) << text(m.role)
                               << Value(m.pending) << optText(m.avatar);
    }
};

} // namespace

// Makes new adapter objects on each call. An adapter has to be listed here to be registered by the
// functions below; defining the class is not enough.
std::vector<std::shared_ptr<const store::TypeAdapter>> appAdapters()
{
    return {
        std::make_shared<EventAdapter>(),
        std::make_shared<TaskAdapter>(),
        std::make_shared<SubtaskAdapter>(),
        std::make_shared<CommentAdapter>(),
        std::make_shared<ChecklistAdapter>(),
        std::make_shared<BoardAdapter>(),
        std::make_shared<BoardColumnAdapter>(),
        std::make_shared<BrainstormNodeAdapter>(),
        std::make_shared<BrainstormAdapter>(),
        std::make_shared<FolderAdapter>(),
        std::make_shared<DailyStatsAdapter>(),
        std::make_shared<UserSettingsAdapter>(),
        std::make_shared<TagAdapter>(),
        std::make_shared<EventCategoryAdapter>(),
        std::make_shared<SpaceAdapter>(),
        std::make_shared<SpaceMemberAdapter>(),
    };
}

// Can be called again on the same registry: adapters already in place are passed over.
void registerAppAdapters(store::AdapterRegistry &registry)
{
    for (auto &adapter : appAdapters()) {
        // The registry is searched by stored tag, and an app adapter's tag lies 32 above its
        // typeId: typeId 5 would be looked up as 37.
        const store::AdapterEntry *held = registry.lookup(adapter->typeId() + 32);
        // Only an entry for the same record type is skipped. If the tag belongs to another type,
        // the adapter still goes to registerAdapter, so the clash is left to the registry.
        if (held && held->adapter->valueType() == adapter->valueType())
            continue;
        // The list is a temporary that lives as long as the loop, so its pointers can be moved out
        // instead of copied. The adapter is not used after this.
        registry.registerAdapter(std::move(adapter));
    }
}

void registerAppAdapters(store::Zell &engine)
{
    registerAppAdapters(engine.registry());
}

// Works on the process-wide engine; the overloads above serve a separate engine or a bare
// registry.
void registerAppAdapters()
{
    registerAppAdapters(store::Zell::instance());
}

} // namespace tav::model
