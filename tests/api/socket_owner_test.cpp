#include "services/api/socket_owner.h"

#include "api_fixture.h"

#include <QTcpServer>

#include <unistd.h>

namespace tav::api {
namespace {

// Two lines of a kernel table: our peer's socket (127.0.0.1:40000 to 127.0.0.1:8788) owned by
// user 1001, and a socket of user 0 with the ends the other way round.
const QByteArray kTcp = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                        "retrnsmt   uid  timeout inode\n"
                        "   0: 0100007F:9C40 0100007F:2254 01 00000000:00000000 00:00000000 "
                        "00000000  1001        0 1 1\n"
                        "   1: 0100007F:2254 0100007F:9C40 01 00000000:00000000 00:00000000 "
                        "00000000     0        0 2 1\n";
// The same peer in the IPv6 table, as a v4-mapped address.
const QByteArray kTcp6
    = "  sl  local_address                         remote_address                        st "
      "tx_queue rx_queue tr tm->when retrnsmt   uid\n"
      "   0: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:2254 01 "
      "00000000:00000000 00:00000000 00000000  1002        0 3 1\n";

TEST(SocketOwnerTest, FindsThePeersSocketByItsEnds)
{
    const ConnectionEnds ends {QHostAddress("127.0.0.1"), 40000, QHostAddress("127.0.0.1"), 8788};
    EXPECT_EQ(findPeerOwner(kTcp, ends), 1001u);
    EXPECT_EQ(findPeerOwner(kTcp6, ends), 1002u);
    const ConnectionEnds reversed {
        QHostAddress("127.0.0.1"), 8788, QHostAddress("127.0.0.1"), 40000};
    EXPECT_EQ(findPeerOwner(kTcp, reversed), 0u);
    const ConnectionEnds otherPort {
        QHostAddress("127.0.0.1"), 40001, QHostAddress("127.0.0.1"), 8788};
    EXPECT_EQ(findPeerOwner(kTcp, otherPort), std::nullopt);
    const ConnectionEnds otherAddress {
        QHostAddress("127.0.0.2"), 40000, QHostAddress("127.0.0.1"), 8788};
    EXPECT_EQ(findPeerOwner(kTcp, otherAddress), std::nullopt);
    EXPECT_EQ(findPeerOwner("header only\n", ends), std::nullopt);
}

#ifdef __linux__
// This process's own connection is found in the kernel's table, owned by this user.
TEST(SocketOwnerTest, OwnConnectionIsThisUsers)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(testing::spinUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket *accepted = server.nextPendingConnection();
    EXPECT_EQ(lookUpPeerOwner(connectionEnds(*accepted)), ::getuid());
}
#endif

} // namespace
} // namespace tav::api
