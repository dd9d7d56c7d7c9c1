/*
 * Caches one look per image path and turns files into pictures small enough to keep. An ask is
 * answered from the cache; otherwise the path is resolved and decoded, or a fetch is queued while
 * a loading look holds its place. When the fetch ends, its result replaces that look and the
 * change is announced. Replacing or dropping a picture must keep the byte count in step with the
 * entries, since eviction relies on it.
 */
#include "brainstorm/scene/node/node_images.h"

#include "brainstorm/images/image_ref.h"

#include <QImageIOHandler>
#include <QImageReader>
#include <QPointer>
#include <QTimer>

namespace tav::brainstorm {
namespace {

// The reader's size as shown: a picture turned by a quarter is as high as it is wide.
QSize shownSize(const QImageReader &reader, QSize stored)
{
    // A bit test, so a 270 degree turn, which contains the 90 degree bit, swaps the sides too:
    // 4000 x 3000 is shown as 3000 x 4000.
    return reader.transformation() & QImageIOHandler::TransformationRotate90 ? stored.transposed()
                                                                             : stored;
}

} // namespace

NodeImages::NodeImages(QObject *parent)
    : QObject(parent)
{ }

void NodeImages::setSources(Resolve resolve, Fetch fetch)
{
    m_resolve = std::move(resolve);
    m_fetch = std::move(fetch);
    m_looks.clear();
    m_pictureBytes = 0;
}

void NodeImages::setPictureBudget(qint64 bytes)
{
    // Nothing is evicted here; the new limit applies the next time a look is kept.
    m_budget = bytes;
}

void NodeImages::erase(QHash<QString, Entry>::iterator it)
{
    m_pictureBytes -= it->look.picture.sizeInBytes();
    m_looks.erase(it);
}

void NodeImages::keep(const QString &imagePath, const NodeImageLook &look)
{
    // The old entry goes first, so its bytes are not counted twice.
    if (const auto it = m_looks.find(imagePath); it != m_looks.end())
        erase(it);
    m_looks.insert(imagePath, Entry {look, ++m_asks});
    m_pictureBytes += look.picture.sizeInBytes();
    // With a budget of 10 and pictures of 4 asked for in the order A, B, C, keeping C makes 12, so
    // A goes and 8 remain. Entries without a picture are passed over, as dropping them frees
    // nothing.
    while (m_pictureBytes > m_budget) {
        auto oldest = m_looks.end();
        for (auto it = m_looks.begin(); it != m_looks.end(); ++it) {
            if (it.key() != imagePath && !it->look.picture.isNull()
                && (oldest == m_looks.end() || it->lastAsked < oldest->lastAsked))
                oldest = it;
        }
        // Only the path's own picture is left, and it stays even when it exceeds the budget alone.
        if (oldest == m_looks.end())
            break;
        erase(oldest);
    }
}

NodeImageLook NodeImages::look(const QString &imagePath)
{
    // Missing and broken looks are answered from here as well, so repeated paints neither touch
    // the disk nor fetch again.
    if (const auto it = m_looks.find(imagePath); it != m_looks.end()) {
        it->lastAsked = ++m_asks;
        return it->look;
    }
    NodeImageLook look;
    look.state = NodeImageLook::State::missing;
    if (m_resolve && !imagePath.isEmpty()) {
        const std::optional<QString> file = m_resolve(imagePath);
        if (file) {
            look = lookOfFile(file);
        } else if (m_fetch && isValidImageRef(imagePath)) {
            look.state = NodeImageLook::State::loading;
            startFetch(imagePath);
        }
    }
    keep(imagePath, look);
    return look;
}

void NodeImages::forget(const QString &imagePath)
{
    const auto it = m_looks.find(imagePath);
    // A fetch under way answers for the path itself.
    if (it != m_looks.end() && it->look.state != NodeImageLook::State::loading)
        erase(it);
}

void NodeImages::forgetMissing()
{
    // These entries hold no picture, so the byte count needs no correction.
    m_looks.removeIf([](QHash<QString, Entry>::iterator it) {
        return it->look.state == NodeImageLook::State::missing;
    });
}

NodeImageLook NodeImages::lookOfFile(const std::optional<QString> &file) const
{
    NodeImageLook look;
    look.state = NodeImageLook::State::missing;
    if (!file)
        return look;
    look.picture = decode(*file);
    look.state
        = look.picture.isNull() ? NodeImageLook::State::broken : NodeImageLook::State::picture;
    return look;
}

void NodeImages::startFetch(const QString &imagePath)
{
    // On the next turn: the ask may come from a paint, and a fetch may answer at once.
    QPointer<NodeImages> self(this);
    QTimer::singleShot(0, this, [self, imagePath] {
        if (!self || !self->m_fetch)
            return;
        self->m_fetch(imagePath, [self, imagePath](std::optional<QString> file) {
            if (!self)
                return; // the canvas is gone: the result is dropped
            // Kept before the signal, so a view that asks again in its slot gets the new look.
            self->keep(imagePath, self->lookOfFile(file));
            emit self->changed(imagePath);
        });
    });
}

std::optional<QSizeF> NodeImages::pictureSize(const QString &file)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid()) {
        // The header may lie about a body that cannot be decoded: a small decode tells.
        reader.setScaledSize(stored.scaled(64, 64, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        if (reader.read().isNull())
            return std::nullopt;
        return QSizeF(shownSize(reader, stored));
    }
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return QSizeF(image.size());
}

QImage NodeImages::decode(const QString &file, int longestSide)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // Scaling while reading avoids holding the full picture: 4000 x 3000 is read as 1024 x 768. A
    // very thin picture could round to a side of 0, hence the minimum of 1.
    if (stored.isValid() && (stored.width() > longestSide || stored.height() > longestSide))
        reader.setScaledSize(
            stored.scaled(longestSide, longestSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return image;
    // Catches formats whose size is not known before reading.
    if (image.width() > longestSide || image.height() > longestSide)
        image
            = image.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Four bytes per pixel whatever the file's format, which keeps the byte budget predictable.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace tav::brainstorm
