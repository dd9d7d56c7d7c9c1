/*
 * Checks the rules a board view follows: where a paste lands, what a copy takes, how a card's
 * labels, colours and progress are derived, and how co-workers' presence shows on cards and
 * columns. Boards, tasks, spaces and presence are built in memory, passed in, and the returned
 * values compared. Order matters in two places: presence is extended between checks, and the draft
 * relay remembers what it sent.
 */
#include "boards/logic/board_clipboard.h"
#include "boards/logic/board_presence.h"
#include "boards/logic/card_face_rules.h"

#include <gtest/gtest.h>

#include <limits>

namespace tav::boards {
namespace {

model::Task card(const char *id, const char *board, const char *column)
{
    model::Task t;
    t.id = id;
    t.title = id;
    t.boardId = board;
    t.columnId = column;
    return t;
}

model::Board boardOf(const char *id, QStringList columns)
{
    model::Board b;
    b.id = id;
    for (qsizetype i = 0; i < columns.size(); ++i)
        b.columns.append({columns[i], columns[i], i});
    return b;
}

// Paste lands only in a column of the board on screen, whatever was hovered before a switch.
TEST(PasteTarget, OnlyColumnsOfTheBoardOnScreen)
{
    const model::Board a = boardOf("A", {"a1", "a2"});
    const model::Board b = boardOf("B", {"b1"});
    const QList<model::Task> tasks = {card("t1", "A", "a2"), card("t2", "B", "b1")};
    struct Case
    {
        const char *name;
        std::optional<model::Board> onScreen;
        std::optional<QString> hoveredColumn;
        std::optional<QString> hoveredCard;
        std::optional<QString> column;
    };
    // With board B on screen the stale a1 is rejected, because B has only b1, and the hovered card
    // decides instead: t2 lies in b1. A card counts only if the task list still has it and it
    // belongs to the board on screen.
    const Case cases[] = {
        {"the hovered column", a, QString("a1"), std::nullopt, QString("a1")},
        {"the hovered card's column without a column", a, std::nullopt, QString("t1"),
            QString("a2")},
        {"after switching to board B, the old column is not taken", b, QString("a1"), std::nullopt,
            std::nullopt},
        {"after the switch, a card of B under the pointer", b, QString("a1"), QString("t2"),
            QString("b1")},
        {"a hovered card of another board", b, std::nullopt, QString("t1"), std::nullopt},
        {"a deleted hovered card", a, std::nullopt, QString("gone"), std::nullopt},
        {"no board on screen", std::nullopt, QString("a1"), QString("t1"), std::nullopt},
        {"nothing entered yet", a, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        BoardPointerState state;
        state.hoveredColumnId = c.hoveredColumn;
        state.hoveredCardId = c.hoveredCard;
        EXPECT_EQ(pasteColumn(c.onScreen, state, tasks), c.column) << c.name;
        // The copied card comes from board A, so the cases showing B prove that a paste takes its
        // board id from the screen.
        state.copiedCard = card("copied", "A", "a1");
        const std::optional<model::Task> pasted = pastedCard(c.onScreen, state, tasks);
        EXPECT_EQ(pasted.has_value(), c.column.has_value()) << c.name;
        if (pasted) {
            EXPECT_EQ(pasted->boardId, c.onScreen->id) << c.name;
        }
    }
}

TEST(PasteTarget, CopyTakesTheHoveredCardAsStoredNow)
{
    const model::Board a = boardOf("A", {"a1"});
    BoardPointerState state;
    // The pointer state keeps only the card's id, so the title has to come from the task list
    // passed in, and an empty list leaves nothing to copy.
    state.hoveredCardId = "t1";
    model::Task stored = card("t1", "A", "a1");
    stored.title = "Renamed meanwhile";
    EXPECT_EQ(hoveredCardNow(a, state, {stored})->title, "Renamed meanwhile");
    EXPECT_EQ(hoveredCardNow(a, state, {}), std::nullopt);
}

TEST(CardFaceRules, LabelsPriorityDateAndProgress)
{
    model::Task t = card("t", "A", "a1");
    t.tags = {"a", "x", "b", "a"};
    // Tag x has no label and is skipped. Order and repeats come from the task's tags, not from
    // this list, so a, x, b, a gives a, b, a.
    const QList<model::Tag> labels = {{"b", "B", 0, -1, QString("other")}, {"a", "A", 0, -1, {}}};
    QStringList shown;
    for (const model::Tag &tag : cardLabels(t, labels))
        shown << tag.id;
    EXPECT_EQ(shown, QStringList({"a", "b", "a"}));

    EXPECT_EQ(priorityColor("high"), QColor(0xEF, 0x44, 0x44));
    EXPECT_EQ(priorityColor("medium"), QColor(0xF5, 0x9E, 0x0B));
    EXPECT_EQ(priorityColor("low"), QColor(0x10, 0xB9, 0x81));
    EXPECT_EQ(priorityColor("High"), std::nullopt);
    EXPECT_EQ(priorityColor("urgent"), std::nullopt);

    EXPECT_EQ(dueDateText(DateTime::local(2024, 3, 5)), "3/5");
    EXPECT_EQ(dueDateText(DateTime::local(2026, 12, 31, 23, 59)), "12/31");

    struct Case
    {
        const char *name;
        QList<QList<bool>> lists;
        ChecklistProgress progress;
        bool complete;
    };
    // Items are counted over all lists together: two done in one and one in the next make 3 of 3.
    // Zero of zero is not complete, although the numbers are equal.
    const Case cases[] = {
        {"no items", {{}, {}}, {0, 0}, false},
        {"3 of 3", {{true, true}, {true}}, {3, 3}, true},
        {"2 of 3", {{true, false, true}}, {2, 3}, false},
    };
    for (const Case &c : cases) {
        QList<model::Checklist> lists;
        for (const QList<bool> &items : c.lists) {
            model::Checklist list;
            for (bool done : items)
                list.items.append({"i", "i", done});
            lists.append(list);
        }
        EXPECT_EQ(checklistProgress(lists), c.progress) << c.name;
        EXPECT_EQ(checklistProgress(lists).complete(), c.complete) << c.name;
    }
}

TEST(CardFaceRules, DoneFadeTurnsGreyAtHalfOpacity)
{
    const QColor red(255, 0, 0, 200);
    EXPECT_EQ(doneFadeColor(red, 0), red);
    const QColor grey = doneFadeColor(red, 1);
    // 0.2126 is the Rec. 709 weight of red, so pure red becomes a grey of about 54 out of 255. The
    // tolerance is a little more than one step of 1/255.
    EXPECT_NEAR(grey.redF(), 0.2126, 0.005);
    EXPECT_NEAR(grey.greenF(), 0.2126, 0.005);
    EXPECT_NEAR(grey.blueF(), 0.2126, 0.005);
    EXPECT_EQ(grey.alpha(), 200);
    EXPECT_DOUBLE_EQ(doneFadeOpacity(0), 1);
    EXPECT_DOUBLE_EQ(doneFadeOpacity(1), 0.5);
}

model::Space team()
{
    model::Space s;
    s.id = "team";
    s.members = {{"ann", "Ann"}, {"mia", "Mia"}};
    return s;
}

TEST(BoardPresenceRules, CardBordersDropMarkersAndPreviews)
{
    model::Space personal;
    personal.id = "personal";
    personal.isPersonal = true;
    BoardPresence presence;
    // Each co-worker comes with the colour the live layer gave them.
    const QColor annColor(0xF472B6), miaColor(0x22D3EE), zedColor(0xA3E635);
    // Mia holds t1 as her second item, so the whole list must be searched. Ann fails on the board,
    // and zed's pointer is not a number, which rules out a preview but not holding the card.
    presence.peers = {
        {"ann", "other-board", {"t1"}, model::PeerActivity::dragging, QPointF(1, 1), annColor},
        {"mia", "B", {"t9", "t1"}, model::PeerActivity::dragging, QPointF(40, 50), miaColor},
        {"zed", "B", {"t1"}, model::PeerActivity::dragging,
            QPointF(std::numeric_limits<double>::quiet_NaN(), 3), zedColor},
    };

    // The first co-worker on the open board holding the card, not one on another board.
    EXPECT_EQ(peerOnCard(team(), presence, QString("B"), "t1"), miaColor);
    EXPECT_EQ(peerOnCard(team(), presence, QString("B"), "t2"), std::nullopt);
    EXPECT_EQ(peerOnCard(personal, presence, QString("B"), "t1"), std::nullopt);
    EXPECT_EQ(peerOnCard(team(), presence, std::nullopt, "t1"), std::nullopt);
    // A co-worker with the card's task dialog open is on it, also once the dialog's items and
    // activity were cleared; an earlier co-worker still wins.
    const QColor nedColor(0x60A5FA);
    // Ned has no items, so only the id after "task:" can link him to t2. He is not in team()
    // either: a marker does not depend on the member list.
    presence.peers.append({"ned", "task:t2", {}, std::nullopt, std::nullopt, nedColor});
    presence.peers.append(
        {"ole", "task:t1", {"t1"}, model::PeerActivity::editing, std::nullopt, zedColor});
    EXPECT_EQ(peerOnCard(team(), presence, QString("B"), "t2"), nedColor);
    EXPECT_EQ(peerOnCard(team(), presence, QString("B"), "t1"), miaColor);
    EXPECT_EQ(peerOnCard(personal, presence, QString("B"), "t2"), std::nullopt);
    EXPECT_EQ(peerOnCard(team(), presence, QString("B"), "t3"), std::nullopt);

    struct Case
    {
        const char *name;
        std::optional<qint64> index;
        QString column;
        std::optional<qsizetype> shownAt;
    };
    // The end of the column is 3, the last argument of the call below. An index of 9 is cut to 3,
    // and -4 also goes to 3, not to 0.
    const Case cases[] = {
        {"at its index", 2, "c1", 2},
        {"past the end shows at the end", 9, "c1", 3},
        {"negative shows at the end", -4, "c1", 3},
        {"without an index at the end", std::nullopt, "c1", 3},
        {"in another column", 1, "c2", std::nullopt},
    };
    for (const Case &c : cases) {
        ItemDraft draft;
        draft.itemId = "t1";
        draft.columnId = QString("c1");
        draft.index = c.index;
        // The draft is given no co-worker, so its colour can come only from the peers, where mia
        // is the first on board B holding t1.
        presence.drafts = {{"t1", draft}};
        const std::optional<PeerDrop> drop = peerDraftInColumn(team(), presence, "B", c.column, 3);
        EXPECT_EQ(drop ? std::optional<qsizetype>(drop->index) : std::nullopt, c.shownAt) << c.name;
        if (drop) {
            EXPECT_EQ(drop->color, miaColor) << c.name;
        }
    }
    EXPECT_EQ(peerDraftInColumn(personal, presence, "B", "c1", 3), std::nullopt);

    // Only the known task of a dragging co-worker with a finite pointer.
    const QList<PeerDragPreview> previews
        = peerDragPreviews(team(), presence, "B", {card("t1", "B", "c1")});
    // The next lines read the first entry, so a wrong size has to stop the test here.
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0].task.id, "t1");
    EXPECT_EQ(previews[0].pointer, QPointF(40, 50));
    EXPECT_EQ(previews[0].color, miaColor);
    EXPECT_TRUE(peerDragPreviews(personal, presence, "B", {card("t1", "B", "c1")}).isEmpty());
}

TEST(BoardPresenceRules, JumpingToAPointerKeepsItInsideTheStrip)
{
    struct Case
    {
        double x, maxOffset, offset;
    };
    // The offset is x - 200, held between 0 and the maximum: 5000 gives 4800 and is cut to 2000,
    // 150 gives -50 and is raised to 0. With a maximum of -10 the lower bound must win; std::clamp
    // is undefined for such crossed bounds.
    const Case cases[] = {
        {900, 2000, 700}, // 200 px left of the pointer
        {150, 2000, 0}, // never before the first column
        {5000, 2000, 2000}, // never past the end
        {900, -10, 0}, // a strip that does not scroll
    };
    for (const Case &c : cases)
        EXPECT_EQ(autoScrollOffset(c.x, c.maxOffset), c.offset) << c.x << " " << c.maxOffset;
}

TEST(BoardPresenceRules, DraftRelaySendsOnePerChange)
{
    // The relay keeps state, so each call depends on those before it. With no card held and
    // nothing sent yet, there is no preview to end.
    CardDraftRelay relay;
    EXPECT_EQ(relay.update("c", std::nullopt, std::nullopt, 3), std::nullopt);
    // Without an index the last argument takes its place, hence 3.
    const std::optional<ItemDraft> first = relay.update("c", QString("t1"), std::nullopt, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index, 3);
    EXPECT_EQ(relay.update("c", QString("t1"), std::nullopt, 3), std::nullopt);
    EXPECT_EQ(relay.update("c", QString("t1"), 1, 3)->index, 1);
    // No card is passed any more, so the relay itself must remember t1 to name it in the closing
    // draft.
    const std::optional<ItemDraft> end = relay.update("c", std::nullopt, std::nullopt, 3);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->itemId, "t1");
    EXPECT_TRUE(end->endsPreview());
}

} // namespace
} // namespace tav::boards
