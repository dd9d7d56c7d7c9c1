/*
 * Picks anew the sides at which connections leave and reach their nodes, from where the two
 * centres lie to each other. Each stored connection text is split, its target looked up by id, and
 * the text rebuilt with the new sides and its old colour. The input stays as it is; the result
 * holds copies of just those nodes whose list changed, in input order.
 */
#include "brainstorm/logic/layout/connection_optimizer.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace tav::brainstorm {

namespace {

QPointF centreOf(const BrainstormNode &node)
{
    return QPointF(node.x + node.width / 2, node.y + node.height / 2);
}

// The offset in half sizes. A zero half size (a pen stroke is a line) makes any offset along that
// axis infinitely far and no offset none, never a 0 / 0.
double ratio(double offset, double half)
{
    // A half size that is not finite is treated like a zero one.
    if (std::isfinite(half) && std::abs(half) > 0)
        return offset / half;
    if (offset == 0)
        return 0.0;
    return offset > 0 ? std::numeric_limits<double>::infinity()
                      : -std::numeric_limits<double>::infinity();
}

} // namespace

ConnectionSide pickConnectionSide(QPointF from, QSizeF half, QPointF to)
{
    // An offset that is not finite counts as none, so the other axis decides.
    const double dx = std::isfinite(to.x() - from.x()) ? to.x() - from.x() : 0.0;
    const double dy = std::isfinite(to.y() - from.y()) ? to.y() - from.y() : 0.0;
    const double rx = ratio(dx, half.width());
    const double ry = ratio(dy, half.height());
    // With offsets (100, 60) and half sizes (100, 30) the ratios are 1 and 2, so the bottom side
    // wins. Ties go to the horizontal axis, and coinciding centres give the right side.
    if (std::abs(rx) >= std::abs(ry))
        return rx >= 0 ? ConnectionSide::right : ConnectionSide::left;
    return ry >= 0 ? ConnectionSide::bottom : ConnectionSide::top;
}

QList<BrainstormNode> rerouteConnections(
    const QList<BrainstormNode> &nodes, const QSet<QString> &selection)
{
    const bool onlySelected = !selection.isEmpty();
    QHash<QString, qsizetype> index;
    // When an id occurs twice, the later node is the one found.
    for (qsizetype i = 0; i < nodes.size(); ++i)
        index.insert(nodes[i].id, i);
    QList<BrainstormNode> changed;
    for (const BrainstormNode &a : nodes) {
        QStringList list;
        bool dirty = false;
        for (const QString &text : a.connections) {
            const QStringList parts = text.split(QLatin1Char(':'));
            const auto found = parts.size() >= 3 ? index.constFind(parts[0]) : index.constEnd();
            // One selected end is enough; an empty selection takes in every connection.
            const bool handled
                = !onlySelected || selection.contains(a.id) || selection.contains(parts[0]);
            // Texts with fewer than three parts or an unknown target are kept word for word.
            if (found == index.constEnd() || !handled) {
                list.append(text);
                continue;
            }
            const BrainstormNode &b = nodes[*found];
            // Half of both sizes together is the centre distance at which the boxes just touch on
            // that axis.
            const QSizeF half((a.width + b.width) / 2, (a.height + b.height) / 2);
            const ConnectionSide from = pickConnectionSide(centreOf(a), half, centreOf(b));
            const ConnectionSide to = pickConnectionSide(centreOf(b), half, centreOf(a));
            qint64 color = -1;
            if (parts.size() >= 4) {
                bool ok = false;
                const qint64 value = parts[3].toLongLong(&ok);
                if (ok)
                    color = value;
            }
            const QString next = connectionText(b.id, from, to, color);
            if (next != text)
                dirty = true;
            // Two connections can end up with the same key once their sides are picked anew. The
            // earlier entry stays, and dropping this one counts as a change even if its own text
            // did not differ.
            if (hasConnectionKey(list, connectionKey(next))) {
                dirty = true;
                continue;
            }
            list.append(next);
        }
        if (dirty) {
            BrainstormNode copy = a;
            copy.connections = list;
            changed.append(copy);
        }
    }
    return changed;
}

} // namespace tav::brainstorm
