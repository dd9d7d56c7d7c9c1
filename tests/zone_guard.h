#pragma once

// Runs a test in a time zone and puts the process's zone back after it.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tav::testing {

class ZoneGuard
{
public:
    explicit ZoneGuard(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneGuard()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ZoneGuard(const ZoneGuard &) = delete;
    ZoneGuard &operator=(const ZoneGuard &) = delete;

private:
    std::optional<std::string> m_old;
};

} // namespace tav::testing
