/*
 * Forwards Qt timer and animation signals to the bound callbacks: the constructor wires them once,
 * and later calls start or stop the same two objects. An unset callback is skipped, so a signal
 * before bind does nothing.
 */
#include "brainstorm/pen/pen_time.h"

#include <QTimer>
#include <QVariantAnimation>

namespace tav::brainstorm {

EventLoopPenTime::EventLoopPenTime(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, [this] {
        if (m_callbacks.idleFired)
            m_callbacks.idleFired();
    });
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Starting rewinds the value while the animation is still stopped; the state check keeps
        // that change from reaching the owner as a tick.
        if (m_callbacks.animationTick && m_animation->state() == QAbstractAnimation::Running)
            m_callbacks.animationTick(value.toDouble());
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // The owner gets exactly 1.0 before the finish, possibly for the second time.
        if (m_callbacks.animationTick)
            m_callbacks.animationTick(1.0);
        if (m_callbacks.animationFinished)
            m_callbacks.animationFinished();
    });
}

EventLoopPenTime::~EventLoopPenTime()
{
    // Nothing runs into an owner that is going.
    m_callbacks = {};
    m_animation->stop();
    m_idle->stop();
}

qint64 EventLoopPenTime::nowMicros() const
{
    // Whole microseconds since construction, the fraction dropped: 1999 ns gives 1.
    return m_clock.nsecsElapsed() / 1000;
}

void EventLoopPenTime::startIdleTimer(int ms)
{
    m_idle->start(ms);
}

void EventLoopPenTime::cancelIdleTimer()
{
    m_idle->stop();
}

bool EventLoopPenTime::idleTimerPending() const
{
    return m_idle->isActive();
}

void EventLoopPenTime::startAnimation(int ms)
{
    // A stopped animation emits no finished signal.
    m_animation->stop();
    m_animation->setDuration(ms);
    m_animation->start();
}

void EventLoopPenTime::stopAnimation()
{
    m_animation->stop();
}

void EventLoopPenTime::post(std::function<void()> step)
{
    // With this object as context, a step still waiting when it is destroyed never runs.
    QTimer::singleShot(0, this, std::move(step));
}

} // namespace tav::brainstorm
