#include "brainstorm/exchange/import_plan.h"

#include "base/errors.h"
#include "brainstorm/exchange/exchange_limits.h"
#include "brainstorm/exchange/zip_archive.h"

#include <QFile>

#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tav::brainstorm::exchange {
namespace {

// The one entry of a single brainstorm's export.
constexpr const char *kSingleBrainstormEntry = "brainstorm.json";

[[noreturn]] void notUtf8()
{
    throw FormatError("the text is not UTF-8");
}

bool isHiddenSegment(const QString &segment)
{
    return segment.isEmpty() || segment.startsWith(QLatin1Char('.'))
        || segment == QLatin1String("__MACOSX");
}

// The whole file, when it is a regular file of at most `limit` bytes; opened without blocking
// so that a pipe or device can never hang the import.
QByteArray readWholeFile(const QString &path, qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FormatError("cannot open the file");
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FormatError("not a regular file");
    }
    if (st.st_size > limit) {
        ::close(fd);
        throw FormatError("larger than " + std::to_string(limit >> 20) + " MB");
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw FormatError("cannot read the file");
    }
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        throw FormatError("larger than " + std::to_string(limit >> 20) + " MB");
    return bytes;
}

} // namespace

std::string_view strictUtf8(const QByteArray &bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto n = size_t(bytes.size());
    size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time (base64 pictures are nothing else).
        if (i + 8 <= n) {
            uint64_t word = 0;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t point = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            notUtf8();
        }
        if (i + length > n)
            notUtf8();
        for (size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                notUtf8();
            point = (point << 6) | (s[i + k] & 0x3F);
        }
        // No overlong form, no surrogate, nothing past U+10FFFF.
        static constexpr uint32_t kLeast[] {0, 0, 0x80, 0x800, 0x10000};
        if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            notUtf8();
        i += length;
    }
    return std::string_view(bytes.constData(), n);
}

namespace {

// An entry of a zip file that failed: its path inside the file (hidden segments left out) and
// the reason.
struct EntryFailure
{
    QStringList segments;
    QString reason;
};

void readArchiveEntries(const QByteArray &zip, ImportPlan &plan, QList<EntryFailure> &failures)
{
    const QList<ZipEntry> entries = readZip(zip);
    for (const ZipEntry &entry : entries) {
        if (entry.name.contains(QLatin1String("__MACOSX")))
            continue;
        QStringList segments = entry.name.split(QLatin1Char('/'));
        segments.removeIf(isHiddenSegment);
        if (segments.isEmpty())
            continue;
        if (entry.directory) {
            plan.folderPaths.append(segments);
            continue;
        }
        if (!segments.last().toLower().endsWith(QLatin1String(".json")))
            continue;
        if (segments.size() == 1 && segments.first() == QLatin1String("manifest.json"))
            continue;
        const QStringList folderPath = segments.mid(0, segments.size() - 1);
        if (!folderPath.isEmpty())
            plan.folderPaths.append(folderPath);
        try {
            plan.items.append({folderPath, parseBrainstormFile(strictUtf8(entry.data))});
        } catch (const std::exception &e) {
            failures.append({segments, QString::fromUtf8(e.what())});
        }
    }
}

} // namespace

void readImportArchive(const QByteArray &zip, ImportPlan &plan, QStringList *errors)
{
    QList<EntryFailure> failures;
    readArchiveEntries(zip, plan, failures);
    if (errors) {
        for (const EntryFailure &f : failures)
            errors->append(f.segments.last() + QStringLiteral(": ") + f.reason);
    }
}

ImportPlan readImportFiles(const QStringList &paths, QStringList *errors)
{
    ImportPlan plan;
    for (const QString &path : paths) {
        const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        const QString lower = path.toLower();
        try {
            if (lower.endsWith(QLatin1String(".tavrino"))
                || lower.endsWith(QLatin1String(".zip"))) {
                // A zip file refused whole adds nothing: it is read into a plan of its own first.
                ImportPlan own;
                QList<EntryFailure> failures;
                readArchiveEntries(readWholeFile(path, kMaxArchiveBytes), own, failures);
                plan.items.append(own.items);
                plan.folderPaths.append(own.folderPaths);
                // The person chose the file, not an entry in it: the message names the file,
                // and the entry only when the file holds more than its one brainstorm.
                for (const EntryFailure &f : failures) {
                    if (!errors)
                        break;
                    const bool onlyBrainstorm
                        = f.segments == QStringList {QString::fromLatin1(kSingleBrainstormEntry)};
                    errors->append(fileName
                        + (onlyBrainstorm ? QString()
                                          : QStringLiteral(" (") + f.segments.join(u'/') + u')')
                        + QStringLiteral(": ") + f.reason);
                }
            } else {
                const QByteArray bytes = readWholeFile(path, kMaxJsonFileBytes);
                plan.items.append({{}, parseBrainstormFile(strictUtf8(bytes))});
            }
        } catch (const std::exception &e) {
            if (errors)
                errors->append(fileName + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    return plan;
}

} // namespace tav::brainstorm::exchange
