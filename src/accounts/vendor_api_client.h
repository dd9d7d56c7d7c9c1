#pragma once

#include "base/json.h"
#include "services/sync/client/http_transport.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tav::accounts {

// The client of the vendor's web service for the two e-mail code requests. Each request is
// limited to 12 seconds as a whole. The handlers get none on success, else the text to show;
// they run later on the event loop, exactly once.
class VendorApiClient
{
public:
    static constexpr int kTimeoutMs = 12'000;
    using Done = std::function<void(std::optional<QString>)>;

    // baseUrl: the service's /api base (vendorApiBaseUrl()).
    explicit VendorApiClient(
        QString baseUrl, sync::TransportFactory transports = sync::networkTransportFactory());

    const QString &baseUrl() const { return m_baseUrl; }

    // POST <base>/signup.php {email, name, renew}: sends a new confirmation code.
    void requestEmailCode(const QString &email, const QString &name, bool renew, Done done) const;
    // POST <base>/verify.php {email, code}.
    void verifyEmailCode(const QString &code, const QString &email, Done done) const;

private:
    void post(const QString &path, const Json &body, const QString &logPrefix, Done done) const;

    QString m_baseUrl;
    sync::TransportFactory m_transports;
};

// The text for a failed code reply, by its "error" and "left".
QString codeErrorText(const Json &reply);

} // namespace tav::accounts
