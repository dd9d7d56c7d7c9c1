// Member colours, co-viewers, and the items and rectangles of peers.

#include "services/sync/presence/presence_queries.h"

#include <gtest/gtest.h>

namespace tav::sync {
namespace {

// The local id and the remote id differ on purpose. Presence state is keyed by the remote id "R",
// so a query that looked under "local" would find no peers. Members are named m0, m1 and so on, in
// list order.
model::Space teamSpace(int members)
{
    model::Space space;
    space.id = QStringLiteral("local");
    space.remoteId = QStringLiteral("R");
    for (int i = 0; i < members; ++i)
        space.members.append(model::SpaceMember {QStringLiteral("m%1").arg(i)});
    return space;
}

// A member takes the palette colour at its position modulo 6, so m7 wraps to 7 % 6 = 1. Any other
// user id is hashed, and the hash modulo 6 picks the colour. The same id thus gets the same colour
// without being in the member list.
TEST(PresenceColors, MembersByPositionOthersByAFixedHash)
{
    const model::Space space = teamSpace(8);
    struct Case
    {
        const char *user;
        const char *color;
    };
    const Case cases[] = {
        {"m0", "#f472b6"}, {"m7", "#22d3ee"}, // position 7 -> 1
        {"m5", "#2dd4bf"}, {"", "#22d3ee"}, // FNV-1a 0x811C9DC5 % 6 = 1
        {"a", "#facc15"}, // 0xE40C292C % 6 = 4
        {"bob", "#a3e635"}, // 0x86C6A0D4 % 6 = 2
    };
    for (const Case &c : cases)
        EXPECT_EQ(presenceColor(space, QString::fromLatin1(c.user)).name().toStdString(), c.color)
            << c.user;
    // The raw hashes are checked apart from the colours, because a wrong hash could still land on
    // the right one of six entries.
    EXPECT_EQ(presenceHash(QString()), 0x811C9DC5u);
    EXPECT_EQ(presenceHash(QStringLiteral("a")), 0xE40C292Cu);
    EXPECT_EQ(presenceHash(QStringLiteral("bob")), 0x86C6A0D4u);

    // Muted: saturation times 0.62, lightness 0.44, hue kept.
    const QColor muted = mutedPresenceColor(QColor(0x22, 0xD3, 0xEE));
    // Hue and saturation are read from the HSL form of the source. Comparisons allow 0.01, since
    // QColor rounds its components to integers.
    const QColor source = QColor(0x22, 0xD3, 0xEE).toHsl();
    EXPECT_NEAR(muted.hslHueF(), source.hslHueF(), 0.01);
    EXPECT_NEAR(muted.hslSaturationF(), source.hslSaturationF() * 0.62, 0.01);
    EXPECT_NEAR(muted.lightnessF(), 0.44, 0.01);
}

TEST(PresenceColors, FirstWord)
{
    EXPECT_EQ(firstWord(QStringLiteral("Ann Lee")), QStringLiteral("Ann"));
    EXPECT_EQ(firstWord(QStringLiteral("Bo")), QStringLiteral("Bo"));
    EXPECT_EQ(firstWord(QString()), QString());
}

// By default a peer has no active items and no activity. The surname makes the name differ from
// the user id.
PresencePeer peer(qint64 client, const QString &user, const QString &doc, QStringList items = {},
    std::optional<model::PeerActivity> activity = {})
{
    PresencePeer p;
    p.clientId = client;
    p.userId = user;
    p.name = user + QStringLiteral(" Surname");
    p.docId = doc;
    p.activeItemIds = items;
    p.activity = activity;
    return p;
}

// Client 3 is a second connection of m0, and client 4 is in another document. Item y is active for
// two peers, x for one.
TEST(PresenceQueries, CoViewersAndActiveItemsOfADocument)
{
    const model::Space space = teamSpace(3);
    PresenceState state;
    state.peers["R"] = {peer(1, "m0", "d", {"x", "y"}, model::PeerActivity::selected),
        peer(2, "m1", "d", {"y"}, model::PeerActivity::dragging), peer(3, "m0", "d"),
        peer(4, "m2", "other", {"z"})};
    // Rectangles are stored per space and client, not per document. That of client 4 must
    // therefore be filtered out through the document its peer entry names.
    state.marquees["R"] = {{2, TimedRect {QRectF(1, 2, 3, 4), {}}}, {4, TimedRect {}}};

    QList<qint64> viewers;
    for (const PresencePeer &p : coViewers(state, space, "d"))
        viewers.append(p.clientId);
    EXPECT_EQ(viewers, QList<qint64>({1, 2})); // the second connection of m0 is left out

    const QHash<QString, PeerItemMark> items = peerActiveItems(state, space, "d");
    ASSERT_EQ(items.size(), 2);
    // Colours follow the member positions of m0 and m1. The flag is true for the dragging peer and
    // false for the selecting one.
    EXPECT_EQ(items["x"], (PeerItemMark {presencePalette()[0], false}));
    EXPECT_EQ(items["y"], (PeerItemMark {presencePalette()[1], true})); // the later peer wins
    const QList<PeerBox> boxes = peerMarqueeBoxes(state, space, "d");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].rect, QRectF(1, 2, 3, 4));

    // Outside a team space known to the server nothing of a co-worker shows.
    model::Space personal = space;
    // The personal copy keeps its remote id "R", so the flag alone has to hide the peers still
    // held in the state.
    personal.isPersonal = true;
    model::Space unshared = space;
    unshared.remoteId.reset();
    for (const std::optional<model::Space> &s :
        {std::optional<model::Space>(), std::optional(personal), std::optional(unshared)}) {
        EXPECT_TRUE(coViewers(state, s, "d").isEmpty());
        EXPECT_TRUE(peerActiveItems(state, s, "d").isEmpty());
        EXPECT_TRUE(peerMarqueeBoxes(state, s, "d").isEmpty());
        EXPECT_TRUE(spaceDrafts(state, s).isEmpty());
    }
}

} // namespace
} // namespace tav::sync
