#pragma once

#include "base/date_time.h"

namespace tav {

// The seam through which code that decides on time learns "now", so that tests set the time.
class Clock
{
public:
    virtual ~Clock() = default;
    // The current local time.
    virtual DateTime now() const = 0;
};

// The real clock of the machine.
class SystemClock final : public Clock
{
public:
    DateTime now() const override;
};

const Clock &systemClock();

// A clock that stands still until it is told otherwise.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(DateTime start = {})
        : m_now(start)
    { }
    DateTime now() const override { return m_now; }
    void set(DateTime t) { m_now = t; }
    void advanceMicroseconds(int64_t us) { m_now = m_now.addMicroseconds(us); }

private:
    DateTime m_now;
};

} // namespace tav
