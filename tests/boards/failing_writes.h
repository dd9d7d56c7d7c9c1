#pragma once

// File work of the engine in which the writes of chosen boxes fail (a full disk, say) while
// reading them goes on. Boxes opened after the engine was given it use it.

#include "store/file_tasks.h"

#include <set>
#include <stdexcept>
#include <string>

namespace tav::boards::testing {

class FailingWrites final : public store::FileTaskRunner
{
public:
    // The boxes whose appends fail now.
    std::set<std::string> boxes;

    void run(Kind kind, const std::string &box, std::function<void()> work,
        store::Completion done) override
    {
        if (kind == Kind::Append && boxes.count(box))
            return done(std::make_exception_ptr(std::runtime_error("No space left on device")));
        try {
            work();
        } catch (...) {
            return done(std::current_exception());
        }
        done(nullptr);
    }
    // Every append passes through run(), none is written inline.
    bool runsAtOnce() const override { return false; }
};

} // namespace tav::boards::testing
