/*
 * Draws the links between nodes in view coordinates, skipping what lies outside the exposed
 * rectangle: connections with arrow heads first, then plain links, then the preview of a link
 * being dragged and those of peers. Near in, each connection is worked out and stroked by itself.
 * Far out, when kept curves are supplied, ordinary connections are scaled from curves held in
 * canvas units, gathered by colour value and drawn together, with the selected, hovered and
 * dragged ones above them. The kept curves are addressed by a connection's position in the index,
 * so they must be brought up to date before they are read.
 */
#include "brainstorm/scene/mind_map_painter.h"

#include "brainstorm/logic/geometry/painter_geometry.h"
#include "brainstorm/scene/canvas_colors.h"
#include "brainstorm/scene/far_layer.h"
#include "brainstorm/scene/node/node_item.h"
#include "brainstorm/scene/thin_lines.h"
#include "ui/theme/palette_colors.h"

#include <QImage>
#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace tav::brainstorm {

namespace {

// Whether a connection whose reach is the canvas box can show in the screen rectangle.
bool reachMayShow(const QRectF &reach, const Viewport &vp, const QRectF &cull)
{
    const double z = vp.zoom;
    // Canvas to screen, with 8 pixels to spare: a left edge at 100 with zoom 0.5 and pan 20 gives
    // 50 + 20 - 8 = 62.
    const double left = reach.left() * z + vp.pan.x() - 8;
    const double right = (reach.left() + reach.width()) * z + vp.pan.x() + 8;
    const double top = reach.top() * z + vp.pan.y() - 8;
    const double bottom = (reach.top() + reach.height()) * z + vp.pan.y() + 8;
    // Not finite (a broken node): let the exact test decide.
    if (!std::isfinite(left + right + top + bottom))
        return true;
    // The comparisons include equality, so a reach that just touches the rectangle is kept for the
    // exact test.
    return right >= cull.left() && left <= cull.right() && bottom >= cull.top()
        && top <= cull.bottom();
}

// A cubic Bézier curve stays within the hull of its four control points, so this box may be larger
// than the curve but does not cut any of it off.
QRectF curveBounds(const ConnectionCurve &c)
{
    const auto [left, right] = std::minmax({c.start.x(), c.c1.x(), c.c2.x(), c.end.x()});
    const auto [top, bottom] = std::minmax({c.start.y(), c.c1.y(), c.c2.y(), c.end.y()});
    return QRectF(left, top, right - left, bottom - top);
}

// The image a painter draws into, where thin lines of this width can go straight into its pixels
// as the painter would put them (see ThinLinePainter): an ARGB32 premultiplied image, moved by
// whole pixels at most, painted over plainly, the pen one device pixel wide or less.
QImage *thinLineTarget(const QPainter &p, double width)
{
    QPaintDevice *device = p.device();
    // Anything that would make the painter's result differ from plain source-over pixels rules the
    // shortcut out: another engine, a clip, an opacity, a wider pen or no antialiasing. The null
    // test comes first because the device is asked for its type right after it.
    if (!device || device->devType() != QInternal::Image || !p.paintEngine()
        || p.paintEngine()->type() != QPaintEngine::Raster || width > 1 || p.hasClipping()
        || p.opacity() != 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver
        || !p.testRenderHint(QPainter::Antialiasing))
        return nullptr;
    // The cast is valid because the device type was checked above.
    auto *image = static_cast<QImage *>(device);
    const QTransform t = p.deviceTransform();
    // Identity and pure translation pass. A scale, such as that of an image with a pixel ratio of
    // 2, does not, nor does a shift by part of a pixel.
    if (image->format() != QImage::Format_ARGB32_Premultiplied || t.type() > QTransform::TxTranslate
        || t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy()))
        return nullptr;
    return image;
}

// How far a straight piece of a thin connection may lie from its curve, in pixels.
constexpr double kPieceTolerance = 0.2;

QPen roundPen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The node is taken by value, so the stored one keeps its bounds and just the copy gets the live
// ones.
BrainstormNode withLiveRect(BrainstormNode n, const QRectF &r)
{
    n.x = r.left();
    n.y = r.top();
    n.width = r.width();
    n.height = r.height();
    return n;
}

using NodeLookup = std::function<const BrainstormNode *(const QString &id)>;

void drawPreview(QPainter &p, const NodeLookup &find, const Viewport &vp, const QColor &col,
    const std::optional<QString> &sourceId, std::optional<ConnectionSide> sourceSide, double snap,
    std::optional<QPointF> point, const std::optional<QString> &targetId,
    std::optional<ConnectionSide> targetSide)
{
    if (!sourceId || !point || !sourceSide)
        return;
    const BrainstormNode *source = find(*sourceId);
    if (!source)
        return;
    std::optional<QPointF> targetAnchor;
    if (targetId && targetSide) {
        if (const BrainstormNode *target = find(*targetId))
            targetAnchor = vp.toScreen(sideAnchor(*target, *targetSide));
    }
    // Without an anchor there is nothing to snap to, so the preview is drawn loose. This also
    // covers a peer's preview that names a target which is not among the nodes.
    if (!targetAnchor)
        snap = 0;
    const QPointF start = vp.toScreen(sideAnchor(*source, *sourceSide));
    const ConnectionCurve c
        = previewCurve(start, *sourceSide, *point, targetAnchor, targetSide, snap, vp.zoom);
    const QPainterPath path = cubicPath(c.start, c.c1, c.c2, c.end);
    const double w = 2 * lineFactor(vp.zoom);
    p.setBrush(Qt::NoBrush);
    // The snap fades one look into the other: at 0.25 the dashed line has opacity 0.75, the solid
    // one 0.25, and the end dot a radius of 4.5. At 1 the solid line alone remains.
    if (snap < 1) {
        p.setPen(roundPen(CanvasColors::withOpacity(col, 1 - snap), w));
        p.drawPath(dashedPath(path));
    }
    if (snap > 0) {
        p.setPen(roundPen(CanvasColors::withOpacity(col, snap), w));
        p.drawPath(path);
    }
    const double r = 6 * (1 - snap);
    if (r > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(CanvasColors::withOpacity(col, 1 - snap));
        p.drawEllipse(c.end, r, r);
    }
}

} // namespace

void KeptCurves::take(const QList<BrainstormNode> &nodes, const ConnectionIndex &index)
{
    // Holding copies of both lists makes this cheap test reliable: a caller that changes its list
    // detaches from the shared buffer, so a shared buffer means unchanged contents. The count
    // makes the first call build even then.
    if (m_builds > 0 && nodes.isSharedWith(m_nodes)
        && index.connections.isSharedWith(m_connections))
        return;
    m_nodes = nodes;
    m_connections = index.connections;
    m_curves.resize(size_t(index.connections.size()));
    // The curves are worked out for the default viewport and scaled when painted, so a pan or a
    // zoom does not rebuild them.
    const Viewport canvasUnits;
    for (qsizetype ci = 0; ci < index.connections.size(); ++ci) {
        const ResolvedConnection &rc = index.connections[ci];
        Kept &k = m_curves[size_t(ci)];
        // A connection whose end is outside the node list gets an empty curve instead of being
        // left out, which keeps positions here equal to those in the index.
        k.curve = rc.source < nodes.size() && rc.target < nodes.size() ? connectionCurve(
                      nodes[rc.source], rc.fromSide, nodes[rc.target], rc.toSide, canvasUnits)
                                                                       : ConnectionCurve {};
        k.bounds = curveBounds(k.curve);
        // Reach and arrow strokes are left to kept(), so connections that stay off screen do not
        // pay for them.
        k.measured = false;
    }
    ++m_builds;
}

const KeptCurves::Kept &KeptCurves::kept(qsizetype connection)
{
    Kept &k = m_curves[size_t(connection)];
    // Measured at the first request after a rebuild; later frames read the stored values.
    if (!k.measured) {
        const ConnectionCurve &c = k.curve;
        const CubicReach reach = cubicReach(c.start, c.c1, c.c2, c.end);
        k.offChord = reach.offChord;
        k.bend = reach.bend;
        // The strokes are 8 pixels long at factor 1, so 1/8 yields strokes of length 1. The
        // painter multiplies them by 8k: with k at 0.5 they come out 4 pixels long.
        const auto [left, right] = arrowHeadLines(c.end, c.c2, 1.0 / 8);
        k.arrowLeft = left.p2() - left.p1();
        k.arrowRight = right.p2() - right.p1();
        k.measured = true;
    }
    return k;
}

KeptCurves::Batch &KeptCurves::batch(qint64 colorValue)
{
    // Tries the batch of the last call first, since a run of connections in one colour then needs
    // no search.
    if (m_lastBatch < m_batches.size() && m_batches[m_lastBatch].colorValue == colorValue)
        return m_batches[m_lastBatch];
    for (size_t i = 0; i < m_batches.size(); ++i)
        if (m_batches[i].colorValue == colorValue) {
            m_lastBatch = i;
            return m_batches[i];
        }
    // The batch stays in the list after painting, which empties its contents, so the next frame
    // finds it again by its colour value.
    m_lastBatch = m_batches.size();
    m_batches.push_back({});
    m_batches.back().colorValue = colorValue;
    return m_batches.back();
}

void MindMapPainter::paint(QPainter &p, const QRectF &exposed) const
{
    // Live bounds replace the stored ones for this painting only: the few nodes being dragged
    // are copied, never the whole list (a drag repaints every frame).
    auto indexOf = [&](const QString &id) -> qsizetype {
        // Without an index the list is searched from the front, and the first node with the id
        // counts.
        if (nodeIndex) {
            const auto it = nodeIndex->constFind(id);
            return it == nodeIndex->constEnd() ? -1 : *it;
        }
        for (qsizetype i = 0; i < nodes.size(); ++i)
            if (nodes[i].id == id)
                return i;
        return -1;
    };
    // Ids that are unknown, or whose indexed position lies beyond the list, are passed over.
    QVarLengthArray<std::pair<qsizetype, BrainstormNode>, 4> live;
    for (auto it = liveRects.constBegin(); it != liveRects.constEnd(); ++it)
        if (const qsizetype i = indexOf(it.key()); i >= 0 && i < nodes.size())
            live.append({i, withLiveRect(nodes[i], it.value())});
    // The references handed out may point into the live copies, so that array must not change from
    // here on.
    auto at = [&](qsizetype i) -> const BrainstormNode & {
        for (const auto &[index, node] : live)
            if (index == i)
                return node;
        return nodes[i];
    };
    const NodeLookup byId = [&](const QString &id) -> const BrainstormNode * {
        const qsizetype i = indexOf(id);
        return i >= 0 && i < nodes.size() ? &at(i) : nullptr;
    };
    const double k = lineFactor(viewport.zoom);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    // Strokes, halos and arrow heads reach past the bare geometry, so the test rectangle is
    // widened in step with the line scale.
    const QRectF cull = exposed.adjusted(-10 * k, -10 * k, 10 * k, 10 * k);

    // The reach of the connections as listed, unless it is kept for the caller's nodes.
    const bool reachKept = reach && reach->size() == index.connections.size();
    auto isLive = [&](qsizetype i) {
        return std::any_of(
            live.begin(), live.end(), [i](const auto &entry) { return entry.first == i; });
    };
    // Far out the ordinary connections are gathered by colour and drawn after the loop; the
    // selected and hovered ones, and those of nodes being dragged, are drawn above them as near in.
    const bool batched = kept && viewport.zoom < kBatchedLinkZoom;
    // Must come before any read of the kept curves; it returns at once if both lists are
    // unchanged.
    if (batched)
        kept->take(nodes, index);
    QVarLengthArray<qsizetype, 4> drawnAbove;
    const auto drawOne = [&](qsizetype ci, const ConnectionCurve &c) {
        const ResolvedConnection &rc = index.connections[ci];
        // Selection wins over hovering, so a connection that is both is styled as selected. A
        // negative colour value stands for the general link colour.
        const bool isSelected = selected && *selected == rc.ref;
        const bool isHovered = !isSelected && hovered && *hovered == rc.ref;
        const QColor base = isSelected ? selectionColor
            : rc.colorValue < 0        ? linkColor
                                       : ui::paletteColor(rc.colorValue);
        const ConnectionStroke stroke = connectionStroke(isSelected, isHovered, viewport.zoom);
        const QPainterPath path = cubicPath(c.start, c.c1, c.c2, c.end);
        // The halo goes down first so that the line lies on top of it.
        if (stroke.haloWidth > 0) {
            p.setPen(
                roundPen(CanvasColors::withOpacity(base, stroke.haloOpacity), stroke.haloWidth));
            p.drawPath(path);
        }
        const QPen line = roundPen(
            stroke.lineOpacity < 1 ? CanvasColors::withOpacity(base, stroke.lineOpacity) : base,
            stroke.width);
        p.setPen(line);
        p.drawPath(path);
        p.drawPath(arrowHead(c.end, c.c2, k));
    };
    for (qsizetype ci = 0; ci < index.connections.size(); ++ci) {
        const ResolvedConnection &rc = index.connections[ci];
        // Guards each later lookup by position, in this loop and for the connections put aside to
        // be drawn above.
        if (rc.source >= nodes.size() || rc.target >= nodes.size())
            continue;
        const bool liveEnd = isLive(rc.source) || isLive(rc.target);
        // The kept reach belongs to the stored bounds, so a connection with a dragged end gets its
        // reach from the live ones.
        const QRectF box
            = reachKept && !liveEnd ? (*reach)[ci] : reachBetween(at(rc.source), at(rc.target));
        // A rough test that spares most of the work for connections off screen; the curve's own
        // bounds are tested after it.
        if (!reachMayShow(box, viewport, cull))
            continue;
        const bool special = (selected && *selected == rc.ref) || (hovered && *hovered == rc.ref);
        if (batched && !liveEnd && !special) {
            // Moved and scaled from what is kept in canvas units: a length scales with the zoom,
            // an angle stays (the arrow head's strokes are 8k pixels long at any zoom).
            if (!viewport.toScreen(kept->bounds(ci))
                     .adjusted(-8 * k, -8 * k, 8 * k, 8 * k)
                     .intersects(cull))
                continue;
            const KeptCurves::Kept &kc = kept->kept(ci);
            KeptCurves::Batch &b = kept->batch(rc.colorValue);
            const QPointF start = viewport.toScreen(kc.curve.start);
            const QPointF end = viewport.toScreen(kc.curve.end);
            // The curve is cut into as many straight pieces as the tolerance in pixels asks for at
            // this zoom.
            const int pieces
                = cubicPieces(CubicReach {kc.offChord, kc.bend}, viewport.zoom, kPieceTolerance);
            if (pieces == 1) {
                b.lines.emplace_back(start, end);
            } else {
                appendCubicPoints(b.points, start, viewport.toScreen(kc.curve.c1),
                    viewport.toScreen(kc.curve.c2), end, pieces);
                // Marks where this polyline stops: polylines of 4 and then 6 points give the ends
                // 4 and 10, and each starts where the one before it ended. Curves that need one
                // piece go in with the separate lines instead.
                b.ends.push_back(b.points.size());
            }
            // Both strokes start at the tip, which is the end of the curve.
            b.lines.emplace_back(end, end + kc.arrowLeft * (8 * k));
            b.lines.emplace_back(end, end + kc.arrowRight * (8 * k));
            continue;
        }
        const ConnectionCurve c
            = connectionCurve(at(rc.source), rc.fromSide, at(rc.target), rc.toSide, viewport);
        // A straight connection has a bounding box of no height: grow it before testing.
        if (!curveBounds(c).adjusted(-8 * k, -8 * k, 8 * k, 8 * k).intersects(cull))
            continue;
        if (batched)
            drawnAbove.append(ci);
        else
            drawOne(ci, c);
    }
    if (batched) {
        // Batched connections are neither selected nor hovered, so one stroke serves them all and
        // just the colour changes between batches.
        const ConnectionStroke stroke = connectionStroke(false, false, viewport.zoom);
        // Far out, where the canvas draws the layer into a picture of its own for every frame, the
        // lines go straight into its pixels (the same pixels as the painter's). Nearer in the
        // layer is also drawn straight onto the screen, through the painter, and its kept picture
        // must be that drawing pixel for pixel.
        QImage *image = viewport.zoom < kFarNodeZoom ? thinLineTarget(p, stroke.width) : nullptr;
        std::optional<ThinLinePainter> thin;
        QPointF offset;
        if (image) {
            thin.emplace(*image);
            // The thin line painter works in the image's own pixels and knows nothing of the
            // QPainter's translation, so the shift is added to each point by hand.
            offset = {p.deviceTransform().dx(), p.deviceTransform().dy()};
        }
        for (KeptCurves::Batch &b : kept->batches()) {
            // Batches outlive a frame, so some may have nothing to draw in this one.
            if (b.lines.empty() && b.ends.empty())
                continue;
            const QColor base = b.colorValue < 0 ? linkColor : ui::paletteColor(b.colorValue);
            const QColor color = CanvasColors::withOpacity(base, stroke.lineOpacity);
            if (thin) {
                thin->setPixel(premultipliedPixel(color));
                // Walks the shared point list by the recorded ends. The points are shifted in
                // place, which is fine because the list is emptied right after drawing.
                qsizetype from = 0;
                for (const qsizetype end : b.ends) {
                    if (!offset.isNull())
                        for (qsizetype i = from; i < end; ++i)
                            b.points[i] += offset;
                    thin->drawPolyline(b.points.constData() + from, end - from);
                    from = end;
                }
                for (const QLineF &line : b.lines)
                    thin->drawLine(line.p1() + offset, line.p2() + offset);
                // The batches belong to the kept curves; anything left here would be drawn again
                // in the next frame.
                b.lines.clear();
                b.points.clear();
                b.ends.clear();
                continue;
            }
            // The same batch through the painter, with one pen for all its polylines and lines.
            p.setPen(roundPen(color, stroke.width));
            qsizetype from = 0;
            for (const qsizetype end : b.ends) {
                p.drawPolyline(b.points.constData() + from, int(end - from));
                from = end;
            }
            p.drawLines(b.lines.data(), int(b.lines.size()));
            b.lines.clear();
            b.points.clear();
            b.ends.clear();
        }
        // Drawn after all batches so that they lie on top. Their curves are worked out afresh from
        // the live nodes, as just their positions were noted in the loop.
        for (const qsizetype ci : drawnAbove) {
            const ResolvedConnection &rc = index.connections[ci];
            drawOne(ci,
                connectionCurve(at(rc.source), rc.fromSide, at(rc.target), rc.toSide, viewport));
        }
    }

    for (const auto &[from, to] : index.plainLinks) {
        if (from >= nodes.size() || to >= nodes.size())
            continue;
        const auto &a = at(from);
        const auto &b = at(to);
        // Plain links run from centre to centre: a node at x 10 with width 40 is met at 30.
        const QPointF s = viewport.toScreen(QPointF(a.x + a.width / 2, a.y + a.height / 2));
        const QPointF e = viewport.toScreen(QPointF(b.x + b.width / 2, b.y + b.height / 2));
        // A level or upright link has a rectangle without height or width, which
        // QRectF::intersects reports as not intersecting; one pixel on each side prevents that.
        if (!QRectF(s, e).normalized().adjusted(-1, -1, 1, 1).intersects(cull))
            continue;
        p.setPen(roundPen(CanvasColors::withOpacity(ui::paletteColor(a.colorIndex), 0.6), 2 * k));
        p.drawPath(plainLinkPath(s, e));
        p.drawPath(arrowHead(e, plainLinkArrowFrom(s, e), k));
    }

    drawPreview(p, byId, viewport, linkColor, dragSourceId, dragSourceSide, snap, dragPoint,
        dragTargetId, dragTargetSide);
    for (const PeerLink &peer : peerLinks) {
        const LinkPreview &lp = peer.preview;
        // Tested before any of the preview's numbers or names are used; a peer whose preview fails
        // is skipped and the others are still drawn.
        if (!isSanePreview(lp))
            continue;
        // Peers send canvas coordinates, which are brought to this view's own pan and zoom.
        const QPointF point(
            lp.x * viewport.zoom + viewport.pan.x(), lp.y * viewport.zoom + viewport.pan.y());
        const auto targetSide = lp.targetSide ? sideFromName(*lp.targetSide) : std::nullopt;
        // A peer's link has no fade: it is fully snapped when a target is named and loose
        // otherwise.
        drawPreview(p, byId, viewport, peer.color, lp.fromId, sideFromName(lp.side),
            lp.targetId ? 1.0 : 0.0, point, lp.targetId, targetSide);
    }
    p.restore();
}

bool MindMapPainter::shouldRepaint(const MindMapPainter &o) const
{
    // Lists are compared by shared buffer, not by content, which is quick; an equal list built
    // separately counts as changed and costs one repaint.
    return !nodes.isSharedWith(o.nodes) || !peerLinks.isSharedWith(o.peerLinks)
        || dragSourceSide != o.dragSourceSide || dragTargetSide != o.dragTargetSide
        || viewport != o.viewport || snap != o.snap || dragSourceId != o.dragSourceId
        || dragPoint != o.dragPoint || selected != o.selected || hovered != o.hovered
        || dragTargetId != o.dragTargetId || selectionColor != o.selectionColor
        || linkColor != o.linkColor;
}

} // namespace tav::brainstorm
