/*
 * Asks the vendor's endpoint for a JSON reply and turns it into a VersionInfo with an optional
 * offer and minimum version. fetchVersionInfo sends the request and passes a 200 body to
 * readVersionReply, which builds an offer only for a version above the running one. Faults are
 * graded: a container member of the wrong kind throws and ends the whole check, while an unusable
 * package merely leaves the offer without one. The exceptions end in fetchVersionInfo, whose
 * callback receives no value in that case.
 */
#include "services/update/version_info.h"

#include "base/errors.h"
#include "base/log.h"
#include "services/sync/client/http_transport.h"
#include "services/sync/client/reply_limits.h"
#include "services/update/update_limits.h"

namespace tav::update {

namespace {

// A missing port counts as the scheme's default, so an https address without a port equals one
// with ":443". Scheme and host are compared without regard to case, and an address carrying a user
// name or password is refused.
bool sameOrigin(const QUrl &url, const QUrl &site)
{
    const auto defaultPort
        = [](const QUrl &u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
    return url.isValid() && !url.host().isEmpty()
        && url.scheme().compare(site.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(site.host(), Qt::CaseInsensitive) == 0
        && defaultPort(url) == defaultPort(site) && url.userInfo().isEmpty();
}

// A page member of the offer: the default page when absent or null, the text when it is a web
// link, the default page for any other text; another kind fails the check.
QString pageMember(const Json &reply, const char *key, const QUrl &site, const char *fallback)
{
    const QString defaultPage = site.toString(QUrl::StripTrailingSlash) + QLatin1String(fallback);
    const auto member = reply.find(key);
    if (member == reply.end() || member->is_null())
        return defaultPage;
    if (!member->is_string())
        throw FormatError(std::string(key) + " is no text");
    const QString text = QString::fromStdString(member->get<std::string>());
    return isWebLink(text) ? text : defaultPage;
}

} // namespace

// Strict parsing rejects malformed text instead of repairing it. A relative path fails for want of
// a scheme and host, and "file" or "mailto" fails on the scheme.
bool isWebLink(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Never throws for a missing or mistyped member: the caller keeps the offer, and the person can
// still use its download page.
std::optional<UpdatePackage> readUpdatePackage(const Json &value, const QUrl &vendorSite)
{
    if (!value.is_object())
        return std::nullopt;
    const auto url = value.find("url");
    const auto size = value.find("groesse");
    const auto signature = value.find("ed25519");
    if (url == value.end() || !url->is_string() || url->get<std::string>().empty())
        return std::nullopt;
    // Only a JSON integer above zero passes; 0, 1024.0 and the text "1024" all give no package.
    if (size == value.end() || !size->is_number_integer() || size->get<qint64>() <= 0)
        return std::nullopt;
    if (signature == value.end() || !signature->is_string()
        || signature->get<std::string>().empty())
        return std::nullopt;
    const QString address = QString::fromStdString(url->get<std::string>());
    if (!sameOrigin(QUrl(address, QUrl::StrictMode), vendorSite)) {
        logInfo(QStringLiteral("Update-Paket mit fremder Adresse abgelehnt: %1").arg(address));
        return std::nullopt;
    }
    return UpdatePackage {
        address, size->get<qint64>(), QString::fromStdString(signature->get<std::string>())};
}

VersionInfo readVersionReply(const QByteArray &body, const QString &running, const QUrl &vendorSite)
{
    const std::string_view text(body.constData(), size_t(body.size()));
    // Works on the raw text and must stay ahead of parseJson, since it is there to stop an
    // oversized document from being built.
    sync::checkJsonLimits(text, kVersionReplyLimits);
    const Json reply = parseJson(text);
    if (!reply.is_object())
        throw FormatError("the reply is no JSON object");
    VersionInfo info;
    info.running = running;
    // An absent or null "latest", or one without a usable entry for this platform, is no error:
    // there is just no offer, and the minimum below is still read.
    if (const auto latest = reply.find("latest"); latest != reply.end() && !latest->is_null()) {
        if (!latest->is_object())
            throw FormatError("latest is no object");
        const auto mine = latest->find(kPlatformKey);
        if (mine != latest->end() && mine->is_string() && !mine->get<std::string>().empty())
            info.latest = QString::fromStdString(mine->get<std::string>());
    }
    // Parts are compared as numbers, so 1.10.0 is offered to a running 1.9.3. For an equal or
    // lower version the pages and the package are not looked at, so a wrong kind there does not
    // fail the check.
    if (info.latest && compareVersions(*info.latest, running) > 0) {
        UpdateOffer offer;
        offer.version = *info.latest;
        offer.downloadPage = pageMember(reply, "download", vendorSite, "/downloads.php");
        offer.notesPage = pageMember(reply, "notes", vendorSite, "/changelog.php");
        if (const auto packages = reply.find("paket");
            packages != reply.end() && !packages->is_null()) {
            if (!packages->is_object())
                throw FormatError("paket is no object");
            if (const auto mine = packages->find(kPlatformKey); mine != packages->end())
                offer.package = readUpdatePackage(*mine, vendorSite);
        }
        info.offer = offer;
    }
    // Read whether or not there is an offer, because the version lock needs it on its own.
    if (const auto minimum = reply.find("minimum"); minimum != reply.end())
        info.minimum = readMinimumVersion(*minimum);
    return info;
}

void fetchVersionInfo(sync::HttpTransport &transport, const QString &running,
    const QUrl &vendorSite, std::function<void(std::optional<VersionInfo>)> done)
{
    sync::HttpRequest request;
    request.url
        = QUrl(vendorSite.toString(QUrl::StripTrailingSlash) + QStringLiteral("/api/version.php"));
    request.timeoutMs = 8'000;
    request.maxBodyBytes = kMaxVersionReplyBytes;
    // The lambda holds its own copies of the version, the site and the callback, as the reply may
    // arrive after this function has returned and its references have ended.
    transport.send(
        request, [running, vendorSite, done = std::move(done)](const sync::HttpResponse &response) {
            if (response.failure) {
                logInfo(
                    QStringLiteral("Versionspruefung fehlgeschlagen: %1").arg(*response.failure));
                done(std::nullopt);
                return;
            }
            if (response.status != 200) {
                done(std::nullopt);
                return;
            }
            // Turns every standard exception of the reader into "no information", so that a bad
            // reply does not throw into the transport.
            try {
                done(readVersionReply(response.body, running, vendorSite));
            } catch (const std::exception &e) {
                logInfo(QStringLiteral("Versionspruefung fehlgeschlagen: %1")
                            .arg(QString::fromUtf8(e.what())));
                done(std::nullopt);
            }
        });
}

// The path is decoded before it is split, so an encoded slash also separates segments and cannot
// end up in the name. A last segment "app%201.2.zip" decodes to "app 1.2.zip" and is stored as
// "app1.2.zip".
QString packageFileName(const QString &url)
{
    QString path = QUrl(url).path(QUrl::FullyDecoded);
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    QString name;
    for (const QChar c : last) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || c == u'.' || c == u'_' || c == u'-')
            name.append(c);
    }
    // Runs after the filter, since removing a character can bring a dot to the front; it also
    // reduces ".." to nothing, which then takes the default name.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty())
        return QStringLiteral("update.zip");
    return name.left(100);
}

} // namespace tav::update
