/*
 * Reads and edits connections kept as text in the source node's list, and works out the geometry
 * of nodes and pen strokes. A text is target id, from side and to side joined by colons, with an
 * optional colour as the fourth part; the first three are the key by which adding, recolouring and
 * removing find an entry. The undo history at the end counts steps per brainstorm, and an open
 * group holds back further ones.
 */
#if !__has_include("brainstorm/connection_rules.h")

#include "brainstorm/canvas_logic_standin.h"

#include "model/stores.h"

#include <QFontMetricsF>
#include <QPolygonF>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tav::brainstorm {

// The source id is left out because the text sits in the source's own list; the key is therefore
// unique only within one node.
QString connectionKeyOf(const ConnectionRef &ref)
{
    return ref.targetId + QLatin1Char(':') + model::enumName(ref.fromSide) + QLatin1Char(':')
        + model::enumName(ref.toSide);
}

std::optional<ConnectionSide> sideFromName(QStringView name)
{
    return model::enumFromName<ConnectionSide>(name);
}

std::optional<ParsedConnection> parseConnection(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3)
        return std::nullopt;
    const auto from = sideFromName(parts[1]);
    const auto to = sideFromName(parts[2]);
    if (!from || !to)
        return std::nullopt;
    bool ok = false;
    // A missing or unreadable colour becomes -1 and the connection still counts.
    const qint64 colour = parts.size() > 3 ? parts[3].toLongLong(&ok) : -1;
    return ParsedConnection {parts[0], *from, *to, ok ? colour : -1};
}

// Source and target are positions in the list passed in, so the result holds only while that list
// keeps its order. If two nodes share an id, the later one wins the lookup.
QList<ResolvedConnection> resolveConnections(const QList<BrainstormNode> &nodes)
{
    QHash<QString, qsizetype> byId;
    for (qsizetype i = 0; i < nodes.size(); ++i)
        byId.insert(nodes[i].id, i);
    QList<ResolvedConnection> out;
    for (qsizetype i = 0; i < nodes.size(); ++i)
        for (const QString &text : nodes[i].connections) {
            const auto c = parseConnection(text);
            if (!c || !byId.contains(c->targetId))
                continue;
            out.append({i, byId[c->targetId], c->fromSide, c->toSide, c->colorValue,
                {nodes[i].id, c->fromSide, c->targetId, c->toSide}});
        }
    return out;
}

// The anchor lies 10 units outside the middle of the side and turns with the node (radians). A 100
// × 40 node at (0, 0) has its centre at (50, 20): its right anchor is (110, 20), and after a
// quarter turn (50, 80).
QPointF sideAnchor(const BrainstormNode &n, ConnectionSide side)
{
    const QPointF c(n.x + n.width / 2, n.y + n.height / 2);
    QPointF o;
    switch (side) {
    case ConnectionSide::top:
        o = {0, -(n.height / 2 + 10)};
        break;
    case ConnectionSide::right:
        o = {n.width / 2 + 10, 0};
        break;
    case ConnectionSide::bottom:
        o = {0, n.height / 2 + 10};
        break;
    case ConnectionSide::left:
        o = {-(n.width / 2 + 10), 0};
        break;
    }
    const double cs = std::cos(n.rotation), sn = std::sin(n.rotation);
    return c + QPointF(o.x() * cs - o.y() * sn, o.x() * sn + o.y() * cs);
}

QPointF sideOutward(QPointF p, ConnectionSide side, double d)
{
    switch (side) {
    case ConnectionSide::top:
        return {p.x(), p.y() - d};
    case ConnectionSide::right:
        return {p.x() + d, p.y()};
    case ConnectionSide::bottom:
        return {p.x(), p.y() + d};
    case ConnectionSide::left:
        return {p.x() - d, p.y()};
    }
    return p;
}

namespace {
// The colour is not part of the key, so a recoloured connection still matches; a text with fewer
// than three parts stands for itself.
QString keyOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    return parts.size() < 3 ? text : parts.mid(0, 3).join(QLatin1Char(':'));
}
} // namespace

std::optional<QStringList> addConnection(
    const BrainstormNode &source, const QString &targetId, ConnectionSide from, ConnectionSide to)
{
    const QString key = connectionKeyOf({source.id, from, targetId, to});
    if (targetId == source.id)
        return std::nullopt;
    for (const QString &t : source.connections)
        if (keyOf(t) == key)
            return std::nullopt;
    return source.connections + QStringList {key};
}

QStringList recolorConnection(const QStringList &connections, const QString &key, qint64 value)
{
    QStringList out;
    // A negative value drops the fourth part, which parses back to -1.
    for (const QString &t : connections)
        out.append(keyOf(t) != key ? t
                : value < 0        ? key
                                   : key + QLatin1Char(':') + QString::number(value));
    return out;
}

QStringList removeConnection(const QStringList &connections, const QString &key)
{
    QStringList out;
    for (const QString &t : connections)
        if (keyOf(t) != key)
            out.append(t);
    return out;
}

double nodeHeightForWidth(
    const BrainstormNode &node, const QString &text, double width, double border)
{
    // Width 200 with border 2 leaves 200 - 32 - 4 = 164 for the text. The same 36 is added to the
    // height, so a text 20 high gives 56.
    const double inner = std::max(20.0, width - 32 - 2 * border);
    QFont f(QStringLiteral("IBM Plex Mono"));
    f.setPixelSize(std::max(1, int(std::lround(node.fontSize))));
    f.setWeight(QFont::Medium);
    // An empty text is measured as a space, so that it still has the height of a line.
    const QRectF r = QFontMetricsF(f).boundingRect(QRectF(0, 0, inner, 1e6),
        Qt::AlignHCenter | Qt::TextWordWrap, text.isEmpty() ? QStringLiteral(" ") : text);
    return std::clamp(r.height() + 32 + 2 * border, 40.0, 600.0);
}

bool isPenNode(const BrainstormNode &node)
{
    return node.shape == QLatin1String("pen");
}

// Pen points are stored as fractions of the node's box: 0.5,0.25 in a 200 × 100 node at (10, 20)
// is (110, 45). Tokens that are not two numbers are dropped.
QList<QPointF> strokePoints(const BrainstormNode &node)
{
    QList<QPointF> out;
    if (!node.penPoints)
        return out;
    const double sw = std::abs(node.width) < 1 ? 1 : node.width;
    const double sh = std::abs(node.height) < 1 ? 1 : node.height;
    for (const QString &token :
        node.penPoints->split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QStringList xy = token.split(QLatin1Char(','));
        bool okx = false, oky = false;
        const double px = xy.size() == 2 ? xy[0].toDouble(&okx) : 0;
        const double py = xy.size() == 2 ? xy[1].toDouble(&oky) : 0;
        if (okx && oky)
            out.append({node.x + px * sw, node.y + py * sh});
    }
    return out;
}

StiftForm strokeKind(const BrainstormNode &node)
{
    return model::stiftFormFromSize(node.size);
}

QPainterPath smoothCurvePath(const QList<QPointF> &points, bool closed)
{
    QPainterPath p;
    const qsizetype n = points.size();
    if (n < 2)
        return p;
    p.moveTo(points[0]);
    if (n == 2) {
        p.lineTo(points[1]);
    } else {
        // Inner points are control points and the curve joins at the midpoints between them, so it
        // only passes near them: (0, 0), (10, 10), (20, 0) bends to (15, 5), then runs straight to
        // the end.
        for (qsizetype i = 1; i + 1 < n; ++i)
            p.quadTo(points[i], (points[i] + points[i + 1]) / 2);
        p.lineTo(points[n - 1]);
    }
    if (closed)
        p.closeSubpath();
    return p;
}

QPainterPath strokeShapePath(StiftForm kind, const QList<QPointF> &pts)
{
    QPainterPath p;
    if (pts.size() < 2)
        return p;
    switch (kind) {
    case StiftForm::linie:
        p.moveTo(pts.first());
        p.lineTo(pts.last());
        return p;
    case StiftForm::ellipse:
        // The first and last points are opposite corners; normalized() allows for a stroke drawn
        // up or to the left.
        p.addEllipse(QRectF(pts.first(), pts.last()).normalized());
        return p;
    case StiftForm::rechteck:
        p.addRect(QRectF(pts.first(), pts.last()).normalized());
        return p;
    case StiftForm::dreieck:
    case StiftForm::vieleck:
        p.addPolygon(QPolygonF(pts));
        p.closeSubpath();
        return p;
    default:
        return smoothCurvePath(pts);
    }
}

std::optional<CurveHandles> curveHandles(
    const QList<BrainstormNode> &, double, const std::optional<QList<int>> &)
{
    return std::nullopt;
}

// Pairs samples by index up to the shorter list; at progress 0.25 a sample going from (0, 0) to
// (8, 4) is at (2, 1).
QList<QPointF> ShapeMorph::blend() const
{
    QList<QPointF> out;
    const qsizetype n = std::min(strokeSamples.size(), targetSamples.size());
    for (qsizetype i = 0; i < n; ++i)
        out.append(strokeSamples[i] + (targetSamples[i] - strokeSamples[i]) * progress);
    return out;
}

CanvasUndoHistory::CanvasUndoHistory(model::Stores &stores, QObject *parent)
    : QObject(parent)
    , m_stores(stores)
{ }

void CanvasUndoHistory::pushUndo()
{
    if (!m_open.isEmpty())
        return;
    if (const auto id = m_stores.selectedBrainstormId().value())
        ++m_counts[*id];
    emit historyChanged();
}

void CanvasUndoHistory::beginUndoGroup(const QString &key)
{
    if (m_open.contains(key))
        return;
    // Pushed before the key goes in, since pushUndo does nothing while a group is open.
    // Overlapping groups thus share one step.
    if (m_open.isEmpty())
        pushUndo();
    m_open.insert(key);
}

void CanvasUndoHistory::endUndoGroup(const QString &key)
{
    m_open.remove(key);
}

int CanvasUndoHistory::undoCount(const QString &brainstormId) const
{
    return m_counts.value(brainstormId);
}

} // namespace tav::brainstorm

#endif
