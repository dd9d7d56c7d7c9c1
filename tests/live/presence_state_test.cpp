// The presence state's five updates and the life of the previews.

#include "services/sync/presence/presence_state.h"

#include <gtest/gtest.h>

namespace tav::sync {
namespace {

const QString S = QStringLiteral("S");

// With the defaults the peer has no pointer, as when a presence list names someone whose cursor is
// unknown.
PresencePeer peer(
    qint64 client, const QString &user, std::optional<QPointF> cursor = {}, DateTime seen = {})
{
    PresencePeer p;
    p.clientId = client;
    p.userId = user;
    p.name = user;
    p.cursor = cursor;
    p.seenAt = seen;
    return p;
}

// Both coordinates are set, so the draft counts as a running preview. A draft holding nothing but
// an index would count as ended.
ItemDraft moveOf(const QString &item, double x)
{
    ItemDraft d;
    d.itemId = item;
    d.x = x;
    d.y = 0;
    return d;
}

// Drives a PresenceNotifier with a clock that moves only when a test sets it, and counts its
// signals. The clock is declared before the notifier because members are built in that order and
// the notifier is constructed with the clock.
class PresenceStateTest : public ::testing::Test
{
protected:
    PresenceStateTest()
    {
        // The connection has no context object. It ends when the notifier, its sender, is
        // destroyed together with the fixture that the lambda captures.
        QObject::connect(&state, &NotifierBase::changed, [this] { ++published; });
    }
    const PresenceState &value() const { return state.value(); }
    // DateTime counts in microseconds here, so at(3) is 3'000'000. The cast comes before the
    // multiplication, which would overflow a 32-bit int from 2148 seconds on.
    DateTime at(int seconds) const { return DateTime(qint64(seconds) * 1'000'000, true); }

    FakeClock clock {DateTime(0, true)};
    PresenceNotifier state {clock};
    // Number of changed signals so far. Tests set it back to 0 after their setup, so that only the
    // calls under test count.
    int published = 0;
};

// A new list replaces the old one, but an entry without a cursor inherits the pointer data known
// for the same client. Otherwise each new list without pointers would wipe the cursors on screen.
TEST_F(PresenceStateTest, APeerListedWithoutAPointerKeepsItsLastOne)
{
    PresencePeer first = peer(1, "u", QPointF(5, 5), at(0));
    first.viewport = QRectF(0, 0, 100, 100);
    first.zoom = 2;
    state.updatePeers(S, {first, peer(2, "v", QPointF(1, 1), at(0))});
    clock.set(at(3));
    // It says it was seen at second 3, yet second 0 is expected below: the seen time belongs to
    // the kept pointer, not to the list.
    PresencePeer again = peer(1, "u", std::nullopt, at(3));
    again.docId = QStringLiteral("doc");
    PresencePeer moved = peer(2, "v", QPointF(8, 8), at(3));
    state.updatePeers(S, {again, moved});

    const QList<PresencePeer> peers = value().peers[S];
    ASSERT_EQ(peers.size(), 2);
    // Kept: cursor, zoom, seen time and viewport; the rest is the new entry's.
    EXPECT_EQ(peers[0].cursor, QPointF(5, 5));
    EXPECT_EQ(peers[0].zoom, 2);
    EXPECT_EQ(peers[0].seenAt, at(0));
    EXPECT_EQ(peers[0].viewport, QRectF(0, 0, 100, 100));
    EXPECT_EQ(peers[0].docId, QStringLiteral("doc"));
    // Replaced: a listed pointer is new, seen now.
    EXPECT_EQ(peers[1].cursor, QPointF(8, 8));
    EXPECT_EQ(peers[1].seenAt, at(3));
}

// Entries are told apart by client id, not by user. A cursor message updates an existing entry and
// never creates one.
TEST_F(PresenceStateTest, CursorMessagesChangeOnlyListedPeers)
{
    PresencePeer p = peer(1, "u", QPointF(5, 5), at(0));
    p.viewport = QRectF(0, 0, 10, 10);
    state.updatePeers(S, {p, peer(1, "u")}); // one person, two entries with the same id
    state.updatePeers(S, {p, peer(2, "u")});
    EXPECT_EQ(value().peers[S].size(), 2); // two connections of one user stay two entries
    published = 0;

    // An unlisted client and an unknown space both leave the state unchanged, so nothing is
    // published.
    state.updatePeerCursor(S, 9, QPointF(1, 1), std::nullopt, 1);
    state.updatePeerCursor(QStringLiteral("other"), 1, QPointF(1, 1), std::nullopt, 1);
    EXPECT_EQ(published, 0);

    clock.set(at(4));
    // Here a missing position does clear the pointer, unlike in updatePeers. The viewport stays
    // when none is given, but the zoom is taken anyway, and the seen time comes from the clock,
    // now at 4.
    state.updatePeerCursor(S, 1, std::nullopt, std::nullopt, 1.5);
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(value().peers[S][0].cursor);
    EXPECT_EQ(value().peers[S][0].viewport, QRectF(0, 0, 10, 10)); // none given: kept
    EXPECT_EQ(value().peers[S][0].zoom, 1.5);
    EXPECT_EQ(value().peers[S][0].seenAt, at(4));
}

// Drafts are keyed by item id, rectangles and links by client id. Removing a client's drafts
// therefore depends on the sender recorded with each draft, not on the key.
TEST_F(PresenceStateTest, PreviewsLeaveWithTheirSender)
{
    state.updatePeers(S, {peer(1, "u"), peer(2, "v")});
    state.updateItemDraft(S, 1, moveOf("a", 1));
    state.updateItemDraft(S, 2, moveOf("b", 2));
    state.updateMarquee(S, 1, QRectF(0, 0, 1, 1));
    state.updateMarquee(S, 2, QRectF(0, 0, 2, 2));
    state.updateLinkPreview(S, 1, LinkPreview {});
    state.updateLinkPreview(S, 2, LinkPreview {});

    // Client 1 leaves: its draft, rectangle and link go; those of client 2 stay.
    state.updatePeers(S, {peer(2, "v")});
    EXPECT_EQ(value().drafts[S].keys(), QList<QString>({QStringLiteral("b")}));
    EXPECT_EQ(value().marquees[S].keys(), QList<qint64>({2}));
    EXPECT_EQ(value().links[S].keys(), QList<qint64>({2}));

    // Nobody is left: nothing of the space is shown.
    state.updatePeers(S, {});
    EXPECT_TRUE(value().drafts.value(S).isEmpty());
    EXPECT_TRUE(value().marquees.value(S).isEmpty());
    EXPECT_TRUE(value().links.value(S).isEmpty());
}

TEST_F(PresenceStateTest, EndsRemoveAndEndsOfNothingPublishNothing)
{
    state.updatePeers(S, {peer(1, "u")});
    published = 0;
    // The eighth field is the index, and all others but the item id are empty.
    const ItemDraft onlyIndex {QStringLiteral("a"), {}, {}, {}, {}, {}, {}, 3, {}, {}};
    state.updateItemDraft(S, 1, onlyIndex);
    state.updateMarquee(S, 1, std::nullopt);
    state.updateLinkPreview(S, 1, std::nullopt);
    EXPECT_EQ(published, 0);

    // Three signals are expected from here: one for the start, one for the replacement and one for
    // the end.
    state.updateItemDraft(S, 1, moveOf("a", 1));
    state.updateItemDraft(S, 1, moveOf("a", 2)); // replaces
    EXPECT_EQ(value().drafts[S]["a"].draft.x, 2);
    state.updateItemDraft(S, 1, onlyIndex); // an index alone ends it
    EXPECT_FALSE(value().drafts.value(S).contains("a"));
    EXPECT_EQ(published, 3);
}

// The limit is inclusive. Previews set at second 0 survive the sweep at 9 and go in the one at 10,
// when the draft set at 6 is only 4 seconds old. Moving the clock removes nothing by itself;
// dropStalePreviews does.
TEST_F(PresenceStateTest, PreviewsNotRefreshedForTenSecondsGo)
{
    state.updatePeers(S, {peer(1, "u"), peer(2, "v")});
    state.updateItemDraft(S, 1, moveOf("a", 1));
    state.updateMarquee(S, 1, QRectF(0, 0, 1, 1));
    state.updateLinkPreview(S, 1, LinkPreview {});
    clock.set(at(6));
    state.updateItemDraft(S, 2, moveOf("b", 1)); // younger
    clock.set(at(9));
    state.dropStalePreviews();
    EXPECT_EQ(value().drafts[S].size(), 2);

    published = 0;
    clock.set(at(10));
    state.dropStalePreviews();
    // A draft, a rectangle and a link go in one sweep with a single signal. A further sweep finds
    // nothing stale and stays silent.
    EXPECT_EQ(published, 1);
    EXPECT_EQ(value().drafts[S].keys(), QList<QString>({QStringLiteral("b")}));
    EXPECT_TRUE(value().marquees.value(S).isEmpty());
    EXPECT_TRUE(value().links.value(S).isEmpty());
    // The peers themselves stay until the next list.
    EXPECT_EQ(value().peers[S].size(), 2);
    state.dropStalePreviews();
    EXPECT_EQ(published, 1);
}

// The filter keeps the order of the peer list. A missing document or an unknown space gives an
// empty list.
TEST_F(PresenceStateTest, PeersInDocumentKeepListOrder)
{
    PresencePeer a = peer(1, "a");
    a.docId = QStringLiteral("d");
    PresencePeer b = peer(2, "b");
    b.docId = QStringLiteral("e");
    PresencePeer c = peer(3, "c");
    c.docId = QStringLiteral("d");
    state.updatePeers(S, {a, b, c});
    // Reduces peers to their client ids, so one comparison checks both the selection and the
    // order.
    const auto clients = [](const QList<PresencePeer> &peers) {
        QList<qint64> out;
        for (const PresencePeer &p : peers)
            out.append(p.clientId);
        return out;
    };
    EXPECT_EQ(clients(peersInDocument(value(), S, QStringLiteral("d"))), QList<qint64>({1, 3}));
    EXPECT_TRUE(peersInDocument(value(), S, std::nullopt).isEmpty());
    EXPECT_TRUE(peersInDocument(value(), QStringLiteral("T"), QStringLiteral("d")).isEmpty());
}

} // namespace
} // namespace tav::sync
