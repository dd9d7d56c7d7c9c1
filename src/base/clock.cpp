#include "base/clock.h"

#include <chrono>

namespace tav {

DateTime SystemClock::now() const
{
    using namespace std::chrono;
    auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return {static_cast<int64_t>(us), false};
}

const Clock &systemClock()
{
    static const SystemClock clock;
    return clock;
}

} // namespace tav
