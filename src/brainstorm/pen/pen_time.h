#pragma once

// The time the pen layer lives by: "now" for the smoothing filter and the idle rule, the one
// idle timer that runs the recognition, the frame ticker of the morph animation and a step that
// runs after the current turn of the event loop. The canvas uses the event loop's timers; tests
// drive a fake by hand.

#include <QElapsedTimer>
#include <QObject>
#include <QtGlobal>

#include <functional>

class QTimer;
class QVariantAnimation;

namespace tav::brainstorm {

class PenTime
{
public:
    struct Callbacks
    {
        std::function<void()> idleFired;
        // Linear time of the animation, 0 … 1, on every frame; then finished once.
        std::function<void(double)> animationTick;
        std::function<void()> animationFinished;
    };

    virtual ~PenTime() = default;
    void bind(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

    virtual qint64 nowMicros() const = 0;
    // Starting the idle timer replaces a pending run.
    virtual void startIdleTimer(int ms) = 0;
    virtual void cancelIdleTimer() = 0;
    virtual bool idleTimerPending() const = 0;
    // Starting the animation stops a running one (which then does not finish).
    virtual void startAnimation(int ms) = 0;
    virtual void stopAnimation() = 0;
    virtual void post(std::function<void()> step) = 0;

protected:
    Callbacks m_callbacks;
};

// The event loop's time: a monotonic clock, a single-shot QTimer, a QVariantAnimation and a
// zero-delay single shot, all owned by (and ending with) this object.
class EventLoopPenTime final : public QObject, public PenTime
{
public:
    explicit EventLoopPenTime(QObject *parent = nullptr);
    ~EventLoopPenTime() override;

    qint64 nowMicros() const override;
    void startIdleTimer(int ms) override;
    void cancelIdleTimer() override;
    bool idleTimerPending() const override;
    void startAnimation(int ms) override;
    void stopAnimation() override;
    void post(std::function<void()> step) override;

private:
    QElapsedTimer m_clock;
    QTimer *m_idle = nullptr;
    QVariantAnimation *m_animation = nullptr;
};

} // namespace tav::brainstorm
