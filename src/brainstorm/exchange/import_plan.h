#pragma once

// What an import reads from its files before it creates anything: the brainstorms found, each
// with the folder path it belongs in, and the folders the files name. Reading never writes.

#include "brainstorm/exchange/brainstorm_file.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <string_view>

namespace tav::brainstorm::exchange {

struct ImportItem
{
    QStringList folderPath; // folder names from the top down; empty for the top level
    BrainstormFile file;
};

struct ImportPlan
{
    QList<ImportItem> items;
    QList<QStringList> folderPaths;

    bool isEmpty() const { return items.isEmpty() && folderPaths.isEmpty(); }
};

// Reads each file in order: ".tavrino" and ".zip" (any case) as zip files, anything else as a
// brainstorm file. A file or entry that fails adds "<name>: <reason>" to `errors` (when given)
// and the rest is still read; a zip file refused by a limit adds nothing of itself to the plan.
ImportPlan readImportFiles(const QStringList &paths, QStringList *errors = nullptr);

// Adds the content of one zip file to the plan. Throws ArchiveError when the file is refused
// whole; failures of single entries go to `errors`.
void readImportArchive(const QByteArray &zip, ImportPlan &plan, QStringList *errors = nullptr);

// The bytes as strict UTF-8 text (no copy: a view of them); throws FormatError for malformed
// bytes, an overlong form, a surrogate or a code point past U+10FFFF.
std::string_view strictUtf8(const QByteArray &bytes);

} // namespace tav::brainstorm::exchange
