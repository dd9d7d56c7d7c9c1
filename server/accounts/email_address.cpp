/*
 * Checks an address against one anchored pattern and a total length limit.
 */
#include "server/accounts/email_address.h"

#include <QRegularExpression>

namespace tav::server {

bool isValidEmailAddress(const QString &address)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^[A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]{1,64}@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)"
        R"((?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$)"));
    return address.size() <= 254 && pattern.match(address).hasMatch();
}

} // namespace tav::server
