#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace tav::ui {

// Web pages open in the user's browser, never inside the application.

// Asks the system to open the address in the application registered for it; returns whether
// the system accepted it.
bool launchUrlExternally(const QUrl &url);

// Parses the text and opens it outside the application. Only http and https addresses are
// opened: any other text throws FormatError, as a text that is no valid address does (these
// texts come from co-workers and servers). A refused address simply does not open.
void openExternalLink(const QString &text);
void launchPageLink(const QString &text);

// Opens an http or https address like openExternalLink; anything else does nothing. Never
// throws: a failure, an address the system refused to open included, is logged at INFO with
// "Link liess sich nicht oeffnen: " and the error.
void openLinkLogged(const QString &text);

// Test seam: replaces the system's opener (an empty function restores it). The opener may
// throw to report a failure.
void setUrlOpenerForTesting(std::function<bool(const QUrl &)> opener);

} // namespace tav::ui
