#pragma once

#include "server/http/rate_limiter.h"
#include "server/http/route_handler.h"
#include "server/limits.h"

#include <QObject>
#include <QString>

namespace tav {
class Clock;
}

namespace tav::server {

class MailSender;
class StorageWorkers;

struct VendorSettings
{
    QString versionFile; // the JSON answered by /api/version.php; none: {}
    QString pagesDirectory; // optional <page>.html files that replace the built-in pages
    QString updatesDirectory; // update packages served at /updates/<name>; none: no packages
    int codeLifetimeMs = 15 * 60 * 1000;
    int codeTries = 5;
    int codeTriesPerHour = 10; // wrong codes per address within an hour, new codes or not
    int resendPauseMs = 30 * 1000; // a new code is mailed at most this often per address
    qint64 maxJsonBytes = qint64 {64} * 1024;
    RateLimit codesPerAddress {10, 10}; // signups and verifications per client address
};

// The vendor's web service: e-mail codes (/api/signup.php, /api/verify.php), the version
// information (/api/version.php), the pages opened in the browser, and the page an invite link
// shows when it is opened in a browser (/join/<code>), and the update packages (/updates/<name>).
class VendorApi : public QObject, public RouteHandler
{
    Q_OBJECT
public:
    VendorApi(StorageWorkers &storage, MailSender &mail, const Clock &clock,
        const VendorSettings &settings, QObject *parent = nullptr);

    bool handle(const HttpRequest &request, HttpResponder &responder) override;

private:
    void signup(const HttpRequest &request, HttpResponder &responder);
    void verify(const HttpRequest &request, HttpResponder &responder);
    void version(HttpResponder &responder);
    void page(const QString &name, HttpResponder &responder);
    void updatePackage(const QString &name, HttpResponder &responder);
    // Takes one try of the client address's budget; false after answering 429 with the error
    // "rate_limited" (the application says "Too many requests. Try again in a minute.").
    bool limitAddress(const HttpRequest &request, HttpResponder &responder);

    StorageWorkers &m_storage;
    MailSender &m_mail;
    const Clock &m_clock;
    VendorSettings m_settings;
    RateLimiter m_rates;
};

} // namespace tav::server
