#pragma once

// The rules of image nodes on the canvas that need no window: the size a new image node takes
// from its picture, the size a picked picture gives a node, which dropped or pasted files are
// pictures and the extension they are stored under, what a copy of an image node puts on the
// system clipboard, the text of a missing picture, and the part of a picture shown with cover fit.

#include "brainstorm/logic/view/viewport.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::brainstorm {

// A new image node is 320 units wide (at most 360 high); without a readable picture 240 × 180.
inline constexpr double kImageNodeWidth = 320.0;
inline constexpr double kImageNodeMaxHeight = 360.0;
inline constexpr QSizeF kImageNodeFallback {240.0, 180.0};
// A node that gets a picked picture is at least 180 × 120.
inline constexpr QSizeF kPickedImageMinimum {180.0, 120.0};
// Each further dropped picture lands this many screen pixels right of and below the one before.
inline constexpr double kDropStep = 24.0;

// The size of a new image node for a picture of the given pixel size (none: unreadable).
QSizeF imageNodeSize(std::optional<QSizeF> pixels);
// The node's size once a picture was picked for it.
QSizeF pickedImageNodeSize(double width, double height);
// The top-left corner (canvas units) of a node of the size centred on the screen point.
QPointF imageNodeTopLeft(QPointF screenPoint, const Viewport &viewport, QSizeF size);

// The last segment of a path (after its last "/").
QString fileNameOf(const QString &path);
// The extension a picture of that name is stored under: the text after the name's last ".",
// or "png" when it has none.
QString imageExtensionOf(const QString &name);
// The paths, in order, whose file names are picture names.
QStringList imageFilesAmong(const QStringList &paths);

// What a copy of one image node puts on the system clipboard: a PNG picture goes as the
// picture itself, any other as the file.
enum class ImageCopy { picture, file };
ImageCopy imageCopyOf(const QString &imagePath);

// The text of a picture that is not here: a store reference may still come from the team
// space's server; a plain path is a file on another computer.
QString missingImageText(const QString &imagePath);

// The part of a picture of the given size that fills a box of the given size, cut evenly on
// both sides of the longer direction (cover fit); empty for an empty picture or box.
QRectF coverSourceRect(QSizeF picture, QSizeF box);

} // namespace tav::brainstorm
