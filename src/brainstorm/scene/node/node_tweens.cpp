/*
 * Holds the timing state of a node view's animations and answers whether another frame is needed.
 * The tweens store no clock: callers pass in a time from animationNowMs, so values compare only on
 * that one time line.
 */
#include "brainstorm/scene/node/node_tweens.h"

#include <QElapsedTimer>

namespace tav::brainstorm {

// The clock starts on the first call, and all later calls share it.
qint64 animationNowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

NodeTweens::NodeTweens(double w, double h)
    : width(w, kNodeLookMs)
    , height(h, kNodeLookMs)
{
    // Anchors and rotate handles start invisible, the anchors also shrunk to 0.4.
    for (int i = 0; i < 4; ++i) {
        anchorOpacity[i] = NodeTween(0, kAnchorFadeMs, TweenCurve::linear);
        anchorScale[i] = NodeTween(0.4, kAnchorFadeMs, TweenCurve::easeOut);
        anchorDot[i] = NodeTween(14, kAnchorFadeMs, TweenCurve::linear);
        rotateOpacity[i] = NodeTween(0, kRotateHandleFadeMs, TweenCurve::linear);
    }
}

bool NodeTweens::running(qint64 t) const
{
    if (scale.isRunning(t) || width.isRunning(t) || height.isRunning(t) || look.isRunning(t))
        return true;
    for (int i = 0; i < 4; ++i)
        if (anchorOpacity[i].isRunning(t) || anchorScale[i].isRunning(t)
            || anchorDot[i].isRunning(t) || rotateOpacity[i].isRunning(t))
            return true;
    return false;
}

void NodeTweens::finish()
{
    // Jumps to the targets, not the start values, so a half-done glide ends where it was heading.
    for (NodeTween *tween : {&scale, &width, &height, &look})
        tween->jump(tween->target());
    for (int i = 0; i < 4; ++i)
        for (NodeTween *tween :
            {&anchorOpacity[i], &anchorScale[i], &anchorDot[i], &rotateOpacity[i]})
            tween->jump(tween->target());
}

} // namespace tav::brainstorm
