#pragma once

#include <QEasingCurve>

namespace tav::ui {

// A cubic Bézier timing curve from (0, 0) to (1, 1) with the two control points given.
QEasingCurve cubicCurve(double x1, double y1, double x2, double y2);

// The curves the animations use.
QEasingCurve easeOutCurve(); // cubic 0, 0, 0.58, 1
QEasingCurve easeInOutCurve(); // cubic 0.42, 0, 0.58, 1
QEasingCurve easeOutCubicCurve(); // cubic 0.215, 0.61, 0.355, 1
QEasingCurve backOutCurve(); // cubic 0.175, 0.885, 0.32, 1.275

} // namespace tav::ui
