/*
 * Reads a push body in one streaming pass, without building a JSON tree of the whole. The parser's
 * events drive a stack of frames whose roles decide what a key or value means at that depth.
 * Upserted records are rewritten as compact text in m_out and stored when their object closes,
 * while deletes are stored as bare ids. A handler that returns false stops the parse, and
 * readPush() then turns the stored error or the JSON fault into a RequestError.
 */
#include "server/sync/push_reader.h"

#include "base/json.h"
#include "server/http/json_check.h"
#include "server/http/request_error.h"
#include "server/sync/sync_reply.h"

#include <limits>
#include <optional>

namespace tav::server {

namespace {

// Counted in UTF-8 bytes, not characters, and inclusive: 200 bytes pass, 201 are refused.
constexpr size_t kMaxIdBytes = 200;

// The SAX handler of a push. The frames say where in the body an event happens; inside a record
// every event is also written out as compact JSON text.
class PushHandler
{
public:
    PushHandler(qint64 maxRecords)
        : m_limits(kPushJson)
        , m_maxRecords(maxRecords)
    { }

    bool null() { return scalar(Scalar::Null, "null"); }
    bool boolean(bool value) { return scalar(Scalar::Other, value ? "true" : "false"); }
    bool number_integer(Json::number_integer_t value)
    {
        m_integer = value;
        return scalar(Scalar::Integer, QByteArray::number(static_cast<qint64>(value)));
    }
    // The parser reports integers without a minus sign here and negative ones through
    // number_integer(). A value above the qint64 range, such as 9223372036854775808, leaves
    // m_integer empty, which rootValue() takes as out of range for since. Inside a record it is
    // still written out in full.
    bool number_unsigned(Json::number_unsigned_t value)
    {
        m_integer
            = value <= static_cast<Json::number_unsigned_t>(std::numeric_limits<qint64>::max())
            ? std::optional<qint64>(static_cast<qint64>(value))
            : std::nullopt;
        return scalar(Scalar::Unsigned, QByteArray::number(static_cast<quint64>(value)));
    }
    bool number_float(Json::number_float_t, const std::string &written)
    {
        // As the client wrote it: a real survives the round trip to the byte.
        return scalar(Scalar::Real, QByteArray::fromStdString(written));
    }
    bool string(std::string &text)
    {
        if (!m_limits.text(text.size()))
            return false;
        // Lends the unquoted text to scalar(), which needs it for ids. It is the parser's own
        // buffer, so the pointer must not outlive this call.
        m_text = &text;
        const bool ok = scalar(Scalar::Text, quoted(text));
        m_text = nullptr;
        return ok;
    }
    bool binary(Json::binary_t &)
    {
        m_limits.invalid();
        return false;
    }
    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool key(std::string &text)
    {
        if (!m_limits.key(text.size()))
            return false;
        const Frame &top = m_frames.back();
        switch (top.role) {
        case Role::Root:
            // Kept until the value arrives, since scalar() and open() choose by it what a value in
            // the root object may be.
            m_rootKey = text;
            break;
        case Role::Group:
            m_collection = QString::fromStdString(text);
            // The name is checked as soon as it is read, so an unknown collection is refused even
            // if its list is empty. The message quotes at most 40 characters of it.
            if (!isCollectionName(m_collection))
                return fail(400, QStringLiteral("Unknown collection: ") + m_collection.left(40));
            break;
        case Role::Record:
        case Role::Inside:
            // Commas between members are written here, before the key; separate() handles those
            // between array elements.
            if (!m_wroteFirst.back())
                m_wroteFirst.back() = true;
            else
                m_out += ',';
            m_out += quoted(text);
            m_out += ':';
            // Only an id key directly in the record names it. One deeper down has the role Inside
            // and is copied as plain data.
            m_idNext = top.role == Role::Record && text == "id";
            break;
        case Role::Collection:
        case Role::Skip:
            break;
        }
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        m_limits.invalid();
        return false;
    }

    // The error that stopped the parse; none when it was the JSON itself.
    const std::optional<RequestError> &error() const { return m_error; }
    JsonFault fault() const { return m_limits.fault(); }

    // Upserts come before deletes whatever their order in the body. The lists are moved out, so
    // this is for one call after a successful parse.
    PushRequest take()
    {
        PushRequest push;
        push.since = m_since;
        push.writes = std::move(m_upserts);
        for (RecordWrite &write : m_deletes)
            push.writes.push_back(std::move(write));
        return push;
    }

private:
    enum class Role {
        Root, // the body's object
        Group, // "upserts" or "deletes"
        Collection, // the list of one collection
        Record, // an upserted record
        Inside, // a list or object inside a record
        Skip, // the value of a key the server does not read
    };
    // Integer and Unsigned stay apart because only an Unsigned can be too large for m_integer.
    enum class Scalar { Null, Integer, Unsigned, Real, Text, Other };

    struct Frame
    {
        Role role;
        bool upserts = false; // Group, Collection: which of the two
        bool array = false;
    };

    // Keeps the first error and returns false, so callers can return its result directly to stop
    // the parser.
    bool fail(int status, const QString &text)
    {
        if (!m_error)
            m_error.emplace(status, text);
        return false;
    }

    QString groupName() const
    {
        return m_frames.back().upserts ? QStringLiteral("upserts") : QStringLiteral("deletes");
    }

    static QByteArray quoted(const std::string &text)
    {
        return QByteArray::fromStdString(dumpJson(Json(text)));
    }

    // Writes what comes before a value inside a record: the comma between list elements.
    void separate()
    {
        // A value in an object follows its key, where key() has already dealt with the comma, so
        // nothing is written then.
        if (m_frames.back().array) {
            if (m_wroteFirst.back())
                m_out += ',';
            m_wroteFirst.back() = true;
        }
    }

    // Upserts and deletes share one bound, and the check comes before the record is added: with
    // m_maxRecords at 3, the fourth record is refused with 413. For an upsert this happens as its
    // object opens, before its contents are read.
    bool countRecord()
    {
        if (static_cast<qint64>(m_upserts.size()) + static_cast<qint64>(m_deletes.size())
            >= m_maxRecords)
            return fail(413, QStringLiteral("Too many changes in one push."));
        return true;
    }

    bool recordNeedsId()
    {
        return fail(400,
            QStringLiteral("Every record in ") + m_recordCollection
                + QStringLiteral(" needs a text id."));
    }

    // Handles a plain value directly in the root object. Null counts as absent for since, upserts
    // and deletes, so m_since keeps its value. Keys the server does not read accept any scalar.
    bool rootValue(Scalar kind)
    {
        if (m_rootKey == "since") {
            if (kind == Scalar::Null)
                return true;
            // A whole number in range has m_integer set. An Unsigned that falls through to the
            // check below was too large for qint64; a real such as 5.0 gets the "whole number"
            // message instead.
            if ((kind == Scalar::Integer || kind == Scalar::Unsigned) && m_integer) {
                if (*m_integer < 0)
                    return fail(400, QStringLiteral("since is out of range."));
                m_since = *m_integer;
                return true;
            }
            if (kind == Scalar::Unsigned)
                return fail(400, QStringLiteral("since is out of range."));
            return fail(400, QStringLiteral("since must be a whole number."));
        }
        if ((m_rootKey == "upserts" || m_rootKey == "deletes") && kind != Scalar::Null)
            return fail(
                400, QString::fromStdString(m_rootKey) + QStringLiteral(" must be an object."));
        return true;
    }

    bool scalar(Scalar kind, const QByteArray &text)
    {
        // Text has already been counted by string() through m_limits.text(), so only the other
        // kinds are counted here.
        if (kind != Scalar::Text && !m_limits.value())
            return false;
        // No frame is open yet, so the whole body is a single scalar.
        if (m_frames.empty())
            return fail(400, QStringLiteral("The request body must be a JSON object."));
        const Frame &top = m_frames.back();
        switch (top.role) {
        case Role::Root:
            return rootValue(kind);
        case Role::Group:
            return fail(
                400, groupName() + u'.' + m_collection + QStringLiteral(" must be an array."));
        case Role::Collection:
            if (top.upserts) {
                // recordNeedsId() names the collection from this field, so it must be set before
                // the call.
                m_recordCollection = m_collection;
                return recordNeedsId();
            }
            // The order of the tests matters: m_text is set only while string() is running, so the
            // kind must be checked before it is read.
            if (kind != Scalar::Text || m_text->empty() || m_text->size() > kMaxIdBytes)
                return fail(400,
                    QStringLiteral("The deletes of ") + m_collection
                        + QStringLiteral(" must be record ids."));
            if (!countRecord())
                return false;
            m_deletes.push_back(
                RecordWrite {m_collection, QString::fromStdString(*m_text), std::nullopt});
            return true;
        case Role::Record:
        case Role::Inside:
            separate();
            m_out += text;
            // The flag is cleared by the value right after the id key, so later values of the
            // record are not taken for its id. Numbers, null, empty text and overlong text are
            // refused.
            if (m_idNext) {
                m_idNext = false;
                if (kind != Scalar::Text || m_text->empty() || m_text->size() > kMaxIdBytes)
                    return recordNeedsId();
                m_recordId = QString::fromStdString(*m_text);
            }
            return true;
        case Role::Skip:
            return true;
        }
        return true;
    }

    bool open(bool array)
    {
        // Counted before the role is looked at, so containers under skipped keys use up the limits
        // as well.
        if (!(array ? m_limits.openArray() : m_limits.openObject()))
            return false;
        if (m_frames.empty()) {
            if (array)
                return fail(400, QStringLiteral("The request body must be a JSON object."));
            m_frames.push_back(Frame {Role::Root});
            return true;
        }
        // A copy, because the push_back() calls below may move the frames in memory and leave a
        // reference dangling.
        const Frame top = m_frames.back();
        switch (top.role) {
        case Role::Root:
            if (m_rootKey == "upserts" || m_rootKey == "deletes") {
                if (array)
                    return fail(400,
                        QString::fromStdString(m_rootKey) + QStringLiteral(" must be an object."));
                m_frames.push_back(Frame {Role::Group, m_rootKey == "upserts"});
                return true;
            }
            if (m_rootKey == "since")
                return fail(400, QStringLiteral("since must be a whole number."));
            // An unread key's container gets a frame too, so close() can pop one for each end
            // event and nothing inside it is mistaken for a group or record.
            m_frames.push_back(Frame {Role::Skip, false, array});
            return true;
        case Role::Group:
            if (!array)
                return fail(
                    400, groupName() + u'.' + m_collection + QStringLiteral(" must be an array."));
            m_frames.push_back(Frame {Role::Collection, top.upserts, true});
            return true;
        case Role::Collection:
            if (!top.upserts)
                return fail(400,
                    QStringLiteral("The deletes of ") + m_collection
                        + QStringLiteral(" must be record ids."));
            m_recordCollection = m_collection;
            if (array)
                return recordNeedsId();
            if (!countRecord())
                return false;
            // One buffer serves one record at a time, because a collection's records cannot nest.
            // The text, the id and the comma state all start afresh, so nothing carries over from
            // the record before.
            m_out.clear();
            m_out += '{';
            m_recordId.clear();
            m_idNext = false;
            m_wroteFirst.assign(1, false);
            m_frames.push_back(Frame {Role::Record, true, false});
            return true;
        case Role::Record:
        case Role::Inside:
            // An id that is a list or object is refused as it opens, before anything of it is
            // written.
            if (m_idNext)
                return recordNeedsId();
            // The comma belongs to the enclosing array, so it must be written before the new
            // container's own entry goes onto m_wroteFirst.
            separate();
            m_out += array ? '[' : '{';
            m_wroteFirst.push_back(false);
            m_frames.push_back(Frame {Role::Inside, true, array});
            return true;
        case Role::Skip:
            m_frames.push_back(Frame {Role::Skip, false, array});
            return true;
        }
        return true;
    }

    // Undoes one open(): the frame and, inside a record, its m_wroteFirst entry go together, which
    // keeps the two stacks in step.
    bool close()
    {
        m_limits.close();
        const Frame top = m_frames.back();
        m_frames.pop_back();
        if (top.role == Role::Inside) {
            m_out += top.array ? ']' : '}';
            m_wroteFirst.pop_back();
        } else if (top.role == Role::Record) {
            m_out += '}';
            m_wroteFirst.clear();
            // Still empty only if the record had no id key, as scalar() has refused empty ones.
            // This can be known only at the end, because id may be the last key.
            if (m_recordId.isEmpty())
                return recordNeedsId();
            m_upserts.push_back(RecordWrite {m_recordCollection, m_recordId, m_out});
        }
        return true;
    }

    JsonLimitCounter m_limits;
    qint64 m_maxRecords;
    std::vector<Frame> m_frames;
    std::string m_rootKey;
    QString m_collection;
    QString m_recordCollection;
    QString m_recordId;
    bool m_idNext = false;
    // Text of the record being read, without the client's spacing. For { "id": "a", "n": [1, 2] }
    // it grows from {"id":"a" through ,"n":[1 and ,2 to the closing ]}. The first element of n
    // gets no comma because its m_wroteFirst entry is still false.
    QByteArray m_out;
    std::vector<bool> m_wroteFirst; // per open container of the record: an element was written
    const std::string *m_text = nullptr; // the text being handled by string()
    // Value of the latest integer event, empty if it did not fit; meaningful only while that event
    // is handled.
    std::optional<qint64> m_integer;
    qint64 m_since = 0;
    std::vector<RecordWrite> m_upserts;
    std::vector<RecordWrite> m_deletes;
    std::optional<RequestError> m_error;
};

} // namespace

// Returns the whole push or throws; no partial result gets out. An exception during the parse is
// answered as invalid JSON.
PushRequest readPush(const QByteArray &body, qint64 maxRecords)
{
    PushHandler handler(maxRecords);
    bool ok = false;
    try {
        ok = Json::sax_parse(body.constData(), body.constData() + body.size(), &handler);
    } catch (const std::exception &) {
        throw RequestError(400, jsonFaultText(JsonFault::Invalid));
    }
    if (ok)
        return handler.take();
    // An error from the handler's own checks is more specific than a JSON fault, so it goes first.
    // If neither was recorded, the body counts as invalid JSON.
    if (handler.error())
        throw *handler.error();
    const JsonFault fault = handler.fault();
    throw RequestError(400, jsonFaultText(fault == JsonFault::None ? JsonFault::Invalid : fault));
}

} // namespace tav::server
