#pragma once

// The text form of a connection between two node sides, its key and colour, the anchor point and
// outward direction of each side, and the edits of a node's connection list. Everything that
// draws, drags, hit-tests, selects, recolours or deletes a connection goes through these rules.
//
// A connection text is "<target id>:<from side>:<to side>" with an optional ":<colour value>";
// its key is the first three parts. Malformed texts are never an error: readers skip them.

#include "model/records/brainstorm_node.h"
#include "model/records/enums.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::brainstorm {

using model::BrainstormNode;
using model::ConnectionSide;

// The canvas's reference to one connection (the selected or the hovered one).
struct ConnectionRef
{
    QString sourceId {};
    ConnectionSide fromSide = ConnectionSide::top;
    QString targetId {};
    ConnectionSide toSide = ConnectionSide::top;

    friend bool operator==(const ConnectionRef &, const ConnectionRef &) = default;
};

// The first three ":"-parts joined by ":"; a text with fewer parts comes back unchanged.
QString connectionKey(const QString &text);
// The fourth part as a decimal integer when there is one and it parses; otherwise -1.
qint64 connectionColorIndex(const QString &text);
// targetId, ":", the name of fromSide, ":", the name of toSide.
QString connectionKeyOf(const ConnectionRef &ref);
// The side whose name equals the text exactly ("right", never "Right"), or none.
std::optional<ConnectionSide> sideFromName(QStringView name);
QString sideName(ConnectionSide side);
// The text of a connection; the colour part is written only for a value of 0 or more.
QString connectionText(
    const QString &targetId, ConnectionSide from, ConnectionSide to, qint64 colorValue = -1);

// A connection text read without looking at the nodes: none when it has fewer than three parts
// or a side name other than the four.
struct ParsedConnection
{
    QString targetId {};
    ConnectionSide fromSide = ConnectionSide::top;
    ConnectionSide toSide = ConnectionSide::top;
    qint64 colorValue = -1;
};
std::optional<ParsedConnection> parseConnection(const QString &text);

// A connection whose text resolved against the nodes being considered: indices into that list.
struct ResolvedConnection
{
    qsizetype source = 0;
    qsizetype target = 0;
    ConnectionSide fromSide = ConnectionSide::top;
    ConnectionSide toSide = ConnectionSide::top;
    qint64 colorValue = -1;
    ConnectionRef ref {};
};
// Every connection of the nodes whose target is among them, in node order and then text order.
QList<ResolvedConnection> resolveConnections(const QList<BrainstormNode> &nodes);

// The point 10 canvas units outside the middle of the side, turned with the node's rotation.
QPointF sideAnchor(const BrainstormNode &node, ConnectionSide side);
// The point moved by distance outward from the side (not turned with the node).
QPointF sideOutward(QPointF point, ConnectionSide side, double distance);

// Edits of one node's connection list; the other entries keep their order.
// True when an entry with that key exists.
bool hasConnectionKey(const QStringList &connections, const QString &key);
// The list with a new connection from the node to the target appended, or none when the target is
// the node itself or the node already has a connection with the same key.
std::optional<QStringList> addConnection(
    const BrainstormNode &source, const QString &targetId, ConnectionSide from, ConnectionSide to);
// Every entry with the key becomes the key alone (negative value) or the key, ":" and the value.
QStringList recolorConnection(
    const QStringList &connections, const QString &key, qint64 colorValue);
// The list without the entries of that key.
QStringList removeConnection(const QStringList &connections, const QString &key);

} // namespace tav::brainstorm
