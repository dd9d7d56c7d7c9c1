#pragma once

// What the updater tells the screens: the phase of the offered update and the online lock
// status of the running version.

#include "services/update/swap_script.h"
#include "services/update/version_info.h"
#include "services/update/version_lock.h"

#include <optional>

namespace tav::update {

struct UpdatePhase
{
    enum class Kind {
        idle, // nothing to offer
        manual, // a newer version to fetch from the download page
        downloading, // the package is being fetched and checked
        ready, // unpacked and checked; the swap script is written
        scheduled, // the swap script waits for the application to end
    };
    Kind kind = Kind::idle;
    std::optional<UpdateOffer> offer; // manual, downloading, ready
    std::optional<PreparedUpdate> prepared; // ready
    // manual: the package was downloaded but refused (its signature, its size or what it
    // holds did not check out); it is gone, nothing of it was installed.
    bool refused = false;

    friend bool operator==(const UpdatePhase &a, const UpdatePhase &b)
    {
        return a.kind == b.kind && a.offer == b.offer
            && a.prepared.has_value() == b.prepared.has_value() && a.refused == b.refused;
    }
};

struct UpdateState
{
    UpdatePhase phase;
    VersionLockStatus lock;
};

} // namespace tav::update
