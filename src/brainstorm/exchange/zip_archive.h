#pragma once

// Zip files in memory, through libzip. Writing makes the export's container; reading takes an
// untrusted file apart under the limits of exchange_limits.h and refuses it whole at the first
// limit passed. Entry names are only ever split into folder names: none decides a path on disk.

#include <QByteArray>
#include <QList>
#include <QString>

#include <zlib.h>

#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tav::brainstorm::exchange {

// A zip file that is refused whole; the text is the reason.
class ArchiveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct ZipEntry
{
    QString name; // "/" separated; a directory's ends in "/"
    QByteArray data; // empty for a directory
    bool directory = false;
    // Written only: `data` is already the raw deflate stream of `size` bytes with this CRC-32
    // (made by EntryDeflater), stored as it is.
    bool deflated = false;
    qint64 size = 0;
    quint32 crc = 0;
};

// Deflates the bytes of one file entry as they come, so that an entry's text need never be
// held whole. Text is deflated at zlib's default level. Packed bytes (the base64 of a picture
// in a compressed format) are only Huffman-coded: a search for repeats finds next to nothing
// in them and costs several times as long. A change of mode ends a deflate block, so pieces
// too short to gain from it stay in the mode at hand.
class EntryDeflater
{
public:
    EntryDeflater();
    ~EntryDeflater();
    EntryDeflater(const EntryDeflater &) = delete;
    EntryDeflater &operator=(const EntryDeflater &) = delete;

    void add(std::string_view bytes, bool packed = false);
    // The entry; the deflater is spent.
    ZipEntry finish(const QString &name);

private:
    void room(qsizetype bytes);
    void setPacked(bool packed);

    z_stream m_z {};
    QByteArray m_out;
    bool m_packed = false;
    qint64 m_size = 0;
    uLong m_crc = 0;
};

// The zip file of the entries in their order: files deflated (or stored as given when already
// deflated), every entry stamped with the time given and the permission bits 0644. Throws
// ArchiveError when libzip fails.
QByteArray writeZip(const QList<ZipEntry> &entries, std::time_t modified);

// The entries of a zip file in their stored order. Throws ArchiveError for a file that is not a
// zip file, is too large or has too many entries, holds an absolute name, a ".." segment, a
// link, duplicate names, folders deeper than the limit, or an entry that inflates past the
// limits (the inflated bytes are counted, whatever sizes the file declares).
QList<ZipEntry> readZip(const QByteArray &bytes);

// The checks of readZip, every entry inflated and counted, without keeping what it holds.
void checkZip(const QByteArray &bytes);

} // namespace tav::brainstorm::exchange
