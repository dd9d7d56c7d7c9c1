// What the shell reports as the user's view, and who looks at which document of the current
// team space.

#include "app/presence/board_live_presence.h"
#include "app/presence/co_viewer_badges.h"
#include "app/presence/presence_view.h"
#include "services/sync/presence/presence_queries.h"

#include <gtest/gtest.h>

namespace tav::app {
namespace {

// Feeds hand-built presence states, routes and spaces into the presence mappings and compares the
// views, viewers and board peers that come out, with no server or window. The states are filled
// through peer(), so an expected entry can be traced to one inserted connection. The mappings that
// take a space look its peers up under its remote id, here "R1", while "R2" holds a peer that must
// not leak in. A personal space gives an empty result even when its remote id has peers.
TEST(PresenceView, EachRouteNamesItsAreaAndDocument)
{
    // All three ids are set at once, so a row passes only if the route picks its own: "/tasks"
    // must carry b1, not m1 or the day.
    const std::optional<QString> board = QStringLiteral("b1");
    const std::optional<QString> brainstorm = QStringLiteral("m1");
    const std::optional<QString> day = QStringLiteral("tag:2024-03-05");
    // The last row is a path that none of the others match; it falls back to "weekplan" and has no
    // document although three ids are at hand.
    const struct
    {
        const char *path;
        PresenceView view;
    } cases[] = {
        {"/tasks", {"boards", board}},
        {"/brainstorm", {"brainstorm", brainstorm}},
        {"/settings", {"settings", std::nullopt}},
        {"/home", {"home", day}},
        {"/elsewhere", {"weekplan", std::nullopt}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(presenceViewOf(QString::fromLatin1(c.path), board, brainstorm, day), c.view)
            << c.path;
    // The open task dialog is the view whatever the route.
    const PresenceView task {"boards", QStringLiteral("task:t1")};
    EXPECT_EQ(reportedView(presenceViewOf("/tasks", board, brainstorm, day), task), task);
    // Without a dialog the route's view passes through. The parentheses keep the comma in the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(reportedView(presenceViewOf("/tasks", board, brainstorm, day), std::nullopt),
        (PresenceView {"boards", board}));
}

// Builds one connection; a user may have several, told apart by clientId. A null docId leaves the
// peer without a document.
sync::PresencePeer peer(qint64 clientId, const char *userId, const char *name, const char *docId)
{
    sync::PresencePeer p;
    p.clientId = clientId;
    p.userId = QString::fromLatin1(userId);
    p.name = QString::fromLatin1(name);
    if (docId)
        p.docId = QString::fromLatin1(docId);
    return p;
}

TEST(CoViewersByDocument, FirstConnectionOfEachUserPerDocumentInOrder)
{
    model::Space team;
    team.id = "team";
    team.remoteId = QStringLiteral("R1");
    team.members = {{"u-ann", "Ann"}, {"u-bo", "Bo"}};
    sync::PresenceState state;
    // Clients 1 and 3 are one user on one document, so only the first counts, under the name "Bo".
    // Clients 2 and 4 are one user on two documents and count in both.
    state.peers.insert("R1",
        {peer(1, "u-bo", "Bo", "tag:2024-03-05"), peer(2, "u-ann", "Ann Lee", "tag:2024-03-05"),
            peer(3, "u-bo", "Bo again", "tag:2024-03-05"), peer(4, "u-ann", "Ann Lee", "b1"),
            peer(5, "u-zed", "Zed", nullptr)});
    state.peers.insert("R2", {peer(9, "u-x", "X", "b1")});

    const auto byDoc = coViewersByDocument(state, team);
    EXPECT_EQ(byDoc.size(), 2); // no entry for a peer without a document
    const QList<DocumentViewer> day = byDoc.value("tag:2024-03-05");
    ASSERT_EQ(day.size(), 2);
    EXPECT_EQ(day[0].name, "Bo");
    EXPECT_EQ(day[0].color, QColor(0x22D3EE)); // the second member
    // The name is the peer's own; the member list has her as "Ann".
    EXPECT_EQ(day[1].name, "Ann Lee");
    EXPECT_EQ(day[1].color, QColor(0xF472B6));
    const QList<DocumentViewer> board = byDoc.value("b1");
    ASSERT_EQ(board.size(), 1); // the other space's peer is not here
    EXPECT_EQ(board[0].userId, "u-ann");

    // The copy keeps remote id R1, so only the personal flag can empty the result.
    model::Space personal = team;
    personal.isPersonal = true;
    model::Space unknown = team;
    unknown.remoteId.reset();
    for (const std::optional<model::Space> &space :
        {std::optional<model::Space>(), std::optional(personal), std::optional(unknown)})
        EXPECT_TRUE(coViewersByDocument(state, space).isEmpty());
}

// The board sees the peers of the current team space in the member colours the canvas uses
// (also one who is no member), and the card drafts with their column and index.
TEST(BoardPresenceOf, PeersInTheCanvasColoursAndCardDrafts)
{
    model::Space team;
    team.id = "team";
    team.remoteId = QStringLiteral("R1");
    team.members = {{"u-ann", "Ann", "ann@example.com"}};
    sync::PresenceState state;
    sync::PresencePeer zed = peer(7, "u-zed", "Zed", "b1");
    zed.cursor = QPointF(3, 4);
    state.peers.insert("R1", {peer(1, "u-ann", "Ann", "b1"), zed});
    state.peers.insert("R2", {peer(9, "u-x", "X", "b1")});
    sync::TimedDraft draft;
    draft.draft.itemId = QStringLiteral("t1");
    draft.draft.columnId = QStringLiteral("c2");
    draft.draft.index = 3;
    // Drafts are keyed by remote space id, then by item id; the board gets the inner map of its
    // own space.
    state.drafts["R1"].insert("t1", draft);

    const boards::BoardPresence board = boardPresenceOf(state, team);
    ASSERT_EQ(board.peers.size(), 2);
    EXPECT_EQ(board.peers[0].color, sync::presenceColor(team, "u-ann"));
    // peer() sets no email, so this one has to come from the member with the same user id.
    EXPECT_EQ(board.peers[0].email, "ann@example.com");
    EXPECT_EQ(board.peers[1].color, sync::presenceColor(team, "u-zed"));
    EXPECT_EQ(board.peers[1].pointer, QPointF(3, 4));
    EXPECT_EQ(board.peers[1].clientId, 7);
    ASSERT_TRUE(board.drafts.contains("t1"));
    EXPECT_EQ(board.drafts["t1"].columnId, "c2");
    EXPECT_EQ(board.drafts["t1"].index, 3);

    model::Space personal = team;
    personal.isPersonal = true;
    EXPECT_TRUE(boardPresenceOf(state, personal).isEmpty());
}

} // namespace
} // namespace tav::app
