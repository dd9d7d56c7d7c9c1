#pragma once

// What the vendor's version endpoint (/api/version.php) says about this platform: the newest
// version, the pages to fetch and read about it, the signed package, and the minimum version.

#include "base/json.h"
#include "services/update/version_lock.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tav::sync {
class HttpTransport;
}

namespace tav::update {

// The package of the "paket" member: where it lies, its size in bytes and its Ed25519
// signature over the whole file (standard base64).
struct UpdatePackage
{
    QString url;
    qint64 size = 0;
    QString signature;

    friend bool operator==(const UpdatePackage &, const UpdatePackage &) = default;
};

struct UpdateOffer
{
    QString version; // above the running one
    QString downloadPage;
    QString notesPage;
    std::optional<UpdatePackage> package;

    friend bool operator==(const UpdateOffer &, const UpdateOffer &) = default;
};

struct VersionInfo
{
    QString running;
    std::optional<QString> latest;
    std::optional<UpdateOffer> offer;
    std::optional<MinimumVersion> minimum;
};

// The platform's key in the reply's "latest" and "paket" objects.
inline constexpr const char *kPlatformKey = "linux";

// The package of the reply's "paket"."linux", or none. The URL must lie on the vendor's site:
// the same scheme, host and port as `vendorSite`; another address is logged and refused.
std::optional<UpdatePackage> readUpdatePackage(const Json &value, const QUrl &vendorSite);

// Reads a version reply body. Throws FormatError for a body the check fails on (no JSON
// object, a member of the wrong kind); an offer's pages that are not http(s) fall back to the
// vendor's own pages, so that nothing else is ever opened.
VersionInfo readVersionReply(
    const QByteArray &body, const QString &running, const QUrl &vendorSite);

// Asks the vendor's version endpoint (8 seconds at most) and reads the reply; none on any
// failure (logged at INFO).
void fetchVersionInfo(sync::HttpTransport &transport, const QString &running,
    const QUrl &vendorSite, std::function<void(std::optional<VersionInfo>)> done);

// The name the downloaded package is stored under: the URL's last segment reduced to letters,
// digits, ".", "_" and "-", without leading dots; "update.zip" when nothing is left.
QString packageFileName(const QString &url);

// True for an http or https URL with a host: the only links a reply may have opened.
bool isWebLink(const QString &url);

} // namespace tav::update
