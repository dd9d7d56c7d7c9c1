#pragma once

#include "brainstorm/logic/view/node_tween.h"

#include <QColor>
#include <QtGlobal>

#include <array>
#include <optional>

namespace tav::brainstorm {

// The steady clock of a node view's animations.
qint64 animationNowMs();

// The short animations of a node's view: the body lifted under the pointer or while dragged,
// each side anchor and rotate handle fading in and out, the size gliding to the record's, and a
// new look cross-fading from the colours shown before it.
struct NodeTweens
{
    NodeTweens(double width, double height);

    // Whether any of them still glides.
    bool running(qint64 now) const;
    // Takes each of them to its target at once.
    void finish();

    NodeTween scale {1.0, kNodeScaleMs, TweenCurve::easeOut};
    std::array<NodeTween, 4> anchorOpacity;
    std::array<NodeTween, 4> anchorScale;
    std::array<NodeTween, 4> anchorDot;
    std::array<NodeTween, 4> rotateOpacity;
    NodeTween width;
    NodeTween height;
    NodeTween look {1.0};
    // The colours the look fades from.
    QColor fillFrom;
    std::optional<QColor> borderFrom;
};

} // namespace tav::brainstorm
