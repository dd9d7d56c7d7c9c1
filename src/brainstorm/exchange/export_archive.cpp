#include "brainstorm/exchange/export_archive.h"

#include "base/json.h"
#include "brainstorm/exchange/brainstorm_file.h"
#include "brainstorm/exchange/zip_archive.h"

#include <QRegularExpression>

namespace tav::brainstorm::exchange {
namespace {

std::time_t timeOf(const DateTime &now)
{
    return std::time_t(now.microsecondsSinceEpoch() / 1'000'000);
}

// What this computer writes must be what an import takes back: each brainstorm's JSON is
// checked against the import's limits before it is written (writeBrainstormJson), and the zip
// file is read again under the import's limits (its size, the entries, folder depth, inflated
// sizes and ratios). Past one of them the export fails with its reason, instead of making a
// file that no one can open.
void checkReadable(const QByteArray &zip)
{
    checkZip(zip);
}

// Collects the entries of one export and the images it could not embed.
class ArchiveBuilder
{
public:
    ArchiveBuilder(const QList<model::BrainstormNode> &nodes, const ImageReader &readImage,
        const DateTime &now)
        : m_nodes(nodes)
        , m_readImage(readImage)
        , m_now(now)
    { }

    void addManifest(const QString &type, const QString &name)
    {
        EntryDeflater manifest;
        manifest.add(buildManifestJson(type, name, m_now));
        m_entries.append(manifest.finish(QStringLiteral("manifest.json")));
    }
    void addDirectory(const QString &path)
    {
        ZipEntry directory;
        directory.name = path + QLatin1Char('/');
        directory.directory = true;
        m_entries.append(std::move(directory));
    }
    void addBrainstorm(const QString &entryName, const model::Brainstorm &brainstorm)
    {
        QList<model::BrainstormNode> own;
        QList<EmbeddedImage> images;
        QSet<QString> embedded;
        for (const model::BrainstormNode &node : m_nodes) {
            if (node.mindmapId != brainstorm.id)
                continue;
            own.append(node);
            if (!node.imagePath || node.imagePath->isEmpty() || embedded.contains(*node.imagePath))
                continue;
            const std::optional<QByteArray> bytes
                = m_readImage ? m_readImage(*node.imagePath) : std::nullopt;
            if (bytes) {
                embedded.insert(*node.imagePath);
                images.append({*node.imagePath, *bytes});
            } else {
                m_leftOut.insert(*node.imagePath);
            }
        }
        // The text goes to the deflater as it is made; the pictures' base64 is never held whole.
        EntryDeflater file;
        writeBrainstormJson(brainstorm, own, images, m_now,
            [&file](std::string_view piece, bool packed) { file.add(piece, packed); });
        m_entries.append(file.finish(entryName));
    }
    ExportResult finish()
    {
        ExportResult result {writeZip(m_entries, timeOf(m_now)), int(m_leftOut.size())};
        checkReadable(result.zip);
        return result;
    }

private:
    const QList<model::BrainstormNode> &m_nodes;
    const ImageReader &m_readImage;
    DateTime m_now;
    QList<ZipEntry> m_entries;
    QSet<QString> m_leftOut;
};

struct FolderWalk
{
    const QList<model::Folder> &folders;
    const QList<model::Brainstorm> &brainstorms;
    ArchiveBuilder &builder;
    QSet<QString> visited;

    void add(const model::Folder &folder, const QString &path)
    {
        if (visited.contains(folder.id))
            return;
        visited.insert(folder.id);
        builder.addDirectory(path);
        EntryNames names;
        for (const model::Folder &child : folders) {
            if (child.parentFolderId == folder.id)
                add(child,
                    path + QLatin1Char('/') + names.unique(sanitizeFileName(child.name), {}));
        }
        for (const model::Brainstorm &brainstorm : brainstorms) {
            if (brainstorm.folderId == folder.id)
                builder.addBrainstorm(path + QLatin1Char('/')
                        + names.unique(sanitizeFileName(brainstorm.name), QStringLiteral(".json")),
                    brainstorm);
        }
    }
};

} // namespace

QString sanitizeFileName(const QString &name)
{
    static const QRegularExpression reserved(QStringLiteral("[\\\\/:*?\"<>|]+"));
    static const QRegularExpression dotsAlone(QStringLiteral("^\\.+$"));
    QString out = name.trimmed();
    out.replace(reserved, QStringLiteral("_"));
    // "." and ".." name the folder itself and the one above it in a path: a folder called so
    // would write its entries outside the archive's folder (and no reader takes them back).
    if (dotsAlone.match(out).hasMatch())
        return QStringLiteral("_");
    return out.isEmpty() ? QStringLiteral("brainstorm") : out;
}

QString EntryNames::unique(const QString &base, const QString &suffix)
{
    QString candidate = base + suffix;
    for (int n = 2; m_used.contains(candidate.toLower()); ++n)
        candidate = base + QStringLiteral(" (%1)").arg(n) + suffix;
    m_used.insert(candidate.toLower());
    return candidate;
}

std::string buildManifestJson(const QString &type, const QString &name, const DateTime &at)
{
    Json manifest = Json::object();
    manifest["format"] = "tavrino";
    manifest["version"] = 2;
    manifest["type"] = type.toStdString();
    manifest["name"] = name.toStdString();
    manifest["exportedAt"] = at.toIsoString();
    return dumpJson(manifest);
}

ExportResult buildBrainstormArchive(const model::Brainstorm &brainstorm,
    const QList<model::BrainstormNode> &nodes, const ImageReader &readImage, const DateTime &now)
{
    ArchiveBuilder builder(nodes, readImage, now);
    builder.addManifest(QStringLiteral("brainstorm"), brainstorm.name);
    builder.addBrainstorm(QStringLiteral("brainstorm.json"), brainstorm);
    return builder.finish();
}

ExportResult buildFolderArchive(const QList<model::Folder> &folders,
    const QList<model::Brainstorm> &brainstorms, const model::Folder &folder,
    const QList<model::BrainstormNode> &nodes, const ImageReader &readImage, const DateTime &now)
{
    ArchiveBuilder builder(nodes, readImage, now);
    builder.addManifest(QStringLiteral("folder"), folder.name);
    FolderWalk walk {folders, brainstorms, builder, {}};
    walk.add(folder, sanitizeFileName(folder.name));
    return builder.finish();
}

QString ensureFileExtension(const QString &path)
{
    return path.toLower().endsWith(QLatin1String(".tavrino")) ? path
                                                              : path + QStringLiteral(".tavrino");
}

} // namespace tav::brainstorm::exchange
