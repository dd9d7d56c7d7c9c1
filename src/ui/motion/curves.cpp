/*
 * Builds the timing curves from one cubic segment each, whose end at (1, 1) is what QEasingCurve
 * expects of a finished spline.
 */
#include "ui/motion/curves.h"

#include <QPointF>

namespace tav::ui {

QEasingCurve cubicCurve(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

QEasingCurve easeOutCurve()
{
    return cubicCurve(0, 0, 0.58, 1);
}

QEasingCurve easeInOutCurve()
{
    return cubicCurve(0.42, 0, 0.58, 1);
}

QEasingCurve easeOutCubicCurve()
{
    return cubicCurve(0.215, 0.61, 0.355, 1.0);
}

// The second control height, 1.275, lifts the value above 1 before it settles back.
QEasingCurve backOutCurve()
{
    return cubicCurve(0.175, 0.885, 0.32, 1.275);
}

} // namespace tav::ui
