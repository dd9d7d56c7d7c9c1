#pragma once

// The cards co-workers are dragging over the board, drawn where their pointers are: each card's
// face in the co-worker's colour, 250 px wide, tilted like a drag image and 90 % opaque, its
// top-left corner 14 px right of and 10 px below the pointer. The layer lies over the strip and
// takes no mouse.

#include "boards/logic/board_presence.h"

#include <QWidget>

namespace tav::model {
class Stores;
}

namespace tav::boards {

class PeerDragPreviewLayer : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kWidth = 250;
    static constexpr double kOpacity = 0.9;

    PeerDragPreviewLayer(model::Stores &stores, QWidget *parent = nullptr);

    // The previews with their pointers in board coordinates, and the strip's scroll offset.
    void setPreviews(const QList<PeerDragPreview> &previews, double scrollOffset);
    const QList<PeerDragPreview> &previews() const { return m_previews; }
    // Where preview i's untilted card has its top-left corner, in the layer's coordinates.
    QPointF cardOrigin(qsizetype i) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    model::Stores &m_stores;
    QList<PeerDragPreview> m_previews;
    double m_scroll = 0;
};

} // namespace tav::boards
