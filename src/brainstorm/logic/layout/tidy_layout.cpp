/*
 * Plans a tidy as pure calculation on copies and supplies the pieces its animation needs. planTidy
 * widens the selection, splits it into linked and free nodes, and gets targets from layoutBranches
 * for the first and lineUpFreeNodes for the second. tidyFrame then blends from starts to targets
 * for a given frame, withPositions puts a result onto a node list, and spreadHandOver derives from
 * the same plan which nodes the following spread may move. No state is kept between calls; the
 * TidyPlan carries everything from one to the next.
 */
#include "brainstorm/logic/layout/tidy_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tav::brainstorm {

namespace {

double finiteOr(double value, double fallback = 0.0)
{
    return std::isfinite(value) ? value : fallback;
}

QPointF topLeftOf(const BrainstormNode &node)
{
    return QPointF(finiteOr(node.x), finiteOr(node.y));
}

double widthOf(const BrainstormNode &node)
{
    return finiteOr(node.width);
}

double heightOf(const BrainstormNode &node)
{
    return finiteOr(node.height);
}

QString targetOf(const QString &connection)
{
    return connection.section(QLatin1Char(':'), 0, 0);
}

double roundHalfAway(double value)
{
    return std::round(value); // std::round rounds halves away from zero
}

// The point of a cubic Bézier from 0 to 1 with the control values p1 and p2, at parameter s.
double bezier(double p1, double p2, double s)
{
    const double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

} // namespace

// With a grid step of 10, say, 24 goes to 20 and -25 to -30.
QPointF snapToGrid(QPointF point)
{
    return QPointF(roundHalfAway(point.x() / kTidyGrid) * kTidyGrid,
        roundHalfAway(point.y() / kTidyGrid) * kTidyGrid);
}

// Treats connections and parent ids as undirected edges and flood-fills from each linked node not
// yet numbered. If a connects to b, c has b as parent and d stands alone, then a, b and c get
// group 0 and d has no entry, which is how planTidy tells free nodes.
LinkedGroups linkedGroups(const QList<BrainstormNode> &nodes)
{
    QHash<QString, int> index;
    for (int i = 0; i < nodes.size(); ++i)
        index.insert(nodes[i].id, i);
    QList<QList<int>> links(nodes.size());
    const auto link = [&](int a, const QString &otherId) {
        const auto other = index.constFind(otherId);
        if (other == index.constEnd() || *other == a)
            return;
        links[a].append(*other);
        links[*other].append(a);
    };
    for (int i = 0; i < nodes.size(); ++i) {
        for (const QString &connection : nodes[i].connections)
            link(i, targetOf(connection));
        if (nodes[i].parentId)
            link(i, *nodes[i].parentId);
    }
    LinkedGroups groups;
    int next = 0;
    QList<int> stack;
    for (int i = 0; i < nodes.size(); ++i) {
        if (links[i].isEmpty() || groups.contains(nodes[i].id))
            continue;
        const int group = next++;
        groups.insert(nodes[i].id, group);
        stack = {i};
        while (!stack.isEmpty()) {
            const int at = stack.takeLast();
            for (int other : links[at]) {
                if (groups.contains(nodes[other].id))
                    continue;
                groups.insert(nodes[other].id, group);
                stack.append(other);
            }
        }
    }
    return groups;
}

// Builds a forest by giving each node at most one parent, then walks it breadth-first from the
// roots and sets each node's children in a row or column beside it. Roots keep their position,
// unsnapped. Nodes whose parent chain runs into a ring are never reached and keep theirs as well.
Positions layoutBranches(const QList<BrainstormNode> &linked, const QSet<QString> &rootHint)
{
    const int n = int(linked.size());
    QHash<QString, int> index;
    for (int i = 0; i < n; ++i)
        index.insert(linked[i].id, i);
    QList<QPointF> pos(n);
    QList<double> w(n);
    QList<double> h(n);
    for (int i = 0; i < n; ++i) {
        pos[i] = topLeftOf(linked[i]);
        w[i] = widthOf(linked[i]);
        h[i] = heightOf(linked[i]);
    }
    QList<int> parent(n, -1);
    QList<QList<int>> children(n);
    // The first claim wins. If a is listed before b and connects to it, b becomes a's child even
    // if its own parentId names c. The hinted root refuses every parent, and unknown ids arrive as
    // -1 and are dropped.
    const auto attach = [&](int child, int to) {
        if (child < 0 || to < 0 || child == to || parent[child] >= 0
            || rootHint.contains(linked[child].id))
            return;
        children[to].append(child);
        parent[child] = to;
    };
    for (int a = 0; a < n; ++a) {
        for (const QString &connection : linked[a].connections)
            attach(index.value(targetOf(connection), -1), a);
        if (linked[a].parentId)
            attach(a, index.value(*linked[a].parentId, -1));
    }

    const auto centre = [&](int i) { return pos[i] + QPointF(w[i] / 2, h[i] / 2); };
    // A moved child carries its subtree along. The move reaches the descendants lazily: each
    // node holds what it still owes its children, handed down when its own children are placed
    // (breadth-first, so always before anything reads their positions).
    QList<QPointF> owed(n);
    QList<bool> visited(n, false);
    QList<int> queue;
    for (int i = 0; i < n; ++i)
        if (parent[i] < 0)
            queue.append(i);
    for (qsizetype head = 0; head < queue.size(); ++head) {
        const int p = queue[head];
        if (visited[p])
            continue;
        visited[p] = true;
        QList<int> kids = children[p];
        if (kids.isEmpty())
            continue;
        queue.append(kids);
        if (!owed[p].isNull()) {
            for (int c : kids) {
                // The children take the shift now and also owe it to their own, so a parent moved
                // by 30 brings its grandchildren along one level later.
                pos[c] += owed[p];
                owed[c] += owed[p];
            }
            owed[p] = QPointF();
        }
        const QPointF pc = centre(p);
        QPointF mean;
        for (int c : kids)
            mean += centre(c);
        mean /= double(kids.size());
        const double dx = mean.x() - pc.x();
        const double dy = mean.y() - pc.y();
        const auto moveTo = [&](int c, QPointF topLeft) {
            const QPointF snapped = snapToGrid(topLeft);
            owed[c] += snapped - pos[c];
            pos[c] = snapped;
        };
        const double count = double(kids.size());
        // The children go to the side where their mean centre already lies; a tie between the axes
        // goes to vertical, and equal centres to below.
        if (std::abs(dy) >= std::abs(dx)) {
            const double s = dy >= 0 ? 1.0 : -1.0;
            double tallest = 0.0;
            double widths = 0.0;
            for (int c : kids) {
                tallest = std::max(tallest, h[c]);
                widths += w[c];
            }
            // Keeps the present distance unless it is too short for the tallest child: with a
            // parent 40 high, a child 60 high and a gap of 20, say, at least 20 + 20 + 30 = 70
            // between centres.
            const double dist = std::max(std::abs(dy), h[p] / 2 + kTidyGap + tallest / 2);
            std::stable_sort(kids.begin(), kids.end(),
                [&](int a, int b) { return centre(a).x() < centre(b).x(); });
            // The row is centred on the parent. Children 100 and 60 wide with a gap of 20, say,
            // take 180, so around x = 200 they start at 110 and 230. x itself stays unsnapped, so
            // rounding does not build up along the row.
            double x = pc.x() - (widths + (count - 1) * kTidyGap) / 2;
            for (int c : kids) {
                moveTo(c, QPointF(x, pc.y() + s * dist - h[c] / 2));
                x += w[c] + kTidyGap;
            }
        } else {
            const double s = dx >= 0 ? 1.0 : -1.0;
            double widest = 0.0;
            double heights = 0.0;
            for (int c : kids) {
                widest = std::max(widest, w[c]);
                heights += h[c];
            }
            const double dist = std::max(std::abs(dx), w[p] / 2 + kTidyGap + widest / 2);
            std::stable_sort(kids.begin(), kids.end(),
                [&](int a, int b) { return centre(a).y() < centre(b).y(); });
            double y = pc.y() - (heights + (count - 1) * kTidyGap) / 2;
            for (int c : kids) {
                moveTo(c, QPointF(pc.x() + s * dist - w[c] / 2, y));
                y += h[c] + kTidyGap;
            }
        }
    }
    Positions out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.insert(linked[i].id, pos[i]);
    return out;
}

// Sets the nodes in one row from the leftmost x, on the mean of their centre heights. Centres at
// 100 and 200 give 150, so nodes 40 and 80 high get tops of 130 and 110 before snapping. A single
// node is only snapped.
Positions lineUpFreeNodes(const QList<BrainstormNode> &free)
{
    Positions out;
    if (free.isEmpty())
        return out;
    if (free.size() == 1) {
        out.insert(free[0].id, snapToGrid(topLeftOf(free[0])));
        return out;
    }
    QList<const BrainstormNode *> sorted;
    double centreLine = 0.0;
    for (const BrainstormNode &node : free) {
        sorted.append(&node);
        centreLine += finiteOr(node.y) + heightOf(node) / 2;
    }
    centreLine /= double(free.size());
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const auto *a, const auto *b) { return finiteOr(a->x) < finiteOr(b->x); });
    double x = finiteOr(sorted[0]->x);
    for (const BrainstormNode *node : sorted) {
        out.insert(node->id, snapToGrid(QPointF(x, centreLine - heightOf(*node) / 2)));
        x += widthOf(*node) + kTidyGap;
    }
    return out;
}

std::optional<TidyPlan> planTidy(const QList<BrainstormNode> &nodes, const QSet<QString> &selection)
{
    TidyPlan plan;
    QHash<QString, int> index;
    QHash<QString, QList<int>> childrenOf;
    for (int i = 0; i < nodes.size(); ++i) {
        index.insert(nodes[i].id, i);
        if (nodes[i].parentId)
            childrenOf[*nodes[i].parentId].append(i);
    }
    for (const QString &id : selection)
        if (index.contains(id))
            plan.tidySet.insert(id);
    if (selection.size() == 1)
        plan.rootHint = selection;
    // A single node stands for its branch: connections are followed forwards and parent ids down
    // to children, never upwards, so choosing b in a → b → c takes b and c.
    if (plan.tidySet.size() == 1) {
        QList<QString> stack {*plan.tidySet.begin()};
        const auto reach = [&](const QString &id) {
            if (!plan.tidySet.contains(id)) {
                plan.tidySet.insert(id);
                stack.append(id);
            }
        };
        while (!stack.isEmpty()) {
            const QString id = stack.takeLast();
            for (const QString &connection : nodes[index.value(id)].connections) {
                const QString target = targetOf(connection);
                if (index.contains(target))
                    reach(target);
            }
            for (int child : childrenOf.value(id))
                reach(nodes[child].id);
        }
    }
    // Collected in the order of the input, as a set has no fixed order and layoutBranches depends
    // on it for which claim comes first.
    for (const BrainstormNode &node : nodes)
        if (plan.tidySet.contains(node.id))
            plan.nodes.append(node);
    if (plan.nodes.size() < 2)
        return std::nullopt;

    plan.groups = linkedGroups(plan.nodes);
    QList<BrainstormNode> linked;
    for (const BrainstormNode &node : plan.nodes) {
        (plan.groups.contains(node.id) ? linked : plan.freeNodes).append(node);
        plan.starts.insert(node.id, topLeftOf(node));
    }
    if (linked.size() >= 2)
        plan.targets = layoutBranches(linked, plan.rootHint);
    const Positions free = lineUpFreeNodes(plan.freeNodes);
    for (auto it = free.begin(); it != free.end(); ++it)
        plan.targets.insert(it.key(), it.value());
    return plan;
}

// Maps elapsed time to distance covered along a cubic Bézier; half the time gives about 0.517. The
// negated test also sends NaN to 0.
double tidyEasing(double t)
{
    if (!(t > 0))
        return 0.0;
    if (t >= 1)
        return 1.0;
    constexpr double x1 = 0.645, y1 = 0.045, x2 = 0.355, y2 = 1.0;
    // Solve x(s) = t by bisection (x grows with s), then read y at s.
    double lo = 0.0, hi = 1.0, s = t;
    for (int i = 0; i < 60; ++i) {
        s = (lo + hi) / 2;
        (bezier(x1, x2, s) < t ? lo : hi) = s;
    }
    return bezier(y1, y2, (lo + hi) / 2);
}

// Each frame is worked out from the starts, not from the frame before, so no error builds up. The
// last returns the target itself, the same value that is stored afterwards.
Positions tidyFrame(const TidyPlan &plan, int frame)
{
    const double t = tidyEasing(double(frame) / kTidyFrames);
    Positions out;
    out.reserve(plan.starts.size());
    for (auto it = plan.starts.begin(); it != plan.starts.end(); ++it) {
        const QPointF target = plan.targets.value(it.key(), it.value());
        out.insert(
            it.key(), frame >= kTidyFrames ? target : it.value() + (target - it.value()) * t);
    }
    return out;
}

QList<BrainstormNode> withPositions(QList<BrainstormNode> nodes, const Positions &positions)
{
    for (BrainstormNode &node : nodes) {
        const auto it = positions.constFind(node.id);
        if (it == positions.constEnd())
            continue;
        node.x = it->x();
        node.y = it->y();
    }
    return nodes;
}

// Pins whatever nothing else in the set points at: with a connected to b and c, a stays and b and
// c may move. The hinted root is pinned even when something connects back to it, and free nodes
// keep their row.
SpreadHandOver spreadHandOver(const TidyPlan &plan, const QList<BrainstormNode> &currentNodes)
{
    SpreadHandOver out;
    out.groups = plan.groups;
    for (const BrainstormNode &node : currentNodes)
        if (plan.tidySet.contains(node.id))
            out.nodes.append(node);
    QSet<QString> inner;
    for (const BrainstormNode &node : out.nodes) {
        for (const QString &connection : node.connections) {
            const QString target = targetOf(connection);
            if (plan.tidySet.contains(target))
                inner.insert(target);
        }
        if (node.parentId && plan.tidySet.contains(*node.parentId))
            inner.insert(node.id);
    }
    out.pinned = plan.rootHint;
    for (const BrainstormNode &node : plan.freeNodes)
        out.pinned.insert(node.id);
    for (const BrainstormNode &node : out.nodes)
        if (!inner.contains(node.id))
            out.pinned.insert(node.id);
    return out;
}

} // namespace tav::brainstorm
