/*
 * Drives two animated layouts from a single timer: a glide to planned targets, then a spread that
 * pushes apart the overlaps left behind. tidyUp and resolveOverlaps only set up state and start
 * the timer; each tick then advances whichever of m_tidy and m_spread is set, m_tidy first. m_busy
 * bars a second start. The undo group opened in tidyUp spans both phases and is closed by the
 * spread's done callback or by cancel, so the whole run undoes as one step.
 */
#include "brainstorm/logic/layout/layout_runner.h"

#include "brainstorm/logic/editing/undo_history.h"
#include "model/repositories/stores.h"

namespace tav::brainstorm {

namespace {

const QString kTidyGroup = QStringLiteral("tidy");

} // namespace

LayoutRunner::LayoutRunner(model::Stores &stores, CanvasUndoHistory &history, QObject *parent)
    : QObject(parent)
    , m_stores(stores)
    , m_history(history)
{
    m_timer.setInterval(kIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LayoutRunner::tick);
}

LayoutRunner::~LayoutRunner() = default;

QString LayoutRunner::tidyNoSelectionMessage()
{
    return QStringLiteral("Tidy up: select nodes first – one node tidies up its whole branch");
}

void LayoutRunner::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

LayoutRunner::TidyStart LayoutRunner::tidyUp(
    const QList<BrainstormNode> &nodes, const QSet<QString> &selection)
{
    if (m_busy)
        return TidyStart::busy;
    if (selection.isEmpty())
        return TidyStart::noSelection;
    std::optional<TidyPlan> plan = planTidy(nodes, selection);
    if (!plan)
        return TidyStart::tooFew;
    // Opened only after every early return above, since a refused start would otherwise leave a
    // group that nothing closes.
    m_history.beginUndoGroup(kTidyGroup);
    m_tidyGroupOpen = true;
    setBusy(true);
    m_timer.stop();
    m_tidy = std::move(plan);
    m_frame = 0;
    m_timer.start();
    return TidyStart::started;
}

bool LayoutRunner::resolveOverlaps(
    const QList<BrainstormNode> &nodes, const SpreadOptions &options, std::function<void()> done)
{
    if (m_busy)
        return false;
    if (nodes.size() < 2) {
        if (done)
            done();
        return true;
    }
    m_history.pushUndo(); // nothing while the tidy's group is open
    setBusy(true);
    m_spread = std::make_unique<SpreadLayout>(nodes, options);
    m_done = std::move(done);
    m_timer.stop();
    m_timer.start();
    return true;
}

void LayoutRunner::cancel()
{
    m_timer.stop();
    if (m_tidy)
        m_stores.nodes().reloadNodes(); // drop the frame on show
    m_tidy.reset();
    m_spread.reset();
    m_done = nullptr;
    // A tidy cut off leaves no group open behind it, or no later change could be undone.
    if (m_tidyGroupOpen) {
        m_tidyGroupOpen = false;
        m_history.endUndoGroup(kTidyGroup);
    }
    setBusy(false);
}

void LayoutRunner::tick()
{
    if (m_tidy)
        tidyTick();
    else if (m_spread)
        spreadTick();
    else
        m_timer.stop();
}

void LayoutRunner::tidyTick()
{
    // Counted up before drawing, so frames run from 1 to kTidyFrames and the last one shows the
    // exact targets.
    ++m_frame;
    model::NodeListNotifier &nodes = m_stores.nodes();
    const Positions frame = tidyFrame(*m_tidy, m_frame);
    nodes.previewNodes(withPositions(nodes.value(), frame));
    if (m_frame < kTidyFrames)
        return;
    m_timer.stop();
    // m_tidy has to be empty from here on: tick() prefers it, so the spread started below would
    // never get a step.
    const TidyPlan plan = std::move(*m_tidy);
    m_tidy.reset();
    // Only what moved is written: storing an unmoved node would only overwrite a concurrent
    // change with the position it already has.
    QHash<QString, QPointF> moved;
    for (auto it = plan.targets.begin(); it != plan.targets.end(); ++it) {
        const QPointF start = plan.starts.value(it.key());
        if (start.x() != it->x() || start.y() != it->y())
            moved.insert(it.key(), it.value());
    }
    nodes.setNodePositions(moved);
    // resolveOverlaps refuses while busy, so the flag drops before the call and rises again inside
    // it when there are two or more nodes.
    setBusy(false);
    const SpreadHandOver handOver = spreadHandOver(plan, nodes.value());
    resolveOverlaps(handOver.nodes, SpreadOptions {handOver.groups, handOver.pinned}, [this] {
        m_tidyGroupOpen = false;
        m_history.endUndoGroup(kTidyGroup);
    });
}

void LayoutRunner::spreadTick()
{
    // The step that ends the spread does not finish it here; the next tick does. A spread of 40
    // steps therefore takes 41 ticks, about 0.9 s at 22 ms.
    if (!m_spread->finished()) {
        const QList<QString> store = m_spread->step();
        if (!store.isEmpty()) {
            QHash<QString, QPointF> positions;
            for (const QString &id : store)
                positions.insert(id, m_spread->position(id));
            m_stores.nodes().setNodePositions(positions);
        }
        return;
    }
    finishSpread();
}

void LayoutRunner::finishSpread()
{
    m_timer.stop();
    QHash<QString, QPointF> positions;
    for (const QString &id : m_spread->movedIds())
        positions.insert(id, m_spread->position(id));
    m_spread.reset();
    if (!positions.isEmpty())
        m_stores.nodes().setNodePositions(positions);
    setBusy(false);
    // Taken out of the member first, because done may start another layout, whose own callback
    // must not be cleared afterwards.
    std::function<void()> done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done();
}

} // namespace tav::brainstorm
