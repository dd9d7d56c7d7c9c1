#pragma once

#include <QString>

#include <optional>

namespace tav::model {
class Stores;
}

namespace tav::sync {

// The keys of the sync settings in the profile's "ui_state" box.
inline constexpr const char *kServerUrlKey = "sync.serverUrl";
inline constexpr const char *kTokenKey = "sync.token";
inline constexpr const char *kAccountNameKey = "sync.accountName";
inline constexpr const char *kAccountEmailKey = "sync.accountEmail";

// The base URL rule for the stored sync.serverUrl: used unless it is missing or names a loopback
// host, then the build's default sync endpoint. A text that does not parse as a URL has no host
// and is used unchanged. (The run's TAVRINO_SYNC_URL is applied on top of this, not here.)
QString resolveStoredServerUrl(const std::optional<QString> &stored);

// Text values of "ui_state"; every access is skipped while the box is not open (none, nothing
// written).
std::optional<QString> readUiStateText(const model::Stores &stores, const char *key);
void writeUiStateText(model::Stores &stores, const char *key, const QString &value);
void deleteUiStateKey(model::Stores &stores, const char *key);

} // namespace tav::sync
