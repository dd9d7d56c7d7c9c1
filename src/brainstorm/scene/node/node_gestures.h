#pragma once

#include "brainstorm/logic/geometry/node_geometry.h"

#include <QPointF>
#include <QString>
#include <QtGlobal>

#include <optional>

class QGraphicsSceneMouseEvent;

namespace tav::brainstorm {

class NodeItem;

// The pointer's gestures on a node's view: a press on a side anchor starts or ends a connection;
// on a sole selection's handles it resizes or turns the node; on the body it selects and, past
// the drag distance, moves it (with Shift held at the release, a copy goes there); a click on a
// link of the label opens it; a double click edits the label. The canvas hears of each gesture's
// start and end and of the live box while it runs.
class NodeGestures
{
public:
    explicit NodeGestures(NodeItem &item)
        : m_item(item)
    { }

    // Whether a press is being followed.
    bool active() const { return m_gesture != Gesture::none; }
    // Whether the canvas was told of a gesture that has not ended.
    bool isOpen() const { return m_open; }
    void press(QGraphicsSceneMouseEvent *event);
    void move(QGraphicsSceneMouseEvent *event);
    void release(QGraphicsSceneMouseEvent *event);
    void doubleClick(QGraphicsSceneMouseEvent *event);
    // Ends the gesture followed now where it stands.
    void cancel();

private:
    enum class Gesture { none, pending, drag, resize, rotate };

    void open();
    void close();
    // A click on a link: opens it unless a link was clicked less than 700 ms before.
    void clickLink(const QString &address);

    NodeItem &m_item;
    Gesture m_gesture = Gesture::none;
    bool m_open = false;
    ResizeHandle m_resizeHandle = ResizeHandle::right;
    QPointF m_startScreen;
    QPointF m_lastScene;
    QPointF m_startPos;
    double m_startRotation = 0;
    double m_startAngle = 0;
    std::optional<qint64> m_lastLinkClickMs; // on the steady clock of the animations
    std::optional<QString> m_pressedLink; // the link a press without drag may open on release
};

} // namespace tav::brainstorm
