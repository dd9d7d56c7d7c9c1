#pragma once

// Where the vendor's services are. The defaults are settings of the build; the environment
// variables TAVRINO_SYNC_URL and TAVRINO_VENDOR_URL, when set and not empty, replace them for
// the run (a person's own tavrino-server, the end-to-end tests).

#include <QString>
#include <QUrl>

#include <optional>

namespace tav::sync {

// The vendor's default sync endpoint of this build (an HTTPS URL whose path is /sync).
QString defaultSyncEndpoint();
// TAVRINO_SYNC_URL when set and not empty, without trailing "/".
std::optional<QString> syncEndpointOverride();
// The override when there is one, else the build's default: the sync server URL before any
// profile's settings are read.
QString initialSyncServerUrl();

// The vendor's web site (the base before /api): TAVRINO_VENDOR_URL when set and not empty,
// else the build's default; without trailing "/".
QString vendorSiteUrl();
// The base of the web service's requests: vendorSiteUrl() + "/api".
QString vendorApiBaseUrl();

// True when the host of the parsed URL, lower-cased, is "127.0.0.1", "localhost" or "::1".
bool isLoopbackUrl(const QString &url);

// Whether passwords and tokens may be sent to the URL: HTTPS, or plain HTTP to a loopback host.
bool mayCarryCredentials(const QUrl &url);

} // namespace tav::sync
