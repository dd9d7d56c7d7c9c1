/*
 * Hands web addresses to the system, or to a replacement opener held in one static function
 * object. The text-based calls check the scheme first and then meet in launchUrlExternally, which
 * itself checks nothing. They differ in failure: openExternalLink throws on a refused text,
 * openLinkLogged logs.
 */
#include "ui/text/external_links.h"

#include "base/errors.h"
#include "base/log.h"
#include "ui/text/link_text.h"

#include <QDesktopServices>

#include <exception>
#include <stdexcept>

namespace tav::ui {
namespace {

std::function<bool(const QUrl &)> &opener()
{
    static std::function<bool(const QUrl &)> current;
    return current;
}

QUrl parseWebAddress(const QString &text)
{
    if (!isHttpLink(text))
        throw FormatError("Not an http or https address: " + text.toStdString());
    return QUrl(text, QUrl::TolerantMode);
}

} // namespace

bool launchUrlExternally(const QUrl &url)
{
    // An empty function object tests false, which selects the system's opener.
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void openExternalLink(const QString &text)
{
    launchUrlExternally(parseWebAddress(text));
}

void launchPageLink(const QString &text)
{
    openExternalLink(text);
}

void openLinkLogged(const QString &text)
{
    // Returns before the try block, so text that is no web link leaves no log entry.
    if (!isHttpLink(text))
        return;
    try {
        const QUrl url = parseWebAddress(text);
        if (!launchUrlExternally(url))
            throw std::runtime_error(
                "no application opened " + url.toString(QUrl::FullyEncoded).toStdString());
    } catch (const std::exception &error) {
        logInfo(QStringLiteral("Link liess sich nicht oeffnen: ")
            + QString::fromStdString(error.what()));
    } catch (...) {
        logInfo(QStringLiteral("Link liess sich nicht oeffnen: unknown error"));
    }
}

// The parameter hides the function of the same name, hence the fully qualified call in the body.
void setUrlOpenerForTesting(std::function<bool(const QUrl &)> opener)
{
    ::tav::ui::opener() = std::move(opener);
}

} // namespace tav::ui
