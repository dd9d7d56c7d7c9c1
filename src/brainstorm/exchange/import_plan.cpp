#include "brainstorm/exchange/import_plan.h"

#include "base/errors.h"
#include "brainstorm/exchange/exchange_limits.h"
#include "brainstorm/exchange/zip_archive.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tav::brainstorm::exchange {
namespace {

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

std::string strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FormatError("the text is not UTF-8");
    return std::string(bytes.constData(), size_t(bytes.size()));
}

void readImportArchive(const QByteArray &zip, ImportPlan &plan, QStringList *errors)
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
            if (errors)
                errors->append(
                    segments.last() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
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
                QStringList entryErrors;
                readImportArchive(readWholeFile(path, kMaxArchiveBytes), own, &entryErrors);
                plan.items.append(own.items);
                plan.folderPaths.append(own.folderPaths);
                if (errors)
                    errors->append(entryErrors);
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
