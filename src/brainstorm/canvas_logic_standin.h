/*
 * Declares what is needed to read connections out of node data, place and edit them, measure nodes
 * and turn pen strokes into paths. A connection goes from text to ParsedConnection to
 * ResolvedConnection, whose ref leads back to the stored text through connectionKeyOf. The editing
 * functions return a new list and leave the node as it is, so storing the result is up to the
 * caller.
 */
#pragma once

// A minimal stand-in for the canvas rules the view calls, used only while the files of the
// canvas logic are not in this tree; it compiles to nothing once they are.

#include "model/brainstorm_node.h"
#include "model/enums.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

using model::BrainstormNode;
using model::ConnectionSide;
using model::StiftForm;

struct ConnectionRef
{
    QString sourceId {};
    ConnectionSide fromSide = ConnectionSide::top;
    QString targetId {};
    ConnectionSide toSide = ConnectionSide::top;
    friend bool operator==(const ConnectionRef &, const ConnectionRef &) = default;
};
struct ParsedConnection
{
    QString targetId {};
    ConnectionSide fromSide = ConnectionSide::top;
    ConnectionSide toSide = ConnectionSide::top;
    // -1 means no colour, or none that could be read.
    qint64 colorValue = -1;
};
struct ResolvedConnection
{
    // Positions in the node list given to resolveConnections, not ids.
    qsizetype source = 0;
    qsizetype target = 0;
    ConnectionSide fromSide = ConnectionSide::top;
    ConnectionSide toSide = ConnectionSide::top;
    qint64 colorValue = -1;
    ConnectionRef ref {};
};
QString connectionKeyOf(const ConnectionRef &ref);
std::optional<ConnectionSide> sideFromName(QStringView name);
std::optional<ParsedConnection> parseConnection(const QString &text);
QList<ResolvedConnection> resolveConnections(const QList<BrainstormNode> &nodes);
QPointF sideAnchor(const BrainstormNode &node, ConnectionSide side);
QPointF sideOutward(QPointF point, ConnectionSide side, double distance);
// Empty when nothing is to be added; otherwise the complete new list, not just the new entry.
std::optional<QStringList> addConnection(
    const BrainstormNode &source, const QString &targetId, ConnectionSide from, ConnectionSide to);
QStringList recolorConnection(
    const QStringList &connections, const QString &key, qint64 colorValue);
QStringList removeConnection(const QStringList &connections, const QString &key);

double nodeHeightForWidth(
    const BrainstormNode &node, const QString &text, double width, double border);

bool isPenNode(const BrainstormNode &node);
QList<QPointF> strokePoints(const BrainstormNode &node);
StiftForm strokeKind(const BrainstormNode &node);
QPainterPath smoothCurvePath(const QList<QPointF> &points, bool closed = false);
QPainterPath strokeShapePath(StiftForm kind, const QList<QPointF> &points);
struct CurveHandles
{
    QString strokeId {};
    QList<int> indices {};
    QList<QPointF> points {};
};
std::optional<CurveHandles> curveHandles(const QList<BrainstormNode> &selectedNodes, double zoom,
    const std::optional<QList<int>> &keptIndices = {});

struct RecognizedShape
{
    StiftForm kind = StiftForm::kurve;
    QList<QPointF> points {};
    bool closed = false;
};
// A drawn stroke on its way to a recognized shape: progress runs from 0 (the stroke) to 1 (the
// shape).
struct ShapeMorph
{
    RecognizedShape shape {};
    QList<QPointF> strokeSamples {};
    QList<QPointF> targetSamples {};
    double progress = 0.0;
    QList<QPointF> blend() const;
};

// Counts undo steps for each brainstorm. While a group is open, further pushes add no step, so
// each beginUndoGroup needs an endUndoGroup with the same key.
class CanvasUndoHistory : public QObject
{
    Q_OBJECT
public:
    CanvasUndoHistory(model::Stores &stores, QObject *parent = nullptr);
    void pushUndo();
    void beginUndoGroup(const QString &key);
    void endUndoGroup(const QString &key);
    int undoCount(const QString &brainstormId) const;

signals:
    void historyChanged();

private:
    // Held by reference, so the stores must outlive the history.
    model::Stores &m_stores;
    QHash<QString, int> m_counts;
    // Keys of the open groups; a step is counted only while this is empty.
    QSet<QString> m_open;
    QList<BrainstormNode> m_groupStart;
};

} // namespace tav::brainstorm
