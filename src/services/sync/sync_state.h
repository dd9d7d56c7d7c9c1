#pragma once

#include "base/date_time.h"
#include "model/records/enums.h"

#include <QString>

#include <optional>

namespace tav::sync {

using model::SyncPhase;

// What the screens see of synchronisation. "Connected to the server" means a token is stored.
struct SyncState
{
    SyncPhase phase = SyncPhase::off;
    QString serverUrl;
    std::optional<QString> accountName = std::nullopt;
    std::optional<QString> accountEmail = std::nullopt;
    std::optional<QString> token = std::nullopt;
    std::optional<QString> error = std::nullopt;
    std::optional<DateTime> lastSync
        = std::nullopt; // end of the last successful pass, poll or pull

    friend bool operator==(const SyncState &, const SyncState &) = default;
};

// The replacements of copySyncState: a field left empty keeps the old value.
struct SyncStateChange
{
    std::optional<SyncPhase> phase = std::nullopt;
    std::optional<QString> serverUrl = std::nullopt;
    std::optional<QString> accountName;
    std::optional<QString> accountEmail;
    std::optional<QString> token;
    std::optional<QString> error;
    std::optional<DateTime> lastSync;
    bool clearCredentials = false; // name, e-mail and token become none
    bool clearError = false; // error becomes none
};

SyncState copySyncState(const SyncState &state, const SyncStateChange &change);

} // namespace tav::sync
