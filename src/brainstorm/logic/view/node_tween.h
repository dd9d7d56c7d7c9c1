#pragma once

// The short animations of a node's view (hover and drag scale, anchor fades, handle fades, colour
// and size changes): a value that glides from where it is to a new target over a fixed time along
// a timing curve. Times are milliseconds of any steady clock; no timer, no window.

#include <QColor>
#include <QtGlobal>

namespace tav::brainstorm {

// The node view's durations, milliseconds.
inline constexpr int kNodeScaleMs = 140;
inline constexpr int kAnchorFadeMs = 150;
inline constexpr int kNodeLookMs = 150;
inline constexpr int kRotateHandleFadeMs = 120;

enum class TweenCurve {
    linear,
    easeOut, // cubic (0, 0, 0.58, 1)
};

class NodeTween
{
public:
    explicit NodeTween(
        double value = 0, int durationMs = kNodeLookMs, TweenCurve curve = TweenCurve::linear);

    // Starts gliding from the value shown at `nowMs` to the target; a target equal to the
    // current one changes nothing.
    void setTarget(double target, qint64 nowMs);
    // Takes the value at once, ending any glide.
    void jump(double value);
    double value(qint64 nowMs) const;
    double target() const { return m_to; }
    bool isRunning(qint64 nowMs) const;

private:
    double m_from;
    double m_to;
    qint64 m_start = 0;
    int m_duration;
    TweenCurve m_curve;
};

// The colour between two colours at a fraction (each channel, alpha included, linearly).
QColor mixColors(const QColor &from, const QColor &to, double t);

} // namespace tav::brainstorm
