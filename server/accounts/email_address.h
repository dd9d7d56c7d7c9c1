#pragma once

#include <QString>

namespace tav::server {

// True for an address that can be written into a mail header as it is: one "@", a local part
// without blanks, control characters or header punctuation, and a domain of dot-separated
// letters, digits and hyphens with at least one dot. At most 254 characters.
bool isValidEmailAddress(const QString &address);

} // namespace tav::server
