#pragma once

// The canvas's thin wrappers around the system clipboard and the pattern that recognises image
// files by name.

#include "model/records/brainstorm_node.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

class QMimeData;

namespace tav::brainstorm {

// "\.(png|jpe?g|gif|webp|bmp|heic|heif)$", case-insensitive.
const QRegularExpression &imageFilePattern();
// True when the pattern finds a match in the name or path.
bool isImageFileName(const QString &name);
// A node whose imagePath is present and not empty.
bool isImageNode(const model::BrainstormNode &node);

// The clipboard's image as PNG bytes, or none when it holds no image.
std::optional<QByteArray> readClipboardImage();
// The local file paths on the clipboard; empty when there are none.
QStringList readClipboardFiles();

// The local files among the links of dropped or copied data, as paths.
QStringList localFilesOf(const QMimeData *data);
// Puts the files on the clipboard; false when that was not possible.
bool writeClipboardFiles(const QStringList &paths);
// Puts the encoded image on the clipboard.
void writeClipboardImage(const QByteArray &png);

} // namespace tav::brainstorm
