#pragma once

#include <QHostAddress>

#include <functional>
#include <optional>

#include <sys/types.h>

class QTcpSocket;

namespace tav::api {

// The user whose process holds the other end of an accepted loopback connection: on Linux the
// kernel's table of TCP sockets (/proc/net/tcp and tcp6) lists the peer's socket, under the
// connection's address pair seen from the other side, with its owner. None when no entry
// names the pair (or the table cannot be read).
struct ConnectionEnds
{
    QHostAddress peer;
    quint16 peerPort = 0;
    QHostAddress local;
    quint16 localPort = 0;
};
using OwnerLookup = std::function<std::optional<uid_t>(const ConnectionEnds &)>;

std::optional<uid_t> lookUpPeerOwner(const ConnectionEnds &ends);
// The same, in the text of one table (the header line included).
std::optional<uid_t> findPeerOwner(const QByteArray &table, const ConnectionEnds &ends);

ConnectionEnds connectionEnds(const QTcpSocket &socket);

} // namespace tav::api
