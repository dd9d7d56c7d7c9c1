/*
 * Reads and writes zip archives held in memory, using libzip for the container and zlib for the
 * entry data. Reading checks the name of each entry first, then inflates file entries one by one
 * under limits on size, total output and compression ratio; a broken rule throws ArchiveError, so
 * a caller gets all entries or none. Writing takes plain entries, which libzip deflates, and
 * entries that EntryDeflater deflated beforehand, which are copied through a callback source.
 * EntryDeflater is fed with add() and closed once with finish(), whose result goes to writeZip.
 */
#include "brainstorm/exchange/zip_archive.h"

#include "brainstorm/exchange/exchange_limits.h"
#include "brainstorm/exchange/json_limit_check.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tav::brainstorm::exchange {
namespace {

struct ArchiveCloser
{
    // Discarding drops the archive without writing it, which suits both a reader and a writer that
    // stops halfway.
    void operator()(zip_t *zip) const { zip_discard(zip); }
};
struct FileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
struct SourceFreer
{
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};

[[noreturn]] void refuse(const std::string &reason, const QString &name)
{
    // quoteText shortens the name, so an overlong entry name cannot fill the message.
    throw ArchiveError(reason + ": " + quoteText(name.toStdString()));
}

// The checks on a name alone: no absolute name, no "..", not too deep.
void checkName(const QString &name)
{
    // The last test catches drive names such as "C:x", which start with neither kind of slash.
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
        || (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter()))
        refuse("an absolute entry name", name);
    // Both slashes separate, so "a\..\b" is refused just as "a/../b" is. Whole segments are
    // compared, so "a..b" passes.
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList segments = name.split(separators);
    if (segments.contains(QStringLiteral("..")))
        refuse("an entry name with \"..\"", name);
    // Folders: every segment before the last, and for a directory entry the last too.
    qsizetype folders = 0;
    // The last segment is never counted. "a/b/c.json" has two folders, and "a/b/" also has two,
    // because its split ends in an empty segment.
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        if (!segments.at(i).isEmpty())
            ++folders;
    }
    if (folders > kMaxFolderDepth)
        refuse("folders deeper than " + std::to_string(kMaxFolderDepth), name);
}

// Inflates one entry from its raw bytes with zlib, counting what comes out against what went
// in, so that a bomb stops after about a mebibyte whatever sizes its headers declare.
void inflateEntry(zip_t *zip, zip_uint64_t index, ZipEntry &entry, qint64 &total, bool keep)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, index, 0, &st) != 0)
        refuse("damaged entry", entry.name);
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        refuse("an encrypted entry", entry.name);
    const bool deflated = st.comp_method == ZIP_CM_DEFLATE;
    if (!deflated && st.comp_method != ZIP_CM_STORE)
        refuse("an unknown compression method", entry.name);
    // ZIP_FL_COMPRESSED hands over the raw bytes, so that inflating and counting happen here
    // rather than in libzip.
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(zip, index, ZIP_FL_COMPRESSED));
    if (!file)
        refuse("damaged entry (" + std::string(zip_strerror(zip)) + ")", entry.name);

    z_stream z {};
    // Negative window bits mean raw deflate data without a zlib header, which is how zip stores
    // it.
    if (deflated && inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw ArchiveError("out of memory");
    const auto zEnd = qScopeGuard([&z, deflated] {
        if (deflated)
            inflateEnd(&z);
    });
    std::vector<unsigned char> in(size_t {64} * 1024);
    // Inflated bytes go straight into the entry when it is kept (else into a scratch buffer).
    // The entry starts at its declared size, but never past what the checks below let it
    // reach; it grows when a declared size was too small.
    std::vector<unsigned char> scratch(keep ? 0 : size_t {256} * 1024);
    // The extra 256 KiB leave room for one more inflate step at the size limit, so that take()
    // sees the excess and refuses the entry.
    constexpr qint64 kLargest = kMaxEntryBytes + 256 * 1024;
    if (keep && deflated) {
        // The unsigned header value is capped before it becomes a qint64, so a huge one cannot
        // turn negative.
        const qint64 declared = (st.valid & ZIP_STAT_SIZE)
            ? qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(kLargest)))
            : 0;
        const qint64 allowed = (st.valid & ZIP_STAT_COMP_SIZE)
            ? qint64(std::min<zip_uint64_t>(st.comp_size, zip_uint64_t(kLargest))) * kMaxRatio
                + kRatioFloorBytes
            : kRatioFloorBytes;
        // The extra byte keeps a correctly declared entry from filling the buffer exactly: with
        // 1000 declared, 1001 are reserved, and the growth step in the loop is not needed.
        entry.data.resize(std::min({declared, allowed, kLargest}) + 1);
    }
    qint64 consumed = 0;
    uLong crc = crc32(0, nullptr, 0);
    bool ended = false;
    qint64 inflated = 0;
    // Counts n bytes just made at `data`; `copy` when they are not yet in the entry.
    const auto take = [&](const unsigned char *data, size_t n, bool copy) {
        // Both counters rise before anything is appended, so a stored chunk that passes a limit
        // never reaches the entry. `total` belongs to the caller and runs on across entries.
        inflated += qint64(n);
        total += qint64(n);
        if (inflated > kMaxEntryBytes)
            refuse(
                "an entry larger than " + std::to_string(kMaxEntryBytes >> 20) + " MB", entry.name);
        if (total > kMaxInflatedBytes)
            throw ArchiveError(
                "more than " + std::to_string(kMaxInflatedBytes >> 20) + " MB unpacked");
        // The ratio counts only above the floor, so a small, very repetitive entry is accepted.
        // `consumed` must already include the input behind these bytes.
        if (inflated > kRatioFloorBytes && inflated > kMaxRatio * std::max<qint64>(consumed, 1))
            refuse("an entry packed more than " + std::to_string(kMaxRatio) + ":1", entry.name);
        crc = crc32_z(crc, data, n);
        if (keep && copy)
            entry.data.append(reinterpret_cast<const char *>(data), qsizetype(n));
    };
    while (!ended) {
        const zip_int64_t n = zip_fread(file.get(), in.data(), in.size());
        if (n < 0)
            refuse(
                "damaged entry (" + std::string(zip_file_strerror(file.get())) + ")", entry.name);
        if (n == 0)
            break;
        if (!deflated) {
            consumed += n;
            take(in.data(), size_t(n), true);
            continue;
        }
        z.next_in = in.data();
        z.avail_in = uInt(n);
        while (z.avail_in > 0 && !ended) {
            const uInt before = z.avail_in;
            unsigned char *at = scratch.data();
            size_t room = scratch.size();
            if (keep) {
                // Grows only when full, at least doubling or adding 256 KiB: a buffer of 1 byte
                // becomes 262145. The write pointer is taken afterwards because resizing may move
                // the data.
                if (entry.data.size() == inflated)
                    entry.data.resize(
                        std::min(std::max(entry.data.size() * 2, inflated + 256 * 1024), kLargest));
                at = reinterpret_cast<unsigned char *>(entry.data.data()) + inflated;
                room = size_t(entry.data.size() - inflated);
            }
            // At most 256 KiB per call, so that a bomb is seen after about a mebibyte.
            z.next_out = at;
            z.avail_out = uInt(std::min<size_t>(room, 256 * 1024));
            const uInt offered = z.avail_out;
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                refuse("damaged entry (bad deflate data)", entry.name);
            // Updated before take(), which compares the output with the input used so far.
            consumed += before - z.avail_in;
            take(at, offered - z.avail_out, false);
            ended = rc == Z_STREAM_END;
            // No progress despite free output space means that inflate wants more input, so the
            // outer loop reads the next chunk.
            if (rc == Z_BUF_ERROR && z.avail_out != 0)
                break;
        }
    }
    // Cuts off the reserved space that was not filled; until here the array's size says nothing
    // about the length of the content.
    if (keep && deflated)
        entry.data.resize(inflated);
    // A deflate stream marks its own end, so running out of input before that mark shows a
    // truncated entry.
    if (deflated && !ended)
        refuse("damaged entry (cut short)", entry.name);
    if ((st.valid & ZIP_STAT_CRC) && crc != st.crc)
        refuse("damaged entry (CRC mismatch)", entry.name);
}

// The stat of an entry already deflated: libzip copies such data as it is.
struct Deflated
{
    // Borrowed from the list given to writeZip, which must stay unchanged until the archive is
    // closed.
    const ZipEntry *entry = nullptr;
    std::time_t modified = 0;
    zip_uint64_t offset = 0;
    zip_error_t error {};
};

// The callback through which libzip reads an entry already deflated. `state` is the Deflated
// record; a return of -1 signals failure, and libzip then fetches the reason with
// ZIP_SOURCE_ERROR.
zip_int64_t deflatedSource(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto &source = *static_cast<Deflated *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Each opening starts from the first byte, so the source can be read more than once.
        source.offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const QByteArray &bytes = source.entry->data;
        // Limits the copy to what is left: with 10 bytes, offset 8 and a length of 4, it copies 2,
        // and the next call returns 0 for the end.
        const zip_uint64_t n = std::min(length, zip_uint64_t(bytes.size()) - source.offset);
        std::memcpy(data, bytes.constData() + source.offset, size_t(n));
        source.offset += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        // Nothing to free here, since writeZip owns the record and the entry owns the bytes.
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(source.entry->size);
        st->comp_size = zip_uint64_t(source.entry->data.size());
        // Naming deflate as the method, along with the plain size and CRC, tells libzip that the
        // bytes are compressed already. A wrong size or CRC here would end up in the archive's
        // headers.
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->crc = source.entry->crc;
        st->mtime = source.modified;
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD
            | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
        zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

// Sets up a raw deflate stream, the form that zip entries hold and inflateEntry expects.
EntryDeflater::EntryDeflater()
{
    if (deflateInit2(&m_z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY)
        != Z_OK)
        throw ArchiveError("out of memory");
    m_crc = crc32(0, nullptr, 0);
}

EntryDeflater::~EntryDeflater()
{
    deflateEnd(&m_z);
}

// Makes space for at least `bytes` more output and points zlib at it. It must run before each
// deflate call, since resizing may move the buffer. With 65536 bytes held, 60000 used and 65536
// wanted, the buffer doubles to 131072.
void EntryDeflater::room(qsizetype bytes)
{
    const auto used = qsizetype(m_z.total_out);
    if (m_out.size() - used < bytes)
        m_out.resize(std::max(m_out.size() * 2, used + bytes));
    m_z.next_out = reinterpret_cast<Bytef *>(m_out.data()) + used;
    // zlib's counter is an unsigned int, so one step offers at most 1 GiB.
    m_z.avail_out = uInt(std::min<qsizetype>(m_out.size() - used, 1 << 30));
}

// Switches the strategy in mid-stream. Huffman-only coding skips the search for repeats, which
// costs time and gains little on data that has few.
void EntryDeflater::setPacked(bool packed)
{
    if (packed == m_packed)
        return;
    m_packed = packed;
    // What came before is deflated in the old mode first; that needs room for its output.
    int rc = Z_BUF_ERROR;
    // Z_BUF_ERROR means that the pending output did not fit, so the switch is tried again with 64
    // KiB, then 128 KiB and so on.
    for (qsizetype extra = 1 << 16; rc == Z_BUF_ERROR; extra *= 2) {
        room(extra);
        rc = deflateParams(
            &m_z, Z_DEFAULT_COMPRESSION, packed ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY);
    }
    if (rc != Z_OK)
        throw ArchiveError("could not deflate an entry");
}

void EntryDeflater::add(std::string_view bytes, bool packed)
{
    // A switch ends the current deflate block, so shorter pieces keep the mode in force whatever
    // `packed` says.
    constexpr size_t kWorthASwitch = 4096;
    if (bytes.size() >= kWorthASwitch)
        setPacked(packed);
    // CRC and size cover the plain bytes, as the zip headers require, not the deflated output.
    m_crc = crc32_z(m_crc, reinterpret_cast<const Bytef *>(bytes.data()), bytes.size());
    m_size += qint64(bytes.size());
    while (!bytes.empty()) {
        const size_t n = std::min<size_t>(bytes.size(), 1 << 30);
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
        m_z.avail_in = uInt(n);
        while (m_z.avail_in > 0) {
            // Half the input plus 64 KiB is only an estimate; if it falls short, the loop makes
            // more room and goes on.
            room(qsizetype(m_z.avail_in / 2) + (1 << 16));
            if (deflate(&m_z, Z_NO_FLUSH) != Z_OK)
                throw ArchiveError("could not deflate an entry");
        }
        bytes.remove_prefix(n);
    }
}

// Flushes the rest of the stream and moves the output into the entry, so the deflater cannot be
// used again afterwards.
ZipEntry EntryDeflater::finish(const QString &name)
{
    int rc = Z_OK;
    while (rc == Z_OK || rc == Z_BUF_ERROR) {
        room(1 << 16);
        rc = deflate(&m_z, Z_FINISH);
        if (rc == Z_STREAM_END)
            break;
    }
    if (rc != Z_STREAM_END)
        throw ArchiveError("could not deflate an entry");
    m_out.resize(qsizetype(m_z.total_out));
    ZipEntry entry;
    entry.name = name;
    entry.data = std::move(m_out);
    entry.deflated = true;
    entry.size = m_size;
    entry.crc = quint32(m_crc);
    return entry;
}

// Builds the archive in a memory buffer. Until zip_close, libzip only refers to the data in
// `entries`, and each entry gets the same modification time.
QByteArray writeZip(const QList<ZipEntry> &entries, std::time_t modified)
{
    // The sources of deflated entries, read while the archive is written; they outlive it.
    std::vector<std::unique_ptr<Deflated>> deflated;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        throw ArchiveError(zip_error_strerror(&error));
    std::unique_ptr<zip_source_t, SourceFreer> bufferOwner(buffer);
    zip_t *zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!zip)
        throw ArchiveError(zip_error_strerror(&error));
    // The archive holds the buffer while it is open; keep it for reading the result after.
    zip_source_keep(buffer);
    // Declared after the buffer's owner and the deflated records, so that on an exception the
    // archive is discarded first, while its sources still exist.
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip);

    const auto fail = [&zip] { throw ArchiveError(zip_strerror(zip)); };
    // Adds a file entry reading from the source; the archive owns the source once it is added.
    const auto addFile = [&](const QByteArray &name, zip_source_t *data) {
        if (!data)
            fail();
        const zip_int64_t index = zip_file_add(zip, name.constData(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A failed add leaves the source with the caller, so it is freed here.
            zip_source_free(data);
            fail();
        }
        return index;
    };
    for (const ZipEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index = -1;
        if (entry.directory) {
            index = zip_dir_add(zip, name.constData(), ZIP_FL_ENC_UTF_8);
        } else if (entry.deflated) {
            deflated.push_back(std::make_unique<Deflated>());
            deflated.back()->entry = &entry;
            deflated.back()->modified = modified;
            zip_error_init(&deflated.back()->error);
            // Without a method of its own, the entry takes the source's: the bytes are copied.
            index = addFile(name, zip_source_function(zip, deflatedSource, deflated.back().get()));
        } else {
            index = addFile(name,
                zip_source_buffer(zip, entry.data.constData(), zip_uint64_t(entry.data.size()), 0));
            if (zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0)
                fail();
        }
        if (index < 0)
            fail();
        // The upper 16 bits of the attributes hold the Unix mode: a file that its owner can write
        // and others can read.
        if (zip_file_set_mtime(zip, zip_uint64_t(index), modified, 0) != 0
            || zip_file_set_external_attributes(
                   zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(0644) << 16)
                != 0)
            fail();
    }
    // The entries' data is read while the archive is written, so it must outlive this call.
    if (zip_close(archive.get()) != 0)
        fail();
    // zip_close freed the archive: the holder lets go of it without freeing it again.
    static_cast<void>(archive.release());

    // The finished archive is read back through the reference kept above, since the archive's own
    // one went with zip_close.
    if (zip_source_open(buffer) != 0)
        throw ArchiveError(zip_error_strerror(zip_source_error(buffer)));
    zip_stat_t st;
    zip_stat_init(&st);
    QByteArray out;
    if (zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        out.resize(qsizetype(st.size));
        const zip_int64_t read = zip_source_read(buffer, out.data(), st.size);
        zip_source_close(buffer);
        if (read != zip_int64_t(st.size))
            throw ArchiveError("could not read the written zip file");
        return out;
    }
    zip_source_close(buffer);
    throw ArchiveError("could not read the written zip file");
}

namespace {

// Works in two passes, names first and data second. With `keep` false the data passes through the
// same checks but is not stored.
QList<ZipEntry> readEntries(const QByteArray &bytes, bool keep)
{
    if (bytes.size() > kMaxArchiveBytes)
        throw ArchiveError("larger than " + std::to_string(kMaxArchiveBytes >> 20) + " MB");
    zip_error_t error;
    zip_error_init(&error);
    // The source refers to `bytes` without copying, so they must outlive the archive.
    zip_source_t *source
        = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (!source)
        throw ArchiveError(zip_error_strerror(&error));
    zip_t *zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!zip) {
        // Opening takes over the source only when it succeeds.
        zip_source_free(source);
        zip_error_fini(&error);
        throw ArchiveError("not a zip file");
    }
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip);

    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count > kMaxArchiveEntries)
        throw ArchiveError("more than " + std::to_string(kMaxArchiveEntries) + " entries");

    // Every name is checked before any entry is inflated.
    QList<ZipEntry> entries;
    entries.reserve(qsizetype(count));
    QSet<QString> names;
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        const char *raw = zip_get_name(zip, i, ZIP_FL_ENC_GUESS);
        if (!raw)
            throw ArchiveError("damaged entry " + std::to_string(i));
        const QString name = QString::fromUtf8(raw);
        checkName(name);
        // Names are compared exactly, so "A.json" and "a.json" count as different entries.
        if (names.contains(name))
            refuse("duplicate entry names", name);
        names.insert(name);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // A Unix mode sits in the upper 16 bits: 0120777 masked with S_IFMT gives 0120000, a
        // symbolic link, while the 0644 that writeZip sets gives 0 and passes.
        if (zip_file_get_external_attributes(zip, i, 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK)
            refuse("a link", name);
        ZipEntry entry;
        entry.name = name;
        entry.directory = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
        entries.append(std::move(entry));
    }

    // One running sum for the whole archive, so many entries of modest size still meet the total
    // limit.
    qint64 total = 0;
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        // The first pass appended one record per archive index, so the same index finds the
        // matching record.
        ZipEntry &entry = entries[qsizetype(i)];
        if (!entry.directory)
            inflateEntry(zip, i, entry, total, keep);
    }
    return entries;
}

} // namespace

QList<ZipEntry> readZip(const QByteArray &bytes)
{
    return readEntries(bytes, true);
}

// Runs every check that readZip does, including inflating and the CRC, and reports a problem by
// throwing.
void checkZip(const QByteArray &bytes)
{
    readEntries(bytes, false);
}

} // namespace tav::brainstorm::exchange
