/*
 * Works out the base URLs of the sync server and the vendor site, from the environment or else
 * from build-time macros, and decides by scheme and host whether a URL may carry credentials. Base
 * URLs lose their trailing slashes because paths that begin with a slash are appended to them
 * directly.
 */
#include "services/sync/client/service_endpoints.h"

#include <QHostAddress>

namespace tav::sync {

namespace {

QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

std::optional<QString> environmentUrl(const char *name)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    // Trimming comes first, so a variable holding only blanks counts as unset.
    if (value.isEmpty())
        return std::nullopt;
    return withoutTrailingSlash(value);
}

bool isLoopbackHost(const QString &host)
{
    const QString h = host.toLower();
    // QUrl::host() gives an IPv6 host without its brackets, hence the bare ::1.
    return h == QLatin1String("127.0.0.1") || h == QLatin1String("localhost")
        || h == QLatin1String("::1");
}

} // namespace

QString defaultSyncEndpoint()
{
    return withoutTrailingSlash(QStringLiteral(TAV_DEFAULT_SYNC_URL));
}

std::optional<QString> syncEndpointOverride()
{
    return environmentUrl("TAVRINO_SYNC_URL");
}

QString initialSyncServerUrl()
{
    return syncEndpointOverride().value_or(defaultSyncEndpoint());
}

QString vendorSiteUrl()
{
    return environmentUrl("TAVRINO_VENDOR_URL")
        .value_or(withoutTrailingSlash(QStringLiteral(TAV_DEFAULT_VENDOR_URL)));
}

QString vendorApiBaseUrl()
{
    return vendorSiteUrl() + QStringLiteral("/api");
}

bool isLoopbackUrl(const QString &url)
{
    return isLoopbackHost(QUrl(url).host());
}

bool mayCarryCredentials(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

} // namespace tav::sync
