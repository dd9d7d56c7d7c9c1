#pragma once

// Levels of the painted items of a view (a card's hover, its done look, a drop slot's size), each
// moving between 0 and 1 over a fixed time on an easing curve; the view repaints while any moves,
// or, when the levels decide sizes, lays itself out again through the step action.

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

namespace tav::ui {

class ItemTweens : public QObject
{
    Q_OBJECT
public:
    ItemTweens(QWidget *view, int durationMs, const QEasingCurve &curve);

    // 0 at rest, 1 hovered, between while moving.
    double progress(const QString &key) const;
    // Starts the item's move towards hovered (on) or rest from where it is now.
    void set(const QString &key, bool on);
    // Puts the item at its end at once (e.g. what a view shows when it first draws an item).
    void jump(const QString &key, bool on);
    bool contains(const QString &key) const { return m_tweens.contains(key); }
    // Called on every step instead of repainting the view.
    void setStepAction(std::function<void()> action) { m_stepAction = std::move(action); }
    // Every move jumps to its end.
    void finish();
    bool isRunning() const { return m_timer.isActive(); }

    // Tests stop the time of every tween (none: the real time again); the moves then stand
    // where they are until finished.
    static void setClockForTesting(std::function<qint64()> clock);

private:
    struct Tween
    {
        double from = 0;
        double to = 0;
        qint64 start = 0;
    };
    void step();
    void refresh();
    qint64 now() const;

    QWidget *m_view;
    int m_duration;
    QEasingCurve m_curve;
    QHash<QString, Tween> m_tweens;
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::function<void()> m_stepAction;
};

} // namespace tav::ui
