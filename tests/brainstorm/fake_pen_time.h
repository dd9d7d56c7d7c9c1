#pragma once

// The pen layer's time driven by hand: "now" moves only when told, in frames of 16 ms that fire
// a due idle timer, tick the morph animation and then run the steps posted meanwhile.

#include "brainstorm/pen/pen_time.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace tav::brainstorm::testing {

class FakePenTime final : public PenTime
{
public:
    static constexpr qint64 kFrameMicros = 16'000;

    qint64 nowMicros() const override { return now; }
    void startIdleTimer(int ms) override { idleDue = now + qint64(ms) * 1000; }
    void cancelIdleTimer() override { idleDue.reset(); }
    bool idleTimerPending() const override { return idleDue.has_value(); }
    void startAnimation(int ms) override
    {
        animationStart = now;
        animationMicros = qint64(ms) * 1000;
    }
    void stopAnimation() override { animationStart.reset(); }
    void post(std::function<void()> step) override { posted.append(std::move(step)); }

    // Moves "now" on by the milliseconds, frame by frame.
    void advanceMs(double ms)
    {
        const qint64 target = now + qint64(ms * 1000);
        while (now < target) {
            now = std::min(target, now + kFrameMicros);
            frame();
        }
    }
    // Moves "now" on without running anything (time between two pointer events).
    void skipMs(double ms) { now += qint64(ms * 1000); }
    void frame()
    {
        if (idleDue && now >= *idleDue) {
            idleDue.reset();
            m_callbacks.idleFired();
        }
        if (animationStart) {
            const double t = double(now - *animationStart) / double(animationMicros);
            if (t >= 1) {
                animationStart.reset();
                m_callbacks.animationTick(1.0);
                m_callbacks.animationFinished();
            } else {
                m_callbacks.animationTick(t);
            }
        }
        const QList<std::function<void()>> steps = std::exchange(posted, {});
        for (const auto &step : steps)
            step();
    }

    qint64 now = 1'000'000;
    std::optional<qint64> idleDue;
    std::optional<qint64> animationStart;
    qint64 animationMicros = 0;
    QList<std::function<void()>> posted;
};

} // namespace tav::brainstorm::testing
