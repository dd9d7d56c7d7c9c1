/*
 * Pasted and dropped pictures take one path: a rights check, then the bytes go into the image
 * store, which answers with a reference, and addImageNode() makes a node holding that reference. A
 * picture chosen in the dialog goes another way: its file path itself is written onto the existing
 * node. The node views get their files through two callbacks given to the looks. Drags come in
 * through an event filter on the view's viewport, with one flag remembering whether the drag under
 * way was taken.
 */
#include "brainstorm/canvas/canvas_images.h"

#include "base/picture_kind.h"
#include "brainstorm/canvas/canvas_pointer_input.h"
#include "brainstorm/canvas/canvas_viewport_control.h"
#include "brainstorm/images/image_ref.h"
#include "brainstorm/images/image_store.h"
#include "brainstorm/images/local_image_paths.h"
#include "brainstorm/images/space_images.h"
#include "brainstorm/logic/editing/canvas_clipboard.h"
#include "brainstorm/logic/editing/canvas_editing.h"
#include "brainstorm/logic/editing/undo_history.h"
#include "brainstorm/logic/geometry/image_node_rules.h"
#include "brainstorm/logic/pointer/canvas_selection.h"
#include "brainstorm/logic/view/shown_nodes.h"
#include "brainstorm/scene/canvas_view.h"
#include "model/repositories/stores.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>

#include <cstring>
#include <utility>

namespace tav::brainstorm {
CanvasImages::CanvasImages(Canvas canvas, QObject *parent)
    : QObject(parent)
    , m_canvas(std::move(canvas))
    , m_looks(new NodeImages(this))
{
    m_canvas.view.viewport()->installEventFilter(this);
}

void CanvasImages::setServices(SpaceImages *images)
{
    m_services = images;
    // Files are taken only where they can become pictures; without the store a drag of files is
    // refused (the pointer says so) rather than invited and thrown away.
    m_canvas.view.setAcceptDrops(images != nullptr);
    m_canvas.view.viewport()->setAcceptDrops(images != nullptr);
    if (!images) {
        m_looks->setSources({}, {});
        return;
    }
    // Both callbacks read m_services when they run instead of capturing the images argument, so a
    // later setServices() call takes effect in them too. The first answers at once from local
    // files; the second answers through done.
    m_looks->setSources(
        [this](const QString &path) {
            return m_services ? m_services->store().resolveImageFile(path, pickedPaths())
                              : std::nullopt;
        },
        [this](const QString &ref, std::function<void(std::optional<QString>)> done) {
            // done is called even without services, so whoever asked gets an answer and is not
            // left waiting.
            if (!m_services) {
                done(std::nullopt);
                return;
            }
            m_services->fetchSpaceImage(ref, std::move(done));
        });
}

QSet<QString> CanvasImages::pickedPaths() const
{
    return pickedImagePaths(m_canvas.stores);
}

std::optional<QString> CanvasImages::chooseImageFile(QWidget *parent)
{
    QStringList patterns;
    for (const char *e : {"png", "jpg", "jpeg", "gif", "webp", "bmp", "heic", "heif"}) {
        const QString ext = QString::fromLatin1(e);
        patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
    }
    const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("Choose an image"),
        QString(), QStringLiteral("Images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

// The shared gate of paste, drop and takesDrag(): services set, edit right held and a brainstorm
// shown, all three at the moment of asking.
bool CanvasImages::mayAdd() const
{
    return m_services && m_canvas.stores.canEdit() && shownBrainstormId(m_canvas.stores);
}

// The failure is recognised by its text alone, so the code that throws has to use kImageTooLarge
// word for word; any other text leaves the user without a message.
void CanvasImages::refused(const std::exception &error)
{
    if (std::strcmp(error.what(), kImageTooLarge) == 0)
        m_canvas.showMessage(QString::fromUtf8(kImageTooLarge));
}

std::optional<QString> CanvasImages::importImageBytes(
    const QByteArray &bytes, const QString &extension)
{
    if (!m_services)
        return std::nullopt;
    // Only pictures of the kinds co-workers' computers can show are stored and shared.
    if (pictureKind(bytes).isEmpty()) {
        m_canvas.showMessage(QString::fromUtf8(kNotSharedPicture));
        return std::nullopt;
    }
    // Storing comes first because the upload needs the reference it gives. An exception from
    // either step ends in refused() and no reference, so callers have one failure case to handle.
    try {
        const QString ref = m_services->store().storeImageBytes(bytes, extension);
        // The upload may report after this object is gone, so the callback holds a QPointer and
        // stays silent once that is null.
        m_services->uploadImageIfShared(
            ref, bytes, [self = QPointer<CanvasImages>(this)](const QString &text) {
                if (self)
                    self->m_canvas.showMessage(text);
            });
        m_looks->forget(ref);
        return ref;
    } catch (const std::exception &error) {
        refused(error);
        return std::nullopt;
    }
}

std::optional<QString> CanvasImages::importImageFile(const QString &path)
{
    QByteArray bytes;
    try {
        // Refused by its size before a byte is read; only a regular file is opened.
        bytes = readImageFile(path);
    } catch (const std::exception &error) {
        refused(error);
        return std::nullopt;
    }
    // The file name gives only the extension to store under. Whether the bytes are a picture is
    // judged from their content, so a text file named photo.png is turned away in
    // importImageBytes().
    return importImageBytes(bytes, imageExtensionOf(fileNameOf(path)));
}

std::optional<model::BrainstormNode> CanvasImages::addImageNode(
    const QString &ref, std::optional<QPointF> screenPoint)
{
    const std::optional<QString> brainstorm = shownBrainstormId(m_canvas.stores);
    if (!m_services || !m_canvas.stores.canEdit() || !brainstorm)
        return std::nullopt;
    // Stays empty when the file cannot be resolved; imageNodeSize() then has to choose a size
    // without the picture's own.
    std::optional<QSizeF> pixels;
    if (const auto file = m_services->store().resolveImageFile(ref, pickedPaths()))
        pixels = NodeImages::pictureSize(*file);
    const QSizeF size = imageNodeSize(pixels);
    // The undo step is taken before the node exists, so undoing leads back to a canvas without it.
    m_canvas.undo.pushUndo(*brainstorm);
    const QPointF p = screenPoint.value_or(m_canvas.pointer.state().lastPointer);
    const QPointF topLeft = imageNodeTopLeft(p, m_canvas.viewport.viewport(), size);
    model::NewNode values;
    values.mindmapId = *brainstorm;
    values.colorIndex = -1;
    values.x = topLeft.x();
    values.y = topLeft.y();
    values.width = size.width();
    values.height = size.height();
    values.imagePath = ref;
    std::optional<model::BrainstormNode> made;
    // made is filled only when the creation returns a node, and the selection is touched only
    // then; after a failure the previous selection stays.
    m_canvas.editing.guarded(QStringLiteral("adding an image node"),
        [&] { made = m_canvas.stores.nodes().createMindMapNode(values); });
    if (made)
        m_canvas.selection.setIds({made->id});
    return made;
}

void CanvasImages::pasteImageFromClipboard()
{
    if (!mayAdd())
        return;
    // Picture data wins over files: once the clipboard holds an image the method ends here, even
    // if that import was refused, and file entries are not tried.
    if (const std::optional<QByteArray> png = readClipboardImage()) {
        if (const auto ref = importImageBytes(*png, QStringLiteral("png")))
            addImageNode(*ref);
        return;
    }
    // Every picture file lands centred on the same point.
    for (const QString &path : readClipboardFiles()) {
        if (!isImageFileName(path))
            continue;
        if (const auto ref = importImageFile(path))
            addImageNode(*ref);
    }
}

void CanvasImages::dropFiles(const QStringList &paths, QPointF screenPoint)
{
    // Cleared before the first return, so the drag-over mark goes away even when nothing may be
    // added.
    m_canvas.setFileDragOver(false);
    if (!mayAdd())
        return;
    QPointF point = screenPoint;
    for (const QString &path : imageFilesAmong(paths)) {
        const auto ref = importImageFile(path);
        if (!ref)
            continue;
        // A refused file leaves no gap, because the point moves on only after an import that
        // worked. With three files dropped at (100, 100) and the second refused, the first is
        // centred at (100, 100) and the third at (124, 124), in screen units whatever the zoom.
        addImageNode(*ref, point);
        point += QPointF(kDropStep, kDropStep);
    }
}

bool CanvasImages::pickImageForNode(const QString &nodeId)
{
    const std::optional<QString> brainstorm = shownBrainstormId(m_canvas.stores);
    const auto node = m_canvas.editing.currentNode(nodeId);
    if (!m_canvas.stores.canEdit() || !brainstorm || !node || node->mindmapId != *brainstorm)
        return false;
    const std::optional<QString> file = m_chooseFile(&m_canvas.widget);
    if (!file)
        return false;
    const QFileInfo info(*file);
    if (!info.isFile())
        return false;
    if (info.size() > kMaxImageBytes) {
        m_canvas.showMessage(QString::fromUtf8(kImageTooLarge));
        return false;
    }
    // The node as it is stored after the dialog (a co-worker may have changed it meanwhile).
    const auto current = m_canvas.editing.currentNode(nodeId);
    if (!current)
        return false;
    // This profile may read the file from now on; other computers show where it is not.
    rememberPickedImagePath(m_canvas.stores, *file);
    m_looks->forget(*file);
    // One step, also when the inspector's button asks (a text command's step takes it in).
    const QString group = QStringLiteral("pickImage");
    m_canvas.undo.beginUndoGroup(group);
    auto changed = *current;
    const QSizeF size = pickedImageNodeSize(current->width, current->height);
    // The path goes in as it is, without a copy into the image store. That is why it was
    // remembered above: pickedPaths() can then include it when the file is resolved.
    changed.imagePath = *file;
    changed.colorIndex = -1;
    changed.width = size.width();
    changed.height = size.height();
    m_canvas.editing.storeNode(changed);
    m_canvas.undo.endUndoGroup(group);
    return true;
}

bool CanvasImages::copyImageToClipboard(const QList<model::BrainstormNode> &nodes)
{
    if (!m_services)
        return false;
    QList<model::BrainstormNode> images;
    for (const auto &n : nodes)
        if (isImageNode(n))
            images.append(n);
    // Other nodes among those copied do not matter: one image with two text nodes goes through,
    // two images do not.
    if (images.size() != 1)
        return false;
    const QString path = *images.first().imagePath;
    const std::optional<QString> file = m_services->store().resolveImageFile(path, pickedPaths());
    if (!file)
        return false;
    try {
        // The stored reference decides the form, picture data or a file entry. Reading may throw,
        // and that is answered with false and no message.
        if (imageCopyOf(path) == ImageCopy::picture)
            writeClipboardImage(readImageFile(*file));
        else if (!writeClipboardFiles({*file}))
            return false;
    } catch (const std::exception &) {
        return false;
    }
    m_canvas.showMessage(QStringLiteral("Image copied"));
    return true;
}

bool CanvasImages::takesDrag(const QMimeData *data) const
{
    return mayAdd() && !imageFilesAmong(localFilesOf(data)).isEmpty();
}

bool CanvasImages::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_canvas.view.viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        // Decided once on entry and kept for the whole drag, so the move, leave and drop cases
        // follow the same answer without reading the file list again.
        m_dragTaken = takesDrag(drag->mimeData());
        if (!m_dragTaken) {
            // Left to the widgets beneath (a .tavrino file: the window). The view would take
            // any drag into its scene and keep it from them.
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        m_canvas.setFileDragOver(true);
        return true;
    }
    case QEvent::DragMove:
        if (!m_dragTaken)
            return false;
        static_cast<QDragMoveEvent *>(event)->acceptProposedAction();
        return true;
    case QEvent::DragLeave:
        // Reading and clearing the flag in one step keeps a finished drag from affecting the next
        // one.
        if (!std::exchange(m_dragTaken, false))
            return false;
        m_canvas.setFileDragOver(false);
        return true;
    case QEvent::Drop: {
        if (!std::exchange(m_dragTaken, false))
            return false;
        auto *drop = static_cast<QDropEvent *>(event);
        drop->acceptProposedAction();
        dropFiles(localFilesOf(drop->mimeData()), drop->position());
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace tav::brainstorm
