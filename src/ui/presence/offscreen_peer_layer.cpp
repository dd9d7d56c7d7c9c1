/*
 * Places and paints a pill for each peer whose pointer lies outside the visible document
 * rectangle. New peers, a new callback or a resize lead to rebuild, which asks the callback for
 * that rectangle, has indicatorPlace work out side, point and angle, and reuses or creates child
 * widgets to match. The geometry functions keep no state. A click carries the peer's document
 * position from the pill out through the layer's own signal.
 */
#include "ui/presence/offscreen_peer_layer.h"

#include "ui/theme/typography.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tav::ui {

namespace {

constexpr double kInset = 8;
constexpr double kPadX = 10;
constexpr double kPadY = 6;
constexpr double kGap = 6;
constexpr char32_t kArrowGlyph = 0xF155; // points right before it is turned
const QColor kInk(0x0A, 0x0A, 0x0A);

QFont nameFont()
{
    return bodyFont(11, 700);
}

QFont arrowFont()
{
    return iconFont(13);
}

QString firstWordOf(const QString &name)
{
    const qsizetype blank = name.indexOf(u' ');
    return blank < 0 ? name : name.left(blank);
}

} // namespace

IndicatorSide edgeSideOf(QPointF d, QSizeF visible)
{
    // Dividing by the half extents compares the offsets relative to the view's shape. In a 200 by
    // 100 view, d = (150, 90) gives 1.5 and 1.8, so the side is the bottom although x is the
    // larger offset. A tie goes to left or right.
    const double nx = std::abs(d.x()) / (visible.width() / 2);
    const double ny = std::abs(d.y()) / (visible.height() / 2);
    if (nx >= ny)
        return d.x() >= 0 ? IndicatorSide::right : IndicatorSide::left;
    return d.y() >= 0 ? IndicatorSide::bottom : IndicatorSide::top;
}

QPointF edgePointOf(QPointF d, QSizeF visible, QSizeF layer)
{
    const double halfW = visible.width() / 2;
    const double halfH = visible.height() / 2;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The factor that brings d onto the first side it meets; an axis without offset sets no limit.
    // For d = (150, 90) in a 200 by 100 view it is min(0.667, 0.556), so p is about (83.3, 50).
    double s = std::min(
        d.x() == 0 ? inf : halfW / std::abs(d.x()), d.y() == 0 ? inf : halfH / std::abs(d.y()));
    if (!std::isfinite(s))
        s = 0; // the pointer at the very centre
    const QPointF p = d * s;
    const double W = layer.width();
    const double H = layer.height();
    // Maps -halfW..halfW to 0..W, turning document units into layer pixels. On a 400 by 200 layer
    // that p gives x = 200 + 0.833 * 200 = 366.7 and y = 200, which the clamp then lowers to 176.
    const double x = W / 2 + (halfW > 0 ? p.x() / halfW : 0) * W / 2;
    const double y = H / 2 + (halfH > 0 ? p.y() / halfH : 0) * H / 2;
    // std::clamp needs its low bound not above the high one, so a layer narrower than 48 pins the
    // point at 24.
    return {
        std::clamp(x, 24.0, std::max(W - 24, 24.0)), std::clamp(y, 24.0, std::max(H - 24, 24.0))};
}

std::optional<IndicatorPlace> indicatorPlace(QPointF cursor, QRectF visible, QSizeF layer)
{
    // QRectF::contains would also accept points on the right and bottom edges, which count as
    // outside here.
    if (cursor.x() >= visible.left() && cursor.x() < visible.left() + visible.width()
        && cursor.y() >= visible.top() && cursor.y() < visible.top() + visible.height())
        return std::nullopt;
    const QPointF d = cursor - visible.center();
    return IndicatorPlace {edgeSideOf(d, visible.size()), edgePointOf(d, visible.size(), layer),
        std::atan2(d.y(), d.x())};
}

// --- Indicator ---------------------------------------------------------------------------------

OffscreenPeerIndicator::OffscreenPeerIndicator(
    const OffscreenPeer &peer, const IndicatorPlace &place, QWidget *parent)
    : QWidget(parent)
    , m_peer(peer)
    , m_place(place)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(OffscreenPeerIndicator::sizeHint());
}

void OffscreenPeerIndicator::setPeer(const OffscreenPeer &peer, const IndicatorPlace &place)
{
    m_peer = peer;
    m_place = place;
    resize(sizeHint());
    update();
}

QSize OffscreenPeerIndicator::sizeHint() const
{
    const QFontMetricsF name(nameFont());
    const QFontMetricsF arrow(arrowFont());
    // paintEvent lays out these same parts with the same fonts, so a change to the spacing has to
    // be made in both places.
    const double w = kPadX + name.horizontalAdvance(firstWordOf(m_peer.name)) + kGap
        + arrow.horizontalAdvance(QString::fromUcs4(&kArrowGlyph, 1)) + kPadX;
    const double h = kPadY + std::max(name.height(), arrow.height()) + kPadY;
    return QSizeF(w, h).toSize();
}

void OffscreenPeerIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    // Rounded except on the side of its edge.
    QPainterPath pill;
    pill.addRoundedRect(box, 8, 8);
    // Half of the box, added as a plain rectangle, squares the two corners on the pill's own edge;
    // the other two stay rounded in the union.
    QRectF square = box;
    switch (m_place.side) {
    case IndicatorSide::left:
        square.setWidth(box.width() / 2);
        break;
    case IndicatorSide::right:
        square.setLeft(box.center().x());
        break;
    case IndicatorSide::top:
        square.setHeight(box.height() / 2);
        break;
    case IndicatorSide::bottom:
        square.setTop(box.center().y());
        break;
    }
    QPainterPath squared;
    squared.addRect(square);
    painter.fillPath(pill.united(squared), m_peer.color);

    painter.setPen(kInk);
    painter.setFont(nameFont());
    const QFontMetricsF name(nameFont());
    const QString word = firstWordOf(m_peer.name);
    const double nameWidth = name.horizontalAdvance(word);
    painter.drawText(QRectF(kPadX, 0, nameWidth, box.height()), Qt::AlignVCenter, word);
    const QFontMetricsF arrow(arrowFont());
    const QString glyph = QString::fromUcs4(&kArrowGlyph, 1);
    const double glyphWidth = arrow.horizontalAdvance(glyph);
    const QRectF glyphBox(kPadX + nameWidth + kGap, 0, glyphWidth, box.height());
    painter.translate(glyphBox.center());
    // The angle was taken with y growing downwards, so it runs clockwise as QPainter's rotation
    // does. A pointer straight below gives pi / 2, which is 90 degrees and turns the arrow down.
    painter.rotate(m_place.angle * 180 / M_PI);
    painter.setFont(arrowFont());
    painter.drawText(QRectF(-glyphWidth / 2, -box.height() / 2, glyphWidth, box.height()),
        Qt::AlignCenter, glyph);
}

void OffscreenPeerIndicator::mouseReleaseEvent(QMouseEvent *event)
{
    // The release can arrive after the mouse was dragged off the pill; that is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_peer.cursor);
}

// --- Layer -------------------------------------------------------------------------------------

OffscreenPeerLayer::OffscreenPeerLayer(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

void OffscreenPeerLayer::setVisibleRect(std::function<QRectF(QSizeF)> visibleRect)
{
    m_visibleRect = std::move(visibleRect);
    rebuild();
}

void OffscreenPeerLayer::setPeers(const QList<OffscreenPeer> &peers)
{
    m_peers = peers;
    rebuild();
}

void OffscreenPeerLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void OffscreenPeerLayer::rebuild()
{
    // Pills are matched by clientId and moved from old to m_indicators; those left in old belong
    // to peers that are gone or in view again and are deleted below. Reusing the widget lets a
    // press and its release still make a click when a rebuild falls between them.
    QList<OffscreenPeerIndicator *> old = m_indicators;
    m_indicators.clear();
    const double W = width();
    const double H = height();
    if (W > 0 && H > 0 && m_visibleRect) {
        const QRectF visible = m_visibleRect(QSizeF(W, H));
        for (const OffscreenPeer &peer : std::as_const(m_peers)) {
            const std::optional<IndicatorPlace> place
                = indicatorPlace(peer.cursor, visible, {W, H});
            if (!place)
                continue;
            OffscreenPeerIndicator *indicator = nullptr;
            for (qsizetype i = 0; i < old.size(); ++i)
                if (old[i]->peer().clientId == peer.clientId) {
                    indicator = old.takeAt(i);
                    break;
                }
            if (indicator) {
                indicator->setPeer(peer, *place);
            } else {
                indicator = new OffscreenPeerIndicator(peer, *place, this);
                connect(indicator, &OffscreenPeerIndicator::clicked, this,
                    &OffscreenPeerLayer::peerClicked);
            }
            const QSize size = indicator->size();
            QPointF at;
            // The pill keeps to its edge and is centred on the point along the other axis: 80 by
            // 26 at the bottom of a 400 by 200 layer, for x = 367, it goes to (327, 166).
            switch (place->side) {
            case IndicatorSide::left:
                at = {kInset, place->point.y() - size.height() / 2.0};
                break;
            case IndicatorSide::right:
                at = {W - kInset - size.width(), place->point.y() - size.height() / 2.0};
                break;
            case IndicatorSide::top:
                at = {place->point.x() - size.width() / 2.0, kInset};
                break;
            case IndicatorSide::bottom:
                at = {place->point.x() - size.width() / 2.0, H - kInset - size.height()};
                break;
            }
            indicator->move(at.toPoint());
            indicator->show();
            indicator->raise();
            m_indicators.append(indicator);
        }
    }
    qDeleteAll(old);
    // Only the indicators take the mouse; the view beneath gets the rest.
    QRegion region;
    for (OffscreenPeerIndicator *indicator : std::as_const(m_indicators))
        region += indicator->geometry();
    // The mask limits both painting and mouse input to the pills. Without pills no mask is set,
    // and this attribute alone lets the mouse through.
    setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty())
        clearMask();
    else
        setMask(region);
}

} // namespace tav::ui
