/*
 * Works out sizes, positions, file names and clipboard form for image nodes, as plain functions
 * without shared state. Sizes and positions are in canvas units, except for the screen point that
 * imageNodeTopLeft converts and the picture pixels that coverSourceRect returns. Unreadable or
 * degenerate pictures lead to a fallback size or an empty rectangle instead of an error.
 */
#include "brainstorm/logic/geometry/image_node_rules.h"

#include "brainstorm/logic/editing/canvas_clipboard.h"

#include <algorithm>
#include <cmath>

namespace tav::brainstorm {

QSizeF imageNodeSize(std::optional<QSizeF> pixels)
{
    if (!pixels || pixels->height() == 0)
        return kImageNodeFallback;
    // Width over height: 800 × 600 gives 320 × 240. 300 × 600 would be 640 high, so the height
    // limit applies and it becomes 180 × 360.
    const double r = pixels->width() / pixels->height();
    if (!std::isfinite(r) || r <= 0)
        return kImageNodeFallback;
    const double height = kImageNodeWidth / r;
    if (height > kImageNodeMaxHeight)
        return {kImageNodeMaxHeight * r, kImageNodeMaxHeight};
    return {kImageNodeWidth, height};
}

QSizeF pickedImageNodeSize(double width, double height)
{
    // Each side is raised on its own, so the proportions can change: 100 × 300 becomes 180 × 300.
    return {std::max(width, kPickedImageMinimum.width()),
        std::max(height, kPickedImageMinimum.height())};
}

QPointF imageNodeTopLeft(QPointF screenPoint, const Viewport &viewport, QSizeF size)
{
    return viewport.toCanvas(screenPoint) - QPointF(size.width() / 2, size.height() / 2);
}

QString fileNameOf(const QString &path)
{
    // Without a "/" lastIndexOf gives -1, and the whole text comes back.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString imageExtensionOf(const QString &name)
{
    // Expects a bare file name; in a full path a dot in a folder name would count as well.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringLiteral("png") : name.mid(dot + 1);
}

QStringList imageFilesAmong(const QStringList &paths)
{
    QStringList out;
    for (const QString &path : paths)
        if (isImageFileName(fileNameOf(path)))
            out.append(path);
    return out;
}

ImageCopy imageCopyOf(const QString &imagePath)
{
    return imagePath.toLower().endsWith(QLatin1String(".png")) ? ImageCopy::picture
                                                               : ImageCopy::file;
}

QString missingImageText(const QString &imagePath)
{
    return imagePath.startsWith(QLatin1String("bild:"))
        ? QStringLiteral("Image not here yet")
        : QStringLiteral("Image is on another computer");
}

QRectF coverSourceRect(QSizeF picture, QSizeF box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    // The larger scale leaves no part of the box uncovered. A 400 × 200 picture in a 100 × 100 box
    // gets 0.5, showing 200 × 200 pixels starting at (100, 0).
    const double scale = std::max(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    return {QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2),
        shown};
}

} // namespace tav::brainstorm
