/*
 * Moves images and file paths between the canvas and the system clipboard, and recognises image
 * files and image nodes. Images travel as PNG bytes and files as local file URLs. The readers
 * return an empty result when the clipboard has nothing suitable, and localFilesOf serves
 * clipboard and dropped data alike.
 */
#include "brainstorm/logic/editing/canvas_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace tav::brainstorm {

const QRegularExpression &imageFilePattern()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The pattern is anchored at the end: "a.JPG" matches, "a.png.txt" does not.
    static const QRegularExpression pattern(
        QStringLiteral("\\.(png|jpe?g|gif|webp|bmp|heic|heif)$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool isImageFileName(const QString &name)
{
    return imageFilePattern().match(name).hasMatch();
}

bool isImageNode(const model::BrainstormNode &node)
{
    return node.imagePath && !node.imagePath->isEmpty();
}

std::optional<QByteArray> readClipboardImage()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return std::nullopt;
    // PNG data already on the clipboard is handed over byte for byte. If it is empty, the decoded
    // image below is tried and encoded instead.
    if (data->hasFormat(QStringLiteral("image/png"))) {
        const QByteArray png = data->data(QStringLiteral("image/png"));
        if (!png.isEmpty())
            return png;
    }
    if (!data->hasImage())
        return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

QStringList readClipboardFiles()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return localFilesOf(clipboard ? clipboard->mimeData() : nullptr);
}

QStringList localFilesOf(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    // Links that are not local files, such as web addresses, are left out.
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

bool writeClipboardFiles(const QStringList &paths)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    auto *data = new QMimeData;
    data->setUrls(urls);
    // The clipboard takes ownership of the data, so it must not be deleted or used afterwards.
    clipboard->setMimeData(data);
    return true;
}

void writeClipboardImage(const QByteArray &png)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    const QImage image = QImage::fromData(png, "PNG");
    // The decoded image is offered beside the raw bytes for programs that ask for an image in
    // general. Bytes that fail to decode are still offered as image/png.
    if (!image.isNull())
        data->setImageData(image);
    clipboard->setMimeData(data);
}

} // namespace tav::brainstorm
