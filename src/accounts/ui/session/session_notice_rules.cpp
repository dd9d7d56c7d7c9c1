/*
 * Computes the removal text and the badge's motion from plain arguments, with no widget involved.
 * The ring and the icon run on separate time scales cut from the same progress.
 */
#include "accounts/ui/session/session_notice_rules.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>

namespace tav::accounts::ui {

namespace {

QEasingCurve cubicBezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

QString removedFromSpaceText(const QString &spaceName)
{
    return QStringLiteral("The owner of \"") + spaceName
        + QStringLiteral("\" removed you from the space. Its files are no longer on this "
                         "computer.");
}

BadgeFrame removedBadgeFrame(double t)
{
    static const QEasingCurve ringCurve = cubicBezier(0.215, 0.61, 0.355, 1.0);
    static const QEasingCurve iconCurve = cubicBezier(0.175, 0.885, 0.32, 1.275);
    t = std::clamp(t, 0.0, 1.0);
    // The ring finishes early, at t = 0.625; the icon waits until 0.25 and ends at 0.85. At t =
    // 0.55 the icon is halfway through its time: (0.55 - 0.25) / 0.6 = 0.5.
    const double d = ringCurve.valueForProgress(std::min(1.6 * t, 1.0));
    const double f = iconCurve.valueForProgress(std::clamp((t - 0.25) / 0.6, 0.0, 1.0));
    BadgeFrame frame;
    frame.ringDiameter = kBadgeSize * (0.6 + 0.4 * d);
    frame.ringOpacity = 0.5 * (1.0 - d);
    // The icon curve rises above 1 before it settles, so the opacity is capped, while the offset
    // is left free to pass 7 and come back.
    frame.iconOpacity = std::min(1.0, 0.35 + 0.65 * f);
    frame.iconOffset = 7.0 * f;
    return frame;
}

} // namespace tav::accounts::ui
