#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;
class QWidget;

namespace tav::ui {

// A colour of a view that moves to each new target over a fixed time; the view repaints on
// every step.
class ColorTween : public QObject
{
    Q_OBJECT
public:
    ColorTween(QWidget *view, int durationMs, const QEasingCurve &curve = QEasingCurve::Linear);

    // Starts moving from the current colour; without animation the colour jumps.
    void setTarget(const QColor &target, bool animate = true);
    QColor value() const { return m_value; }
    QColor target() const { return m_target; }
    bool isRunning() const;

private:
    QWidget *m_view;
    QVariantAnimation *m_animation;
    QColor m_value;
    QColor m_target;
    bool m_hasValue = false;
};

} // namespace tav::ui
