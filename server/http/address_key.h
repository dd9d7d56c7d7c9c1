#pragma once

#include <QHostAddress>
#include <QString>

namespace tav::server {

// The key under which the limits of a client address count: an IPv4 address as it is (also when
// it arrives as ::ffff:a.b.c.d), an IPv6 address by its /64 network, which is what one customer
// line or one machine is given, so that the 2^64 addresses of one network count as one.
QString addressKey(const QHostAddress &address);

} // namespace tav::server
