#include "services/api/socket_owner.h"

#include <QFile>
#include <QList>
#include <QTcpSocket>

#include <array>

namespace tav::api {

namespace {

// "0100007F:1F90" (IPv4) or 32 hex digits (IPv6): each 32-bit word is written as the number
// the machine reads from the address's bytes, so the bytes of each word come lowest first.
std::optional<std::pair<QHostAddress, quint16>> parseEndpoint(const QByteArray &text)
{
    const qsizetype colon = text.indexOf(':');
    if (colon != 8 && colon != 32)
        return std::nullopt;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok, 16);
    if (!ok || port > 0xFFFF)
        return std::nullopt;
    std::array<quint8, 16> bytes {};
    const int words = int(colon / 8);
    for (int w = 0; w < words; ++w) {
        const uint word = text.mid(qsizetype {w} * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        for (int b = 0; b < 4; ++b)
            bytes[size_t(w) * 4 + size_t(b)] = quint8(word >> (8 * b));
    }
    QHostAddress address;
    if (words == 1) {
        address.setAddress(quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16
            | quint32(bytes[2]) << 8 | quint32(bytes[3]));
    } else {
        address.setAddress(bytes.data());
    }
    return std::make_pair(address, quint16(port));
}

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

} // namespace

std::optional<uid_t> findPeerOwner(const QByteArray &table, const ConnectionEnds &ends)
{
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> columns = lines[i].simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
        if (columns.size() < 8)
            continue;
        const auto localEnd = parseEndpoint(columns[1]);
        const auto remoteEnd = parseEndpoint(columns[2]);
        if (!localEnd || !remoteEnd)
            continue;
        // The peer's own socket: its local end is our peer, its remote end is us.
        if (localEnd->second != ends.peerPort || remoteEnd->second != ends.localPort
            || !sameAddress(localEnd->first, ends.peer)
            || !sameAddress(remoteEnd->first, ends.local))
            continue;
        bool ok = false;
        const uint uid = columns[7].toUInt(&ok);
        if (ok)
            return uid_t(uid);
    }
    return std::nullopt;
}

std::optional<uid_t> lookUpPeerOwner(const ConnectionEnds &ends)
{
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The files of /proc report no size, so they are read to their end.
        if (const auto owner = findPeerOwner(file.readAll(), ends))
            return owner;
    }
    return std::nullopt;
}

ConnectionEnds connectionEnds(const QTcpSocket &socket)
{
    return {socket.peerAddress(), socket.peerPort(), socket.localAddress(), socket.localPort()};
}

} // namespace tav::api
