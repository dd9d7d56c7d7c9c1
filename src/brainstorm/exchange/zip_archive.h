#pragma once

// Zip files in memory, through libzip. Writing makes the export's container; reading takes an
// untrusted file apart under the limits of exchange_limits.h and refuses it whole at the first
// limit passed. Entry names are only ever split into folder names: none decides a path on disk.

#include <QByteArray>
#include <QList>
#include <QString>

#include <ctime>
#include <stdexcept>
#include <string>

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
};

// The zip file of the entries in their order: files deflated, every entry stamped with the
// time given and the permission bits 0644. Throws ArchiveError when libzip fails.
QByteArray writeZip(const QList<ZipEntry> &entries, std::time_t modified);

// The entries of a zip file in their stored order. Throws ArchiveError for a file that is not a
// zip file, is too large or has too many entries, holds an absolute name, a ".." segment, a
// link, duplicate names, folders deeper than the limit, or an entry that inflates past the
// limits (the inflated bytes are counted, whatever sizes the file declares).
QList<ZipEntry> readZip(const QByteArray &bytes);

} // namespace tav::brainstorm::exchange
