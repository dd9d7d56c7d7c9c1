#pragma once

// The export: the zip file of one brainstorm or of one folder with everything below it, with
// the pictures of its nodes embedded.

#include "base/date_time.h"
#include "model/records/brainstorm.h"
#include "model/records/brainstorm_node.h"
#include "model/records/folder.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace tav::brainstorm::exchange {

// The entry-name form of a name: trimmed, each run of \ / : * ? " < > | made one "_", and
// "brainstorm" for what is left empty.
QString sanitizeFileName(const QString &name);

// The names used in one directory of the zip file being written, compared without case.
class EntryNames
{
public:
    // base + suffix, else base + " (2)" + suffix, " (3)" ..., whichever is free first; taken.
    QString unique(const QString &base, const QString &suffix);

private:
    QSet<QString> m_used;
};

// The bytes of the picture an imagePath shows (none when this computer cannot have them). May
// throw an error with a text for the user, which ends the export.
using ImageReader = std::function<std::optional<QByteArray>(const QString &imagePath)>;

struct ExportResult
{
    QByteArray zip;
    int imagesLeftOut = 0; // distinct image paths whose picture could not be embedded
};

// The compact manifest "manifest.json".
std::string buildManifestJson(const QString &type, const QString &name, const DateTime &at);

// The zip file of one brainstorm; `nodes` is the whole node list.
ExportResult buildBrainstormArchive(const model::Brainstorm &brainstorm,
    const QList<model::BrainstormNode> &nodes, const ImageReader &readImage, const DateTime &now);

// The zip file of the folder with its subfolders and their brainstorms; `folders` are the
// space's brainstorm folders in list order, `brainstorms` its brainstorms in library order.
ExportResult buildFolderArchive(const QList<model::Folder> &folders,
    const QList<model::Brainstorm> &brainstorms, const model::Folder &folder,
    const QList<model::BrainstormNode> &nodes, const ImageReader &readImage, const DateTime &now);

// "<path>" unchanged when it ends in ".tavrino" in any case, else with ".tavrino" added.
QString ensureFileExtension(const QString &path);

} // namespace tav::brainstorm::exchange
