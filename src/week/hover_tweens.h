#pragma once

// Hover progress of the painted items of a view (cards, chips, cells), each moving between 0 and
// 1 over a fixed time on an easing curve; the view repaints while any moves.

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

namespace tav::week {

class HoverTweens : public QObject
{
    Q_OBJECT
public:
    HoverTweens(QWidget *view, int durationMs, const QEasingCurve &curve);

    // 0 at rest, 1 hovered, between while moving.
    double progress(const QString &key) const;
    // Starts the item's move towards hovered (on) or rest from where it is now.
    void set(const QString &key, bool on);
    // Every move jumps to its end.
    void finish();
    bool isRunning() const { return m_timer.isActive(); }

private:
    struct Tween
    {
        double from = 0;
        double to = 0;
        qint64 start = 0;
    };
    void step();

    QWidget *m_view;
    int m_duration;
    QEasingCurve m_curve;
    QHash<QString, Tween> m_tweens;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace tav::week
