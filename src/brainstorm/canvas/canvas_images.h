#pragma once

// Pictures on the canvas: a picture pasted from the system clipboard or dropped from the
// desktop becomes an image node (stored in the image store and, in a team space, uploaded), a
// picture picked in a file dialog goes onto an existing node, a copied image node puts its
// picture on the system clipboard, and the node views show their pictures through the kept
// looks of NodeImages (a picture not here is fetched from the team space's server).
//
// Nothing starts without the edit right and a brainstorm on screen; a picture over 10 MB is
// refused by its size before it is read.

#include "brainstorm/scene/node/node_images.h"
#include "model/records/brainstorm_node.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

class CanvasEditing;
class CanvasPointerInput;
class CanvasSelection;
class CanvasUndoHistory;
class CanvasView;
class CanvasViewportControl;
class SpaceImages;

class CanvasImages : public QObject
{
    Q_OBJECT
public:
    struct Canvas
    {
        QWidget &widget; // the canvas screen: the file dialog's parent
        model::Stores &stores;
        CanvasUndoHistory &undo;
        CanvasSelection &selection;
        CanvasViewportControl &viewport;
        const CanvasPointerInput &pointer;
        CanvasEditing &editing;
        CanvasView &view; // files are dropped on its viewport
        std::function<void(const QString &)> showMessage;
        std::function<void(bool)> setFileDragOver;
    };

    CanvasImages(Canvas canvas, QObject *parent);

    // The image store and the team space's server; without them no picture comes onto the
    // canvas and every image node shows "not here".
    void setServices(SpaceImages *images);
    bool hasServices() const { return m_services != nullptr; }

    // The file dialog for one picture; none when cancelled.
    using FileChooser = std::function<std::optional<QString>(QWidget *parent)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    static std::optional<QString> chooseImageFile(QWidget *parent);

    // A new image node for a stored reference, centred on the screen point (default: the last
    // pointer) at its picture's size, selected alone; none without the edit right or a brainstorm.
    std::optional<model::BrainstormNode> addImageNode(
        const QString &ref, std::optional<QPointF> screenPoint = std::nullopt);
    // The clipboard's picture, or else each of its picture files, as image nodes at the last
    // pointer.
    void pasteImageFromClipboard();
    // The dropped picture files as image nodes: the first centred on the point, each further one
    // 24 pixels right of and below the one before. Other files are passed over.
    void dropFiles(const QStringList &paths, QPointF screenPoint);
    // Lets the user pick a picture for the node and stores it on the node (one undo step);
    // false when nothing was stored.
    bool pickImageForNode(const QString &nodeId);
    // One copied image node puts its picture (a PNG) or its file on the system clipboard and
    // says "Image copied"; anything else does nothing. Answers whether it did.
    bool copyImageToClipboard(const QList<model::BrainstormNode> &nodes);

    // The looks of the node views' pictures.
    NodeImages &nodeImages() { return *m_looks; }
    // Whether a drag carries a picture file the canvas takes now.
    bool takesDrag(const QMimeData *data) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool mayAdd() const;
    // Stores the bytes (and uploads them in a team space); none when that failed.
    std::optional<QString> importImageBytes(const QByteArray &bytes, const QString &extension);
    std::optional<QString> importImageFile(const QString &path);
    QSet<QString> pickedPaths() const;
    // Says why a picture was refused when it was too large; other failures are quiet.
    void refused(const std::exception &error);

    Canvas m_canvas;
    SpaceImages *m_services = nullptr;
    FileChooser m_chooseFile = &CanvasImages::chooseImageFile;
    NodeImages *m_looks = nullptr;
    bool m_dragTaken = false;
};

} // namespace tav::brainstorm
