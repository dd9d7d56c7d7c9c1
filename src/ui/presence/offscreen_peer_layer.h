#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace tav::ui {

enum class IndicatorSide { left, right, top, bottom };

// A co-worker whose pointer lies outside the view, with where the indicator sits.
struct OffscreenPeer
{
    qint64 clientId = 0;
    QString name; // drawn as its first word
    QColor color;
    QPointF cursor; // in document coordinates
};

// The side of the view where a pointer at offset d from the visible centre leaves it, for a
// visible area of the given size.
IndicatorSide edgeSideOf(QPointF d, QSizeF visible);
// Where the ray from the visible centre towards d leaves the visible area, in the coordinates of
// a layer of the given size, kept 24 from the layer's sides.
QPointF edgePointOf(QPointF d, QSizeF visible, QSizeF layer);

// Where an indicator goes for a pointer outside the visible rectangle of a layer of the given
// size: the side, the point on the layer and the arrow's angle.
struct IndicatorPlace
{
    IndicatorSide side = IndicatorSide::right;
    QPointF point;
    double angle = 0; // radians, the direction from the visible centre to the pointer
};
// None for a pointer inside the visible rectangle (l <= x < l + w, t <= y < t + h).
std::optional<IndicatorPlace> indicatorPlace(QPointF cursor, QRectF visible, QSizeF layer);

// A pill at the view's edge naming a co-worker whose pointer is out of sight, with an arrow
// towards it; a click brings that point into view.
class OffscreenPeerIndicator : public QWidget
{
    Q_OBJECT
public:
    OffscreenPeerIndicator(const OffscreenPeer &peer, const IndicatorPlace &place, QWidget *parent);

    void setPeer(const OffscreenPeer &peer, const IndicatorPlace &place);
    const OffscreenPeer &peer() const { return m_peer; }
    const IndicatorPlace &place() const { return m_place; }
    QSize sizeHint() const override;

signals:
    void clicked(QPointF cursor);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    OffscreenPeer m_peer;
    IndicatorPlace m_place;
};

// The indicators of the co-workers whose pointers lie outside a document view, placed 8 in from
// the layer's edges and clipped to it. The layer asks visibleRect for the document rectangle its
// size shows; a click on an indicator reaches onPeerClicked with that peer's pointer.
class OffscreenPeerLayer : public QWidget
{
    Q_OBJECT
public:
    explicit OffscreenPeerLayer(QWidget *parent = nullptr);

    void setVisibleRect(std::function<QRectF(QSizeF)> visibleRect);
    void setPeers(const QList<OffscreenPeer> &peers);
    // Places the indicators anew (after the view moved).
    void rebuild();
    QList<OffscreenPeerIndicator *> indicators() const { return m_indicators; }

signals:
    void peerClicked(QPointF cursor);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<QRectF(QSizeF)> m_visibleRect;
    QList<OffscreenPeer> m_peers;
    QList<OffscreenPeerIndicator *> m_indicators;
};

} // namespace tav::ui
