/*
 * Relaxes a set of boxes step by step on its own copy of the nodes. The constructor turns the
 * nodes into parallel lists sharing one index and resolves connections to index pairs. Each step()
 * collects pushes in m_delta, from boxes too close together and from curves running through boxes,
 * all measured on the same m_pos, and adds them in one go at the end. m_start stays fixed as the
 * reference for what has moved. The caller repeats step() until finished() and stores the
 * positions itself, using the ids from step() and movedIds().
 */
#include "brainstorm/logic/layout/spread_layout.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tav::brainstorm {

namespace {

constexpr int kCurveSamples = 16; // the curve is sampled at i / 16 for i = 1 … 15
// A box covering more cells than this is not entered into the grid, which bounds the memory and
// time one huge node can take.
constexpr qint64 kMaxCellsPerNode = 256;

bool samePlace(QPointF a, QPointF b)
{
    return a.x() == b.x() && a.y() == b.y(); // QPointF's == is fuzzy
}

// Infinite and NaN values become the fallback; a single NaN would otherwise pass into every sum it
// touches.
double finiteOr(double value, double fallback = 0.0)
{
    return std::isfinite(value) ? value : fallback;
}

// The anchor of a side of an unturned box at (x, y) of w × h: the middle of that side.
QPointF boxAnchor(QPointF pos, double w, double h, ConnectionSide side)
{
    switch (side) {
    case ConnectionSide::top:
        return QPointF(pos.x() + w / 2, pos.y());
    case ConnectionSide::right:
        return QPointF(pos.x() + w, pos.y() + h / 2);
    case ConnectionSide::bottom:
        return QPointF(pos.x() + w / 2, pos.y() + h);
    case ConnectionSide::left:
        return QPointF(pos.x(), pos.y() + h / 2);
    }
    return pos;
}

// A uniform grid over the nodes' boxes grown by half the margin (which is also the connection
// clearance), so that two grown boxes that meet share a cell. Nodes too large for the grid are
// kept aside and checked against everything.
class BoxGrid
{
public:
    BoxGrid(const QList<QPointF> &pos, const QList<double> &w, const QList<double> &h, double grow)
    {
        const qsizetype n = pos.size();
        double sum = 0.0;
        for (qsizetype i = 0; i < n; ++i)
            sum += std::max(w[i], h[i]) + 2 * grow;
        // The cell side is the mean of the longer grown sides, so a typical box touches only a few
        // cells. The floor of 1 keeps the division in cellOf away from zero.
        m_cell = n > 0 ? std::max(sum / double(n), 1.0) : 1.0;
        m_range.resize(n);
        m_cells.reserve(n * 2);
        for (qsizetype i = 0; i < n; ++i) {
            const Range r {cellOf(pos[i].x() - grow), cellOf(pos[i].y() - grow),
                cellOf(pos[i].x() + w[i] + grow), cellOf(pos[i].y() + h[i] + grow)};
            m_range[i] = r;
            // cellOf limits indices to ±1e9, so this product is at most about 4e18 and fits
            // qint64.
            if ((r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) > kMaxCellsPerNode) {
                m_large.append(int(i));
                continue;
            }
            for (qint64 cx = r.x0; cx <= r.x1; ++cx)
                for (qint64 cy = r.y0; cy <= r.y1; ++cy)
                    m_cells[key(cx, cy)].append(int(i));
        }
    }

    // Calls f(i, j) with i < j once for every pair whose cell ranges meet.
    template <typename F> void forEachPair(qsizetype n, F &&f) const
    {
        QList<bool> large(n, false);
        for (int i : m_large)
            large[i] = true;
        for (auto it = m_cells.begin(); it != m_cells.end(); ++it) {
            const QList<int> &in = it.value();
            // Undoes key(): the shift brings back cx with its sign, and the cast to qint32 does so
            // for cy, so the cell (-1, -1) comes out as it went in.
            const qint64 cx = it.key() >> 32;
            const qint64 cy = qint32(it.key() & 0xffffffff);
            for (qsizetype a = 0; a < in.size(); ++a) {
                for (qsizetype b = a + 1; b < in.size(); ++b) {
                    const Range &ra = m_range[in[a]];
                    const Range &rb = m_range[in[b]];
                    // Visit the pair only in the first cell both share.
                    if (std::max(ra.x0, rb.x0) != cx || std::max(ra.y0, rb.y0) != cy)
                        continue;
                    f(std::min(in[a], in[b]), std::max(in[a], in[b]));
                }
            }
        }
        // Large nodes are in no cell, so each is paired with every other node here. Two large ones
        // meet only at the lower index, which keeps the pair from being reported twice.
        for (int i : m_large)
            for (qsizetype j = 0; j < n; ++j)
                if (j != i && (!large[j] || j > i))
                    f(std::min<int>(i, int(j)), std::max<int>(i, int(j)));
    }

    // Calls f(i) for every node whose cell holds the point, and for the large ones.
    template <typename F> void forEachAt(QPointF p, F &&f) const
    {
        const auto it = m_cells.constFind(key(cellOf(p.x()), cellOf(p.y())));
        if (it != m_cells.constEnd())
            for (int i : *it)
                f(i);
        for (int i : m_large)
            f(i);
    }

private:
    struct Range
    {
        qint64 x0, y0, x1, y1;
    };
    qint64 cellOf(double v) const
    {
        // The limit keeps an index within 32 bits, as key() needs; places further out share the
        // border cells, which only adds candidates.
        const double c = std::floor(v / m_cell);
        return qint64(std::clamp(c, -1.0e9, 1.0e9));
    }
    static qint64 key(qint64 cx, qint64 cy) { return (cx << 32) ^ (cy & 0xffffffff); }

    double m_cell = 1.0;
    QList<Range> m_range;
    QHash<qint64, QList<int>> m_cells;
    QList<int> m_large;
};

} // namespace

SpreadLayout::SpreadLayout(QList<BrainstormNode> nodes, SpreadOptions options)
    : m_nodes(std::move(nodes))
    , m_grouped(options.groups.has_value())
{
    const qsizetype n = m_nodes.size();
    QHash<QString, int> index;
    m_group.resize(n);
    m_pinned.resize(n);
    m_start.resize(n);
    m_w.resize(n);
    m_h.resize(n);
    for (qsizetype i = 0; i < n; ++i) {
        const BrainstormNode &node = m_nodes[i];
        index.insert(node.id, int(i));
        if (options.groups) {
            const auto group = options.groups->constFind(node.id);
            if (group != options.groups->constEnd())
                m_group[i] = *group;
        }
        m_pinned[i] = options.pinned.contains(node.id);
        m_start[i] = QPointF(finiteOr(node.x), finiteOr(node.y));
        m_w[i] = std::max(finiteOr(node.width), 0.0);
        m_h[i] = std::max(finiteOr(node.height), 0.0);
    }
    // A second pass, since a connection may name a node later in the list. Text that does not
    // parse and targets outside this set give no link.
    for (qsizetype i = 0; i < n; ++i) {
        for (const QString &text : m_nodes[i].connections) {
            const std::optional<ParsedConnection> parsed = parseConnection(text);
            if (!parsed)
                continue;
            const auto target = index.constFind(parsed->targetId);
            if (target != index.constEnd())
                m_links.append(Link {int(i), *target, parsed->fromSide, parsed->toSide});
        }
    }
    m_pos = m_start;
    syncPositions();
}

void SpreadLayout::syncPositions()
{
    m_positions.reserve(m_nodes.size());
    for (qsizetype i = 0; i < m_nodes.size(); ++i)
        m_positions.insert(m_nodes[i].id, m_pos[i]);
}

QList<QString> SpreadLayout::step()
{
    if (finished())
        return {};
    const qsizetype n = m_nodes.size();
    m_delta.fill(QPointF(), n);
    bool found = false;
    // Built anew each step from the positions all pushes are measured on. Half the margin must not
    // be less than kSpreadClearance, or forEachAt could miss a node whose clearance zone holds the
    // point.
    const BoxGrid grid(m_pos, m_w, m_h, kSpreadMargin / 2);

    // Overlaps, applied in pair order so the sums do not depend on the grid.
    QList<std::pair<int, int>> pairs;
    grid.forEachPair(n, [&](int i, int j) {
        // Nodes without an entry in groups compare equal to one another, so they act as one group.
        if (m_grouped && m_group[i] != m_group[j])
            return;
        const double dx = (m_pos[i].x() + m_w[i] / 2) - (m_pos[j].x() + m_w[j] / 2);
        const double dy = (m_pos[i].y() + m_h[i] / 2) - (m_pos[j].y() + m_h[j] / 2);
        const double ox = (m_w[i] + m_w[j]) / 2 + kSpreadMargin - std::abs(dx);
        const double oy = (m_h[i] + m_h[j]) / 2 + kSpreadMargin - std::abs(dy);
        if (ox > 0 && oy > 0)
            pairs.append({i, j});
    });
    std::sort(pairs.begin(), pairs.end());
    for (const auto &[i, j] : pairs) {
        found = true;
        if (m_pinned[i] && m_pinned[j])
            continue;
        const double dx = (m_pos[i].x() + m_w[i] / 2) - (m_pos[j].x() + m_w[j] / 2);
        const double dy = (m_pos[i].y() + m_h[i] / 2) - (m_pos[j].y() + m_h[j] / 2);
        const double ox = (m_w[i] + m_w[j]) / 2 + kSpreadMargin - std::abs(dx);
        const double oy = (m_h[i] + m_h[j]) / 2 + kSpreadMargin - std::abs(dy);
        // A free pair shares the push equally; beside a pinned node the other takes both halves,
        // so the gap grows at the same rate.
        const double shareI = m_pinned[i] ? 0.0 : (m_pinned[j] ? 2.0 : 1.0);
        const double shareJ = m_pinned[j] ? 0.0 : (m_pinned[i] ? 2.0 : 1.0);
        // The push goes along the axis with the smaller overlap. Two 100 × 50 boxes at x = 0 and
        // 110 on one height have ox = 14 and oy = 74, so each moves 14 · 0.18 / 2 = 1.26 sideways
        // and 82 % of the overlap remains for the next step. Equal centres count as positive, so
        // stacked boxes separate too.
        if (ox >= oy) {
            const double e = (dy >= 0 ? 1.0 : -1.0) * oy * kSpreadPush / 2;
            m_delta[i].ry() += shareI * e;
            m_delta[j].ry() -= shareJ * e;
        } else {
            const double d = (dx >= 0 ? 1.0 : -1.0) * ox * kSpreadPush / 2;
            m_delta[i].rx() += shareI * d;
            m_delta[j].rx() -= shareJ * d;
        }
    }

    // Connection clearance: nodes lying on a connection's curve are pushed off it.
    QHash<int, QPointF> best; // per node hit by the current curve: its longest move
    QList<int> hitOrder;
    for (const Link &link : m_links) {
        const QPointF s
            = boxAnchor(m_pos[link.source], m_w[link.source], m_h[link.source], link.from);
        const QPointF e
            = boxAnchor(m_pos[link.target], m_w[link.target], m_h[link.target], link.to);
        const QPointF d = e - s;
        // k is 0.4 of the distance between the ends, but at least 60: ends 100 apart give 60, ends
        // 300 apart give 120.
        const double k = std::max(0.4 * std::hypot(d.x(), d.y()), 60.0);
        const QPointF c1 = sideOutward(s, link.from, k);
        const QPointF c2 = sideOutward(e, link.to, k);
        best.clear();
        hitOrder.clear();
        for (int step = 1; step < kCurveSamples; ++step) {
            const double t = double(step) / kCurveSamples;
            const double r = 1 - t;
            const QPointF p
                = s * (r * r * r) + c1 * (3 * r * r * t) + c2 * (3 * r * t * t) + e * (t * t * t);
            grid.forEachAt(p, [&](int f) {
                if (f == link.source || f == link.target || m_pinned[f])
                    return;
                if (m_grouped && m_group[f] != m_group[link.source])
                    return;
                const double left = m_pos[f].x() - kSpreadClearance;
                const double right = m_pos[f].x() + m_w[f] + kSpreadClearance;
                const double top = m_pos[f].y() - kSpreadClearance;
                const double bottom = m_pos[f].y() + m_h[f] + kSpreadClearance;
                if (!(p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom))
                    return;
                // The four shifts that bring one edge of the grown box to the point; the shortest
                // is taken, and on a tie the earlier one.
                const QPointF moves[4] = {QPointF(p.x() - left, 0), QPointF(-(right - p.x()), 0),
                    QPointF(0, p.y() - top), QPointF(0, -(bottom - p.y()))};
                QPointF move = moves[0];
                double moveLength = std::abs(p.x() - left);
                for (int m = 1; m < 4; ++m) {
                    const double l = std::abs(moves[m].x()) + std::abs(moves[m].y());
                    if (l < moveLength) {
                        move = moves[m];
                        moveLength = l;
                    }
                }
                // Samples inside the same node do not add up: shifts of 5 and 20 give one push of
                // 20 · 0.18 = 3.6. Pushes from different curves do add up.
                const auto known = best.find(f);
                if (known == best.end()) {
                    best.insert(f, move);
                    hitOrder.append(f);
                } else if (moveLength > std::abs(known->x()) + std::abs(known->y())) {
                    *known = move;
                }
            });
        }
        for (int f : hitOrder) {
            m_delta[f] += best.value(f) * kSpreadPush;
            found = true;
        }
    }

    for (qsizetype i = 0; i < n; ++i)
        m_pos[i] += m_delta[i];
    syncPositions();

    QList<QString> store;
    // True for the first step and every third after it, at counters 0, 3, 6 up to 39.
    if (m_counter % 3 == 0)
        for (qsizetype i = 0; i < n; ++i)
            if (!samePlace(m_pos[i], m_start[i]))
                store.append(m_nodes[i].id);
    ++m_counter;
    // A step that found nothing ends the spread by jumping to the limit, but only from the fourth
    // step on.
    if (!found && m_counter > 3)
        m_counter = kSpreadSteps;
    return store;
}

void SpreadLayout::run()
{
    while (!finished())
        step();
}

QList<QString> SpreadLayout::movedIds() const
{
    QList<QString> out;
    for (qsizetype i = 0; i < m_nodes.size(); ++i)
        if (!samePlace(m_pos[i], m_start[i]))
            out.append(m_nodes[i].id);
    return out;
}

} // namespace tav::brainstorm
