#pragma once

// Runs tidy and spread on the canvas's one 22 ms layout timer: tidy glides the nodes to their
// targets in 14 frames, stores them and hands over to a spread; spread pushes overlaps apart for
// 4 to 40 steps. While either runs the layout is busy and neither starts again.
//
// Frames are shown over the current node list (previewNodes) and positions are stored with
// setNodePosition, which writes only x and y onto the node as it is stored then: a layout never
// brings back a deleted node or overwrites a concurrent edit.

#include "brainstorm/logic/layout/spread_layout.h"
#include "brainstorm/logic/layout/tidy_layout.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::brainstorm {

class CanvasUndoHistory;

class LayoutRunner : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 22;

    LayoutRunner(model::Stores &stores, CanvasUndoHistory &history, QObject *parent = nullptr);
    ~LayoutRunner() override;

    bool isBusy() const { return m_busy; }

    enum class TidyStart { busy, noSelection, tooFew, started };
    // Tidies the selection among the brainstorm's nodes (one node: its whole branch) as one undo
    // step. With noSelection the caller shows tidyNoSelectionMessage() for 4 s.
    TidyStart tidyUp(const QList<BrainstormNode> &nodes, const QSet<QString> &selection);
    static QString tidyNoSelectionMessage();

    // Starts a spread of the nodes; false (and done does not run) while a layout is busy. With
    // fewer than two nodes only done runs. Started by itself it is one undo step.
    bool resolveOverlaps(const QList<BrainstormNode> &nodes, const SpreadOptions &options = {},
        std::function<void()> done = {});

    // Stops whatever runs without finishing it (the screen goes away): nothing more is stored
    // and a pending done action does not run.
    void cancel();

    // One timer tick; the timer calls it, tests call it directly.
    void tick();
    bool isTimerActive() const { return m_timer.isActive(); }

signals:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);
    void tidyTick();
    void spreadTick();
    void finishSpread();

    model::Stores &m_stores;
    CanvasUndoHistory &m_history;
    QTimer m_timer;
    bool m_busy = false;
    bool m_tidyGroupOpen = false;
    std::optional<TidyPlan> m_tidy;
    int m_frame = 0;
    std::unique_ptr<SpreadLayout> m_spread;
    std::function<void()> m_done;
};

} // namespace tav::brainstorm
