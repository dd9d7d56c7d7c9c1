/*
 * Reads, writes and edits connection texts, and places the ends of a connection on a node. Texts
 * are split at ":", so a target id must not contain one. Lookups and edits compare keys rather
 * than whole texts, which makes two entries that differ only in colour the same connection.
 * resolveConnections joins the parsed texts to list positions, while sideAnchor and sideOutward
 * supply the points from which curves are built. The edit functions return new lists and leave
 * writing them to the caller.
 */
#include "brainstorm/logic/geometry/connection_rules.h"

#include <QHash>

#include <cmath>

namespace tav::brainstorm {

namespace {

// In canvas units. reachBetween allows 20 units for this gap, so a larger value than that could
// put anchors outside its boxes.
constexpr double kAnchorGap = 10.0;

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

QString connectionKey(const QString &text)
{
    // "n1:right:left:5" gives "n1:right:left"; parts after the third never reach the key.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3)
        return text;
    return parts.mid(0, 3).join(QLatin1Char(':'));
}

qint64 connectionColorIndex(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 4)
        return -1;
    bool ok = false;
    // A colour that does not parse gives the same -1 as a missing one, so the connection stays
    // usable without its colour.
    const qint64 value = parts[3].toLongLong(&ok);
    return ok ? value : -1;
}

QString sideName(ConnectionSide side)
{
    return model::enumName(side);
}

std::optional<ConnectionSide> sideFromName(QStringView name)
{
    return model::enumFromName<ConnectionSide>(name);
}

QString connectionKeyOf(const ConnectionRef &ref)
{
    return ref.targetId + QLatin1Char(':') + sideName(ref.fromSide) + QLatin1Char(':')
        + sideName(ref.toSide);
}

QString connectionText(
    const QString &targetId, ConnectionSide from, ConnectionSide to, qint64 colorValue)
{
    QString text = targetId + QLatin1Char(':') + sideName(from) + QLatin1Char(':') + sideName(to);
    if (colorValue >= 0)
        text += QLatin1Char(':') + QString::number(colorValue);
    return text;
}

std::optional<ParsedConnection> parseConnection(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3)
        return std::nullopt;
    // Both side names must match before anything is returned; a bad colour part, by contrast, does
    // not reject the text.
    const std::optional<ConnectionSide> from = sideFromName(parts[1]);
    const std::optional<ConnectionSide> to = sideFromName(parts[2]);
    if (!from || !to)
        return std::nullopt;
    return ParsedConnection {parts[0], *from, *to, connectionColorIndex(text)};
}

QList<ResolvedConnection> resolveConnections(const QList<BrainstormNode> &nodes)
{
    QHash<QString, qsizetype> index;
    index.reserve(nodes.size());
    for (qsizetype i = nodes.size(); i-- > 0;)
        index.insert(nodes[i].id, i); // from the end: a repeated id resolves to its first node
    QList<ResolvedConnection> out;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        for (const QString &text : nodes[i].connections) {
            const std::optional<ParsedConnection> parsed = parseConnection(text);
            if (!parsed)
                continue;
            const auto target = index.constFind(parsed->targetId);
            // A target outside the list is skipped without touching the node's text, so the
            // connection resolves again once the list contains that node.
            if (target == index.constEnd())
                continue;
            out.append(ResolvedConnection {i, *target, parsed->fromSide, parsed->toSide,
                parsed->colorValue,
                ConnectionRef {nodes[i].id, parsed->fromSide, parsed->targetId, parsed->toSide}});
        }
    }
    return out;
}

// For a 100 × 60 node at (0, 0) the right anchor is the centre (50, 30) plus (60, 0), so (110,
// 30). A quarter turn makes the offset (0, 60) and the anchor (50, 90).
QPointF sideAnchor(const BrainstormNode &node, ConnectionSide side)
{
    // Values that are not finite become 0, so that one broken field does not spoil the whole
    // point.
    const double w = finiteOr(node.width, 0.0);
    const double h = finiteOr(node.height, 0.0);
    const QPointF centre(finiteOr(node.x, 0.0) + w / 2, finiteOr(node.y, 0.0) + h / 2);
    QPointF offset;
    switch (side) {
    case ConnectionSide::top:
        offset = QPointF(0, -(h / 2 + kAnchorGap));
        break;
    case ConnectionSide::right:
        offset = QPointF(w / 2 + kAnchorGap, 0);
        break;
    case ConnectionSide::bottom:
        offset = QPointF(0, h / 2 + kAnchorGap);
        break;
    case ConnectionSide::left:
        offset = QPointF(-(w / 2 + kAnchorGap), 0);
        break;
    }
    const double r = finiteOr(node.rotation, 0.0);
    if (r == 0.0)
        return centre + offset;
    const double c = std::cos(r);
    const double s = std::sin(r);
    // The offset turns about the centre; with y pointing down, a positive angle turns clockwise on
    // the screen.
    return centre + QPointF(offset.x() * c - offset.y() * s, offset.x() * s + offset.y() * c);
}

QPointF sideOutward(QPointF point, ConnectionSide side, double distance)
{
    switch (side) {
    case ConnectionSide::top:
        return QPointF(point.x(), point.y() - distance);
    case ConnectionSide::right:
        return QPointF(point.x() + distance, point.y());
    case ConnectionSide::bottom:
        return QPointF(point.x(), point.y() + distance);
    case ConnectionSide::left:
        return QPointF(point.x() - distance, point.y());
    }
    // Reached only by a value outside the four sides; the point then stays where it is.
    return point;
}

bool hasConnectionKey(const QStringList &connections, const QString &key)
{
    for (const QString &text : connections)
        if (connectionKey(text) == key)
            return true;
    return false;
}

std::optional<QStringList> addConnection(
    const BrainstormNode &source, const QString &targetId, ConnectionSide from, ConnectionSide to)
{
    if (targetId == source.id)
        return std::nullopt;
    const QString text = connectionText(targetId, from, to);
    // The new text has no colour part and is therefore its own key, so an existing coloured
    // connection between the same sides also blocks the addition.
    if (hasConnectionKey(source.connections, text))
        return std::nullopt;
    QStringList out = source.connections;
    out.append(text);
    return out;
}

// With the key "n1:right:left" and the value 5, "n1:right:left:3" becomes "n1:right:left:5"; with
// -1 it becomes the bare key. Repeated entries of the key are all changed, and the number of
// entries stays the same.
QStringList recolorConnection(const QStringList &connections, const QString &key, qint64 colorValue)
{
    QStringList out;
    out.reserve(connections.size());
    for (const QString &text : connections) {
        if (connectionKey(text) != key) {
            out.append(text);
            continue;
        }
        out.append(colorValue < 0 ? key : key + QLatin1Char(':') + QString::number(colorValue));
    }
    return out;
}

// Drops repeated entries of the key too, whatever their colours; an unknown key gives back an
// equal list.
QStringList removeConnection(const QStringList &connections, const QString &key)
{
    QStringList out;
    for (const QString &text : connections)
        if (connectionKey(text) != key)
            out.append(text);
    return out;
}

} // namespace tav::brainstorm
