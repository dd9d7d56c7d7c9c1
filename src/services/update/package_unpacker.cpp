/*
 * Turns a zip package into a folder on disk in two passes over its entries. The first pass writes
 * nothing: it reads the name, type and size of each entry, checks the path and collects what it
 * accepts in a list. The second walks that list, makes the folders and copies the file contents,
 * counting the real bytes against a budget. The first failure ends the work with an error text and
 * no folder; what was written until then stays in the workshop. A separate check then holds the
 * unpacked folder against the expected version.
 */
#include "services/update/package_unpacker.h"

#include "platform/install_folder.h"
#include "services/update/update_limits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace tav::update {

namespace {

constexpr const char *kTopFolder = "Tavrino";

struct Entry
{
    zip_uint64_t index = 0;
    QString path; // relative, checked
    bool directory = false;
    bool executable = false;
};

struct ArchiveCloser
{
    // Discarding frees the archive without writing changes back, which suits one that is only
    // read.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct FileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// The checked relative path of an entry name, or none.
std::optional<QString> safePath(const QByteArray &raw)
{
    if (raw.isEmpty() || raw.contains('\0') || raw.contains('\\'))
        return std::nullopt;
    const QString name = QString::fromUtf8(raw);
    if (name.startsWith(u'/'))
        return std::nullopt;
    // "Tavrino/bin/" splits into "Tavrino", "bin" and an empty last segment; dropping that one
    // gives "Tavrino/bin". In "Tavrino//bin" the empty segment is in the middle, stays, and gets
    // the name refused below.
    QStringList segments = name.split(u'/');
    if (segments.last().isEmpty())
        segments.removeLast(); // a directory entry
    if (segments.isEmpty())
        return std::nullopt;
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return std::nullopt;
    }
    // The whole first segment is compared, so "Tavrino2/x" is refused although it begins with the
    // same letters.
    if (segments.first() != QLatin1String(kTopFolder))
        return std::nullopt;
    return segments.join(u'/');
}

// Copies one entry into a new file at `target`. `budget` is shared by all entries of a package and
// shrinks with each chunk read. On failure `error` is set and a partly written file stays behind.
bool writeEntry(
    zip_t *archive, const Entry &entry, const QString &target, qint64 &budget, QString &error)
{
    std::unique_ptr<zip_file_t, FileCloser> in(zip_fopen_index(archive, entry.index, 0));
    if (!in) {
        error = QStringLiteral("%1: %2").arg(entry.path, QString::fromUtf8(zip_strerror(archive)));
        return false;
    }
    // O_EXCL makes a second entry of the same name fail here instead of overwriting the first, and
    // O_NOFOLLOW refuses a link as the last part of the path. The mode is still reduced by the
    // process's umask.
    const int fd = ::open(QFile::encodeName(target).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.executable ? 0755 : 0644);
    if (fd < 0) {
        error = QStringLiteral("%1 nicht anlegbar").arg(entry.path);
        return false;
    }
    std::vector<char> buffer(size_t {256} * 1024);
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            error = QStringLiteral("%1 beschaedigt").arg(entry.path);
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // The sizes in the directory were checked; the data itself may still claim less.
        budget -= got;
        // Checked before the chunk is written, so no byte beyond the limit reaches the disk.
        if (budget < 0) {
            error = QStringLiteral("Inhalt groesser als erlaubt");
            ok = false;
            break;
        }
        // write() may take less than it was offered, so the rest is offered again from `done` on.
        for (zip_int64_t done = 0; done < got;) {
            const ssize_t n = ::write(fd, buffer.data() + done, size_t(got - done));
            if (n <= 0) {
                error = QStringLiteral("%1 nicht schreibbar").arg(entry.path);
                ok = false;
                break;
            }
            done += n;
        }
        if (!ok)
            break;
    }
    // Closing can report a write error that came late, so it counts as a failure too; an earlier,
    // more exact error text is kept.
    if (::close(fd) != 0 && ok) {
        error = QStringLiteral("%1 nicht schreibbar").arg(entry.path);
        ok = false;
    }
    return ok;
}

} // namespace

UnpackResult unpackPackage(const QString &packagePath, const QString &workshop, qint64 maxBytes)
{
    UnpackResult result;
    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(packagePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        zip_error_t failure;
        zip_error_init_with_code(&failure, code);
        result.error = QStringLiteral("kein lesbares Archiv: %1")
                           .arg(QString::fromUtf8(zip_error_strerror(&failure)));
        // The message text belongs to `failure`, so it is copied into the result before this frees
        // it.
        zip_error_fini(&failure);
        return result;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<Entry> entries;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The raw flag returns the name's bytes as stored, without libzip converting them;
        // safePath judges exactly these bytes.
        if (zip_stat_index(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW, &stat) != 0
            || !(stat.valid & ZIP_STAT_NAME)) {
            result.error = QStringLiteral("Eintrag %1 unlesbar").arg(i);
            return result;
        }
        const QByteArray raw(stat.name);
        const std::optional<QString> path = safePath(raw);
        if (!path) {
            result.error
                = QStringLiteral("Eintrag mit unzulaessigem Pfad: %1").arg(QString::fromUtf8(raw));
            return result;
        }
        Entry entry;
        entry.index = zip_uint64_t(i);
        entry.path = *path;
        // Asked of the raw name, because safePath has already dropped the trailing slash from the
        // path.
        entry.directory = raw.endsWith('/');
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), entry.index, 0, &system, &attributes)
                == 0
            && system == ZIP_OPSYS_UNIX) {
            // For entries made on Unix the upper 16 bits hold the file mode: 0x81ED0000 gives
            // 0100755, a regular file its owner may execute. A type of 0 means that only
            // permissions were stored and passes as a file. Entries from other systems skip this
            // block and stay non-executable.
            const mode_t mode = mode_t(attributes >> 16);
            const mode_t type = mode & S_IFMT;
            if (type == S_IFDIR)
                entry.directory = true;
            else if (type != 0 && type != S_IFREG) {
                result.error = QStringLiteral("Eintrag ist keine Datei: %1").arg(*path);
                return result;
            }
            entry.executable = (mode & S_IXUSR) != 0;
        }
        if (!entry.directory) {
            if (!(stat.valid & ZIP_STAT_SIZE)) {
                result.error = QStringLiteral("Eintrag ohne Groesse: %1").arg(*path);
                return result;
            }
            // Capping each size at one above the limit keeps the sum from overflowing and still
            // trips the check. With a limit of 1000, sizes of 600 and 2^63 add up to 600 + 1001 =
            // 1601, which is refused.
            total += qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(maxBytes) + 1));
            if (total > maxBytes) {
                result.error = QStringLiteral("Inhalt groesser als erlaubt");
                return result;
            }
        }
        entries.push_back(entry);
    }
    const QDir root(workshop);
    qint64 budget = maxBytes;
    for (const Entry &entry : entries) {
        const QString target = root.filePath(entry.path);
        // Parents are made for files as well, so the archive need not list its folders, nor list
        // them before their contents.
        const QString parent = entry.directory ? target : QFileInfo(target).absolutePath();
        if (!QDir().mkpath(parent)) {
            result.error = QStringLiteral("%1 nicht anlegbar").arg(entry.path);
            return result;
        }
        if (!entry.directory && !writeEntry(archive.get(), entry, target, budget, result.error))
            return result;
    }
    const QString folder = root.filePath(QLatin1String(kTopFolder));
    // An archive without entries gets through both loops, and so does one whose only entry is a
    // plain file named like the top folder; both end here.
    if (!QFileInfo(folder).isDir()) {
        result.error = QStringLiteral("Kein Tavrino/ im Archiv");
        return result;
    }
    result.folder = folder;
    return result;
}

std::optional<QString> checkUnpackedFolder(const QString &folder, const QString &version)
{
    const std::optional<QString> named = platform::readInstallManifest(folder);
    if (!named)
        return QStringLiteral("kein Manifest im Paket");
    if (*named != version)
        return QStringLiteral("Paket enthaelt Fassung %1 statt %2").arg(*named, version);
    const QFileInfo executable(folder + u'/' + QLatin1String(platform::kInstalledExecutable));
    // isFile and isExecutable follow links, so a link to some other program would pass them; it
    // has to be ruled out on its own.
    if (executable.isSymLink() || !executable.isFile() || !executable.isExecutable())
        return QStringLiteral("bin/tavrino fehlt oder ist nicht ausfuehrbar");
    return std::nullopt;
}

} // namespace tav::update
