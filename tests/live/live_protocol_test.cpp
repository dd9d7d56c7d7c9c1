// The address of the live channel and the exact text of every message the application sends.

#include "services/sync/live/live_protocol.h"

#include <gtest/gtest.h>

namespace tav::sync {
namespace {

// liveUrl drops all trailing slashes from the path, appends /live, and turns http into ws and
// https into wss. The path ".../sync//" becomes ".../sync/live", and an address without a path
// gets just /live. A query stays behind the path: "/x?y=1" becomes "/x/live?y=1". Joining the text
// "/live" to the end of the address would get that last case wrong.
TEST(LiveProtocol, LiveUrlKeepsHostPortAndPathAndAppendsLive)
{
    struct Case
    {
        const char *server;
        const char *live;
        bool mayCarryToken;
    };
    const Case cases[] = {
        {"https://sync.example.com/sync//", "wss://sync.example.com/sync/live", true},
        {"https://sync.example.com/sync/", "wss://sync.example.com/sync/live", true},
        {"http://127.0.0.1:8080", "ws://127.0.0.1:8080/live", true},
        {"http://localhost:9/", "ws://localhost:9/live", true},
        {"http://[::1]:7", "ws://[::1]:7/live", true},
        // Plain text to another machine would carry the token in the clear.
        {"http://sync.example.com:8080", "ws://sync.example.com:8080/live", false},
        {"https://a.example/x?y=1", "wss://a.example/x/live?y=1", true},
    };
    for (const Case &c : cases) {
        const QUrl url = liveUrl(QString::fromLatin1(c.server));
        EXPECT_EQ(url.toString().toStdString(), c.live) << c.server;
        EXPECT_EQ(liveUrlMayCarryToken(url), c.mayCarryToken) << c.server;
    }
}

// Messages are compared as dumped text, so key order, nulls and number format all count. A renamed
// or reordered key fails here even when the JSON would mean the same.
TEST(LiveProtocol, OutgoingMessagesHaveTheirExactText)
{
    // Only the position is set. The other draft fields must still appear, as null, and the integer
    // -3 comes out as -3.0 because y is a floating-point field.
    ItemDraft moved;
    moved.itemId = QStringLiteral("n1");
    moved.x = 10.5;
    moved.y = -3;
    // A card moves by column and index instead of by position. Its index is an integer, so it is
    // written as 4, not 4.0.
    ItemDraft card;
    card.itemId = QStringLiteral("t1");
    card.columnId = QStringLiteral("c2");
    card.index = 4;
    // targetSide stays unset although there is a target, so the text ends with a null for it.
    LinkPreview link;
    link.fromId = QStringLiteral("a");
    link.side = QStringLiteral("top");
    link.x = 1;
    link.y = 2.5;
    link.targetId = QStringLiteral("b");

    struct Case
    {
        Json message;
        const char *text;
    };
    // The empty forms differ by kind. A link without a preview is the bare type, while a marquee
    // without a rectangle keeps "box" as null. Zoom lives inside the viewport, so the 2 passed
    // without a viewport does not appear at all. presenceMessage takes items, activity, area,
    // document and space, the reverse of the order in the text.
    const Case cases[] = {
        {helloMessage(QStringLiteral("tok")), R"({"type":"hello","token":"tok"})"},
        {watchMessage({QStringLiteral("s1"), QStringLiteral("s2")}),
            R"({"type":"watch","spaces":["s1","s2"]})"},
        {pingMessage(), R"({"type":"ping"})"},
        {presenceMessage({}, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
            R"({"type":"presence","spaceId":null,"area":null,"docId":null,"activeItemIds":[],"activity":null})"},
        {presenceMessage({QStringLiteral("n1"), QStringLiteral("n2")},
             model::PeerActivity::dragging, QStringLiteral("brainstorm"), QStringLiteral("b1"),
             QStringLiteral("s1")),
            R"({"type":"presence","spaceId":"s1","area":"brainstorm","docId":"b1","activeItemIds":["n1","n2"],"activity":"dragging"})"},
        {cursorMessage(QPointF(1, 2), QRectF(0, 0, 800, 600), 1.5),
            R"({"type":"cursor","x":1.0,"y":2.0,"viewport":{"x":0.0,"y":0.0,"w":800.0,"h":600.0,"zoom":1.5}})"},
        {cursorMessage(std::nullopt, std::nullopt, 2),
            R"({"type":"cursor","x":null,"y":null,"viewport":null})"},
        {linkMessage(std::nullopt), R"({"type":"link"})"},
        {linkMessage(link),
            R"({"type":"link","fromId":"a","side":"top","x":1.0,"y":2.5,"targetId":"b","targetSide":null})"},
        {marqueeMessage(std::nullopt), R"({"type":"marquee","box":null})"},
        {marqueeMessage(QRectF(1, 2, 3, 4)),
            R"({"type":"marquee","box":{"x":1.0,"y":2.0,"w":3.0,"h":4.0}})"},
        {draftMessage(moved),
            R"({"type":"draft","itemId":"n1","x":10.5,"y":-3.0,"width":null,"height":null,"rotation":null,"columnId":null,"index":null,"colorIndex":null,"fillColorIndex":null})"},
        {draftMessage(card),
            R"({"type":"draft","itemId":"t1","x":null,"y":null,"width":null,"height":null,"rotation":null,"columnId":"c2","index":4,"colorIndex":null,"fillColorIndex":null})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dumpJson(c.message), c.text);
}

// The comparison runs one way: each key of the new message must exist in the last one with an
// equal value. Array order counts, so ["y","x"] differs from ["x","y"].
TEST(LiveProtocol, SameJsonMapComparesTheKeysOfTheNewMessage)
{
    const Json a = Json::parse(R"({"type":"presence","ids":["x","y"],"area":null})");
    struct Case
    {
        const char *next;
        // Without a last message the result is false, so a first message counts as different.
        std::optional<Json> last;
        bool same;
    };
    // A missing key is not the same as null: the final row adds "docId":null, which the last
    // message lacks, and so differs.
    const Case cases[] = {
        {R"({"type":"presence","ids":["x","y"],"area":null})", std::nullopt, false},
        {R"({"type":"presence","ids":["x","y"],"area":null})", a, true},
        {R"({"type":"presence","ids":["y","x"],"area":null})", a, false},
        {R"({"type":"presence","ids":["x"],"area":null})", a, false},
        {R"({"type":"presence","ids":["x","y"],"area":"home"})", a, false},
        {R"({"type":"presence","ids":["x","y"]})", a, true}, // keys only in last are not read
        {R"({"type":"presence","ids":["x","y"],"area":null,"docId":null})", a, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sameJsonMap(Json::parse(c.next), c.last), c.same) << c.next;
}

TEST(LiveProtocol, ReadsEachIncomingKindWithItsDefaults)
{
    // The reader asks this predicate about the space id. Only "S" is known, which is why the
    // message for "elsewhere" gives nothing below.
    const auto known = [](const QString &id) { return id == QLatin1String("S"); };
    // A fixed time, so that the peer's seenAt can be compared exactly with the value handed to the
    // reader.
    const DateTime now(1'000, true);
    const auto read
        = [&](const char *text) { return readLiveMessage(QString::fromUtf8(text), known, now); };

    // Fractional ids are cut, not rounded: 7.9 gives 7. With no viewport the zoom falls back to 1,
    // and x without y gives no position, yet the message itself is still accepted.
    const auto cursor = read(R"({"type":"cursor","spaceId":"S","clientId":7.9,"x":3})");
    ASSERT_TRUE(cursor);
    // std::get also checks the kind, since it throws when the message was read as another
    // alternative.
    const auto &c = std::get<LiveCursor>(*cursor);
    EXPECT_EQ(c.clientId, 7);
    EXPECT_FALSE(c.position); // y is missing
    EXPECT_FALSE(c.viewport);
    EXPECT_EQ(c.zoom, 1);

    // fromId alone makes a preview, with the side defaulting to right and x to 0. Without fromId
    // the message is still read but carries no preview.
    const auto link = read(R"({"type":"link","spaceId":"S","clientId":1,"fromId":"n"})");
    ASSERT_TRUE(link);
    const auto &l = std::get<LiveLink>(*link);
    ASSERT_TRUE(l.preview);
    EXPECT_EQ(l.preview->side, QStringLiteral("right"));
    EXPECT_EQ(l.preview->x, 0);
    EXPECT_FALSE(
        std::get<LiveLink>(*read(R"({"type":"link","spaceId":"S","clientId":1})")).preview);

    // The height is missing, so no rectangle is built from the three numbers present.
    const auto marquee
        = read(R"({"type":"marquee","spaceId":"S","clientId":1,"box":{"x":1,"y":2,"w":3}})");
    ASSERT_TRUE(marquee);
    EXPECT_FALSE(std::get<LiveMarquee>(*marquee).box); // incomplete: the rectangle ended

    // A presence message needs no clientId of its own, and a missing peer list reads as an empty
    // one.
    const auto presence = read(R"({"type":"presence","spaceId":"S"})");
    ASSERT_TRUE(presence);
    EXPECT_TRUE(std::get<LivePresence>(*presence).peers.isEmpty());

    // "resting" yields no activity but does not cost the peer its entry. The peer's zoom comes
    // from inside its viewport, and its seenAt from the reader's clock value.
    const auto peers = read(
        R"({"type":"presence","spaceId":"S","peers":[{"clientId":2,"userId":"u","name":"Ann Lee","activity":"resting","x":1,"y":2,"viewport":{"x":0,"y":0,"w":10,"h":10,"zoom":2}}]})");
    ASSERT_TRUE(peers);
    const PresencePeer &p = std::get<LivePresence>(*peers).peers.at(0);
    EXPECT_EQ(p.clientId, 2);
    EXPECT_FALSE(p.activity);
    EXPECT_EQ(p.cursor, QPointF(1, 2));
    EXPECT_EQ(p.viewport, QRectF(0, 0, 10, 10));
    EXPECT_EQ(p.zoom, 2);
    EXPECT_EQ(p.seenAt, now);

    // The index is cut as well, 3.7 to 3.
    const auto draft
        = read(R"({"type":"draft","spaceId":"S","clientId":1,"itemId":"t","index":3.7})");
    ASSERT_TRUE(draft);
    EXPECT_EQ(std::get<LiveDraft>(*draft).draft.index, 3);
    EXPECT_TRUE(std::get<LiveDraft>(*draft).draft.isEnded()); // an index alone ends it

    // Four reasons to get nothing: a cursor without a clientId, a message without a space, an
    // unknown type, and a space the predicate rejects.
    for (const char *ignored :
        {R"({"type":"cursor","spaceId":"S","x":1,"y":1})", R"({"type":"changed"})",
            R"({"type":"other","spaceId":"S"})", R"({"type":"removed","spaceId":"elsewhere"})"})
        EXPECT_FALSE(read(ignored)) << ignored;
}

} // namespace
} // namespace tav::sync
