#pragma once

// Spread: pushes overlapping nodes apart in small steps, and nodes off the curves of connections
// that run through them, until nothing overlaps or 40 steps have run. One step costs about the
// number of nodes plus the overlapping pairs (a grid finds the candidates), not its square.

#include "brainstorm/logic/geometry/connection_rules.h"
#include "brainstorm/logic/layout/tidy_layout.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>

#include <optional>

namespace tav::brainstorm {

inline constexpr double kSpreadMargin = 24.0;
inline constexpr double kSpreadPush = 0.18;
inline constexpr double kSpreadClearance = 12.0;
inline constexpr int kSpreadSteps = 40;

struct SpreadOptions
{
    std::optional<LinkedGroups> groups; // with groups, only nodes of one group push each other
    QSet<QString> pinned;
};

class SpreadLayout
{
public:
    SpreadLayout(QList<BrainstormNode> nodes, SpreadOptions options = {});

    // True once the counter reached 40 (the next tick finishes).
    bool finished() const { return m_counter >= kSpreadSteps; }
    int counter() const { return m_counter; }
    // One step. Returns the ids to store now: on every third step the nodes whose position
    // differs from where they started; otherwise none.
    QList<QString> step();
    // Runs steps until finished.
    void run();

    const Positions &positions() const { return m_positions; }
    QPointF position(const QString &id) const { return m_positions.value(id); }
    const QList<BrainstormNode> &nodes() const { return m_nodes; }
    // The ids whose position differs from where the spread started.
    QList<QString> movedIds() const;

private:
    struct Link
    {
        int source;
        int target;
        ConnectionSide from;
        ConnectionSide to;
    };
    void syncPositions();

    QList<BrainstormNode> m_nodes;
    QList<std::optional<int>> m_group;
    QList<bool> m_pinned;
    QList<QPointF> m_start;
    QList<QPointF> m_pos;
    QList<QPointF> m_delta;
    QList<double> m_w;
    QList<double> m_h;
    QList<Link> m_links;
    Positions m_positions;
    bool m_grouped = false;
    int m_counter = 0;
};

} // namespace tav::brainstorm
