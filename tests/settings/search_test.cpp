/*
 * Checks how settings search finds, orders and remembers things. Tables of cases pin down the
 * ranking of titles and the bold part of a title. The index is then built from sample records and
 * must give the same lists as the plain ranking, on fixed cases and on random titles. Recent items
 * are tested as stored text, as a list and as a notifier that writes through two callbacks. The
 * last test joins index and recents in the quick search state, where changes in a watched list
 * show only after the event loop has run.
 */
#include "settings/logic/quick_search_state.h"
#include "settings/logic/recents.h"
#include "settings/logic/search_index.h"
#include "settings/logic/search_ranking.h"

#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tav::settings {
namespace {

using model::HitKind;

// Builds an item in the personal space with no members. Without an id the title serves as one, so
// items sharing a title need ids of their own, as the three "Roadmap" items do.
SearchItem item(HitKind kind, const QString &title, const QString &id = {})
{
    return SearchItem {kind, id.isEmpty() ? title : id, title, QStringLiteral("personal"),
        QStringLiteral("Personal"), 0};
}

// Reduces results to their titles in order, so a failed comparison prints readable lists.
QStringList titles(const QList<SearchItem> &items)
{
    QStringList out;
    for (const SearchItem &i : items)
        out << i.title;
    return out;
}

// The ranking's rules, one row per case; the fast index gives the same lists.
TEST(SearchRankingTest, RanksByClassKindAndLength)
{
    // Each row goes through the plain ranking first and then, if it holds boards alone, through an
    // index built from the same titles. The expected list must be complete: a title that does not
    // match has to be absent, like "Other" for the query "PLAN".
    const struct
    {
        const char *name;
        QList<SearchItem> items;
        // UTF-8 bytes, read with fromUtf8, because one query holds an "i" followed by a combining
        // dot.
        const char *query;
        QStringList expected;
    } cases[] = {
        {"blanks and case of the query do not matter",
            {item(HitKind::board, QStringLiteral("Planning")),
                item(HitKind::board, QStringLiteral("Other"))},
            "  PLAN  ", {QStringLiteral("Planning")}},
        {"start, then piece, then anywhere",
            {item(HitKind::board, QStringLiteral("Apple")),
                item(HitKind::board, QStringLiteral("Q3 plans")),
                item(HitKind::board, QStringLiteral("Planning"))},
            "pl",
            {QStringLiteral("Planning"), QStringLiteral("Q3 plans"), QStringLiteral("Apple")}},
        {"a board before a folder before a space",
            {item(HitKind::space, QStringLiteral("Roadmap"), QStringLiteral("s")),
                item(HitKind::folder, QStringLiteral("Roadmap"), QStringLiteral("f")),
                item(HitKind::board, QStringLiteral("Roadmap"), QStringLiteral("b"))},
            "road",
            {QStringLiteral("Roadmap"), QStringLiteral("Roadmap"), QStringLiteral("Roadmap")}},
        {"the shorter title first",
            {item(HitKind::board, QStringLiteral("Plan B")),
                item(HitKind::board, QStringLiteral("Plan"))},
            "plan", {QStringLiteral("Plan"), QStringLiteral("Plan B")}},
        {"a blank in the query never makes a piece match",
            {item(HitKind::board, QStringLiteral("my plan b")),
                item(HitKind::board, QStringLiteral("plan b!!"))},
            "plan b", {QStringLiteral("plan b!!"), QStringLiteral("my plan b")}},
        {"titles are matched untrimmed",
            {item(HitKind::board, QStringLiteral("  plan")),
                item(HitKind::board, QStringLiteral("xplanx"))},
            "plan", {QStringLiteral("  plan"), QStringLiteral("xplanx")}},
        {"a later piece can match where the first occurrence does not",
            {item(HitKind::board, QStringLiteral("applied plans")),
                item(HitKind::board, QStringLiteral("apple"))},
            "pl", {QStringLiteral("applied plans"), QStringLiteral("apple")}},
        {"a title whose lower case is longer still matches after it",
            {item(HitKind::board, QStringLiteral("İstanbul trip")),
                item(HitKind::board, QStringLiteral("Trip"))},
            "trip", {QStringLiteral("Trip"), QStringLiteral("İstanbul trip")}},
        {"the lower case of the title is what is searched",
            {item(HitKind::board, QStringLiteral("İstanbul"))}, "i̇st",
            {QStringLiteral("İstanbul")}},
        {"an empty query finds nothing", {item(HitKind::board, QStringLiteral("Plan"))}, "   ", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(titles(rankSearchResults(c.items, QString::fromUtf8(c.query))), c.expected)
            << c.name;
        // The index takes records, not finished items, so the row is turned into boards of one
        // personal space. That space is indexed too, under the title "Personal", which none of the
        // board rows' queries matches, so the expected lists stay the same.
        SearchSources sources;
        model::Space personal;
        personal.id = QStringLiteral("personal");
        personal.name = QStringLiteral("Personal");
        sources.spaces = {personal};
        // The same titles as boards through the index (kinds other than board keep their rank
        // through rankSearchResults only).
        bool boardsOnly = true;
        // One item of another kind is enough to leave the row out: turned into a board, it would
        // lose the kind its rank depends on.
        for (const SearchItem &i : c.items)
            boardsOnly = boardsOnly && i.kind == HitKind::board;
        if (!boardsOnly)
            continue;
        for (const SearchItem &i : c.items) {
            // The space id stays unset, which places the board in the personal space; with an id
            // that is not among the sources it would be dropped from the index.
            model::Board board;
            board.id = i.id;
            board.name = i.title;
            sources.boards.append(board);
        }
        const SearchIndex index = SearchIndex::build(sources);
        // The boards are appended in the order of the row, so both rankings start from the same
        // input.
        EXPECT_EQ(titles(index.rank(QString::fromUtf8(c.query))), c.expected) << c.name;
    }
}

TEST(SearchRankingTest, TwelveMatchesGiveEight)
{
    QList<SearchItem> items;
    // "Note 0" to "Note 11" all start with the query, so only the limit of eight can shorten the
    // list.
    for (int i = 0; i < 12; ++i)
        items.append(item(HitKind::brainstorm, QStringLiteral("Note %1").arg(i)));
    EXPECT_EQ(rankSearchResults(items, QStringLiteral("note")).size(), 8);
}

TEST(SearchRankingTest, TheBoldPartIsFoundInTheTitleItself)
{
    // A highlight is a start and a length in UTF-16 units of the title as written. In "Q3 Plans"
    // the P has index 3 and the trimmed query is 4 long, which gives {3, 4}. In "İstanbul trip"
    // the "t" of "trip" has index 9, but 10 in the lower-case text. The query "i̇st" does find
    // "İstanbul" in the ranking, yet the title itself has no such text, so nothing is made bold.
    const struct
    {
        const char *title;
        const char *query;
        // Empty when there is nothing to make bold, be it for an empty query or for a match that
        // exists only in the lower-case form.
        std::optional<TitleHighlight> expected;
    } cases[] = {
        {"Q3 Plans", " plan ", TitleHighlight {3, 4}},
        {"PLANNING", "plan", TitleHighlight {0, 4}},
        // The lower case of "İ" is two units long; offsets taken from it would cut the title.
        {"İstanbul trip", "trip", TitleHighlight {9, 4}},
        {"İstanbul", "i̇st", std::nullopt},
        {"Plan", "", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            titleHighlight(QString::fromUtf8(c.title), QString::fromUtf8(c.query)), c.expected)
            << c.title;
}

// Makes a space with the given number of members, m0, m1 and so on. Only their count matters to
// these tests, since it ends up in the space's search item and subtitle.
model::Space space(const QString &id, const QString &name, int members = 1, bool personal = false)
{
    model::Space s;
    s.id = id;
    s.name = name;
    s.isPersonal = personal;
    for (int i = 0; i < members; ++i)
        s.members.append(model::SpaceMember {QStringLiteral("m%1").arg(i), QString(), QString(),
            QStringLiteral("editor"), false, std::nullopt});
    return s;
}

// Records that cover the index's rules on spaces: one with a known space, one with none, one with
// a space that is not in the list. Other tests rely on the ids and on the first board being
// "board1", so changing them here changes those tests too.
SearchSources sampleSources()
{
    SearchSources sources;
    sources.spaces = {space(QStringLiteral("personal"), QStringLiteral("Personal"), 1, true),
        space(QStringLiteral("team"), QStringLiteral("Team Roadmap"), 3)};
    model::Brainstorm idea;
    idea.id = QStringLiteral("b1");
    idea.name = QStringLiteral("Roadmap ideas");
    idea.spaceId = QStringLiteral("team");
    sources.brainstorms = {idea};
    // Without a space id the board has to turn up under the personal space.
    model::Board noSpace;
    noSpace.id = QStringLiteral("board1");
    noSpace.name = QStringLiteral("Roadmap");
    model::Board gone;
    gone.id = QStringLiteral("board2");
    gone.name = QStringLiteral("Roadmap of a space that went");
    // No space has this id, so the board must be missing from the items and from the results,
    // although its title matches "roadmap".
    gone.spaceId = QStringLiteral("elsewhere");
    sources.boards = {noSpace, gone};
    model::Folder zeta;
    zeta.id = QStringLiteral("f1");
    // "zeta roadmap" and "Team Roadmap" are both 12 characters long and both match "roadmap" at
    // their second word. Neither class nor length separates them, so the kind does, and the folder
    // comes before the space.
    zeta.name = QStringLiteral("zeta roadmap");
    zeta.area = QStringLiteral("board");
    zeta.spaceId = QStringLiteral("team");
    model::Folder alpha;
    alpha.id = QStringLiteral("f2");
    alpha.name = QStringLiteral("Alpha");
    // Handed over out of order on purpose: the index has to list "Alpha" before "zeta roadmap".
    sources.folders = {zeta, alpha};
    return sources;
}

TEST(SearchIndexTest, HoldsTheRecordsOfKnownSpacesInKindOrder)
{
    const SearchIndex index = SearchIndex::build(sampleSources());
    const QList<SearchItem> items = index.items();
    // The order is brainstorms, boards, folders, spaces. The checks below pick items by position,
    // 0 for the brainstorm up to 5 for the team space, so they hold only while this list does.
    EXPECT_EQ(titles(items),
        (QStringList {QStringLiteral("Roadmap ideas"), QStringLiteral("Roadmap"),
            QStringLiteral("Alpha"), QStringLiteral("zeta roadmap"), QStringLiteral("Personal"),
            QStringLiteral("Team Roadmap")}));
    // A board without a space belongs to the personal one.
    EXPECT_EQ(items[1].spaceId, QStringLiteral("personal"));
    EXPECT_EQ(items[1].spaceName, QStringLiteral("Personal"));
    EXPECT_EQ(items[3].spaceName, QStringLiteral("Team Roadmap"));
    // A space is its own space and counts its members.
    EXPECT_EQ(items[5],
        (SearchItem {HitKind::space, QStringLiteral("team"), QStringLiteral("Team Roadmap"),
            QStringLiteral("team"), QStringLiteral("Team Roadmap"), 3}));
    EXPECT_EQ(searchItemSubtitle(items[5]), QStringLiteral("Space · 3 members"));
    // The word "members" does not change for a count of one.
    EXPECT_EQ(searchItemSubtitle(items[4]), QStringLiteral("Space · 1 members"));
    EXPECT_EQ(searchItemSubtitle(items[3]), QStringLiteral("Folder · Team Roadmap"));
    EXPECT_EQ(searchItemSubtitle(items[0]), QStringLiteral("Brainstorm · Team Roadmap"));
    EXPECT_EQ(searchItemSubtitle(items[1]), QStringLiteral("Board · Personal"));
    // The board of the unknown space is never found; the board and the folder outrank the space.
    EXPECT_EQ(titles(index.rank(QStringLiteral("roadmap"))),
        (QStringList {QStringLiteral("Roadmap"), QStringLiteral("Roadmap ideas"),
            QStringLiteral("zeta roadmap"), QStringLiteral("Team Roadmap")}));
}

// The index agrees with the ranking spelled out, on random titles with mixed case, blanks and
// letters whose lower case is longer.
TEST(SearchIndexTest, AgreesWithThePlainRankingOnRandomTitles)
{
    // The fixed seed yields the same titles on each run, so a failure can be repeated from the
    // round and query it prints.
    QRandomGenerator random(20261217);
    // The pieces are chosen to collide: "plan" and "PL" differ in case, "an" after "PL" forms
    // "PLan" across two pieces, blanks and tabs move the starts of words, and "İ" grows by one
    // unit in lower case.
    const QStringList pieces {QStringLiteral("plan"), QStringLiteral("PL"), QStringLiteral("an"),
        QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("İ"), QStringLiteral("x"),
        QStringLiteral("Road"), QStringLiteral("\t"), QStringLiteral("ß")};
    for (int round = 0; round < 30; ++round) {
        SearchSources sources;
        // The space is indexed as well, and its title matches "pl", "plan", "an" and "a", so a
        // fourth kind takes part in the comparison.
        sources.spaces = {space(QStringLiteral("personal"), QStringLiteral("Plan space"), 2, true)};
        QList<SearchItem> plain;
        for (int i = 0; i < 60; ++i) {
            QString title;
            // The upper bound is exclusive, so a title has one to five pieces. It may consist of
            // blanks alone, and titles may repeat.
            const int parts = random.bounded(1, 6);
            for (int p = 0; p < parts; ++p)
                title += pieces[random.bounded(pieces.size())];
            const QString id = QStringLiteral("id%1").arg(i);
            // Taking turns by the remainder gives 20 brainstorms, 20 boards and 20 folders in each
            // round. The ids run through all three kinds, so each stays unique.
            if (i % 3 == 0) {
                model::Brainstorm b;
                b.id = id;
                b.name = title;
                sources.brainstorms.append(b);
            } else if (i % 3 == 1) {
                model::Board b;
                b.id = id;
                b.name = title;
                sources.boards.append(b);
            } else {
                model::Folder f;
                f.id = id;
                f.name = title;
                sources.folders.append(f);
            }
        }
        const SearchIndex index = SearchIndex::build(sources);
        // Whole items are compared, not just titles, so two records with equal titles must also
        // come out in the same order. The plain ranking gets index.items() as its input, which
        // gives both the same starting order. "n p" matches across a blank, and "ss" is there for
        // the titles with "ß".
        for (const QString &query :
            {QStringLiteral("pl"), QStringLiteral("plan"), QStringLiteral("an"),
                QStringLiteral("i̇"), QStringLiteral("n p"), QStringLiteral("x"),
                QStringLiteral("ss"), QStringLiteral("road"), QStringLiteral("a")})
            EXPECT_EQ(index.rank(query), rankSearchResults(index.items(), query))
                << round << " " << query.toStdString();
    }
}

TEST(SearchIndexTest, RecentResultsSkipWhatIsGoneAndShowFive)
{
    // Twenty recent items are listed, newest first, but only b4 to b20 have a record. Skipping b1
    // to b3 and taking five leaves items 4 to 8, which shows that missing items do not use up
    // places.
    SearchSources sources;
    sources.spaces = {space(QStringLiteral("personal"), QStringLiteral("Personal"), 1, true)};
    QList<RecentItem> recents;
    for (int i = 1; i <= 20; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        // Odd numbers are boards and even ones brainstorms, here and in the records below. b4 is
        // therefore a brainstorm, and the last check, which asks for it as a board, finds nothing.
        recents.append(RecentItem {id, i % 2 ? HitKind::board : HitKind::brainstorm});
        // The first three were deleted.
        if (i <= 3)
            continue;
        if (i % 2) {
            model::Board b;
            b.id = id;
            b.name = QStringLiteral("Item %1").arg(i);
            sources.boards.append(b);
        } else {
            model::Brainstorm b;
            b.id = id;
            b.name = QStringLiteral("Item %1").arg(i);
            sources.brainstorms.append(b);
        }
    }
    const SearchIndex index = SearchIndex::build(sources);
    // The order is that of the recent list, not the index's own, which would put the brainstorms
    // before the boards.
    EXPECT_EQ(titles(index.recentResults(recents)),
        (QStringList {QStringLiteral("Item 4"), QStringLiteral("Item 5"), QStringLiteral("Item 6"),
            QStringLiteral("Item 7"), QStringLiteral("Item 8")}));
    // The kind must match as well as the id.
    EXPECT_TRUE(index.recentResults({RecentItem {QStringLiteral("b4"), HitKind::board}}).isEmpty());
}

// One bad entry rejects the whole text: a missing id, an id that is a number, or an element that
// is not an object. An empty array is valid and gives an empty list, which differs from nothing.
// An unknown kind is no error and reads as a brainstorm.
TEST(RecentsTest, ReadAllOrNothing)
{
    const struct
    {
        const char *text;
        // Nothing stands for a text that cannot be read, and is not the same as an empty list.
        std::optional<QList<RecentItem>> expected;
    } cases[] = {
        {R"([{"kind":"board","id":"a"},{"kind":"brainstorm","id":"b"},{"kind":"x","id":"c"}])",
            QList<RecentItem> {{QStringLiteral("a"), HitKind::board},
                {QStringLiteral("b"), HitKind::brainstorm},
                {QStringLiteral("c"), HitKind::brainstorm}}},
        {"[]", QList<RecentItem> {}},
        {"not json", std::nullopt},
        {R"({"kind":"board","id":"a"})", std::nullopt},
        {R"([{"kind":"board","id":"a"},{"kind":"board"}])", std::nullopt},
        {R"([{"kind":"board","id":1}])", std::nullopt},
        {R"([{"kind":"board","id":"a"},"b"])", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseRecents(QString::fromUtf8(c.text)), c.expected) << c.text;
    // The text is compared character by character: no blanks, kind before id, items in list order.
    EXPECT_EQ(recentsText({{QStringLiteral("a"), HitKind::board},
                  {QStringLiteral("b"), HitKind::brainstorm}}),
        QStringLiteral(R"([{"kind":"board","id":"a"},{"kind":"brainstorm","id":"b"}])"));
}

// withRecent returns the new list, or nothing when the list would stay as it is, which tells the
// caller that there is no need to write.
TEST(RecentsTest, RememberingMovesToTheFrontAndKeepsTwenty)
{
    QList<RecentItem> list;
    // Each id is new to the list, so each call returns a list and may be dereferenced. After b0 to
    // b20 the list is one over the limit of 20, and b0, the oldest, has gone.
    for (int i = 0; i < 21; ++i)
        list = *withRecent(list, HitKind::board, QStringLiteral("b%1").arg(i));
    ASSERT_EQ(list.size(), 20);
    EXPECT_EQ(list.first().id, QStringLiteral("b20"));
    EXPECT_EQ(list.last().id, QStringLiteral("b1")) << "the 21st pushed out the oldest";
    // Opening one again moves it to the front without a second entry.
    list = *withRecent(list, HitKind::board, QStringLiteral("b10"));
    EXPECT_EQ(list.size(), 20);
    EXPECT_EQ(list.first().id, QStringLiteral("b10"));
    EXPECT_EQ(
        std::count(list.begin(), list.end(), RecentItem {QStringLiteral("b10"), HitKind::board}),
        1);
    // The same first item, or a kind that is not kept, changes nothing.
    EXPECT_FALSE(withRecent(list, HitKind::board, QStringLiteral("b10")));
    // Only boards and brainstorms are kept as recent items; folders and spaces are turned away
    // even though their ids are new.
    EXPECT_FALSE(withRecent(list, HitKind::folder, QStringLiteral("f")));
    EXPECT_FALSE(withRecent(list, HitKind::space, QStringLiteral("s")));
    // The same id of another kind is another item.
    EXPECT_EQ(withRecent(list, HitKind::brainstorm, QStringLiteral("b10"))->size(), 20);
}

TEST(RecentsTest, TheNotifierWritesOnlyWhatChanges)
{
    // Takes the place of the profile's storage: the first callback reads it, the second replaces
    // it and counts.
    std::optional<QString> stored = QStringLiteral(R"([{"kind":"board","id":"a"}])");
    int writes = 0;
    RecentsNotifier recents({[&] { return stored; },
        [&](const QString &text) {
            ++writes;
            stored = text;
        }});
    // The list is read while the notifier is constructed; loadRecents has not been called yet.
    ASSERT_EQ(recents.value().size(), 1);
    recents.rememberRecent(HitKind::brainstorm, QStringLiteral("n"));
    // The item already stands first, so this second call must not reach the write callback.
    recents.rememberRecent(HitKind::brainstorm, QStringLiteral("n"));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(
        *stored, QStringLiteral(R"([{"kind":"brainstorm","id":"n"},{"kind":"board","id":"a"}])"));
    // A stored text that does not read leaves the list empty.
    stored = QStringLiteral(R"([{"kind":"board"}])");
    // Reads the storage again. The text is valid JSON, but its only entry lacks an id, so the
    // earlier two items must not survive either.
    recents.loadRecents();
    EXPECT_TRUE(recents.value().isEmpty());
}

TEST(QuickSearchStateTest, ListChangesRebuildTheIndexOncePerTurn)
{
    int reads = 0;
    SearchSources sources = sampleSources();
    // The callback captures the sources by reference. Edits made to them later in the test reach
    // the index only when it calls the callback again, and the counter shows when that is.
    auto *index = new SearchIndexNotifier([&] {
        ++reads;
        return sources;
    });
    Notifier<int> boards;
    Notifier<int> spaces;
    index->watch(boards);
    index->watch(spaces);
    std::optional<QString> stored;
    QuickSearchState state(index,
        new RecentsNotifier({[&] { return stored; }, [&](const QString &t) { stored = t; }}));
    // Building the notifier and the state reads the sources once between them, and watching the
    // two lists adds no read.
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(state.currentSearchResults(QString()).isEmpty());

    // Changed before the notifiers fire. The index must not show the new name until it has been
    // rebuilt.
    sources.boards.first().name = QStringLiteral("Renamed");
    boards.set(1);
    spaces.set(1);
    boards.set(2);
    // Three changes in two lists leave a single rebuild waiting. It runs from the event loop, so
    // the count moves from 1 to 2 and not to 4.
    EXPECT_TRUE(index->isRebuildPending());
    EXPECT_EQ(reads, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(titles(state.currentSearchResults(QStringLiteral(" renamed "))),
        QStringList {QStringLiteral("Renamed")});

    // Recent results follow the recent items and the index.
    QSignalSpy recent(&state.recentResults(), &NotifierBase::changed);
    state.recents().rememberRecent(HitKind::board, QStringLiteral("board1"));
    // A query of blanks counts as empty and shows the recent items. The recent item holds only id
    // and kind, so the title "Renamed" must come from the index.
    EXPECT_EQ(titles(state.currentSearchResults(QStringLiteral("  "))),
        QStringList {QStringLiteral("Renamed")});
    // Removes board1 while it is still in the recent list, so that only the rebuilt index can make
    // it disappear from the results.
    sources.boards.removeFirst();
    boards.set(3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.currentSearchResults(QString()).isEmpty());
    // One change came from remembering board1 and one from the rebuild that dropped it. The
    // earlier rebuild came before the spy and is not counted.
    EXPECT_EQ(recent.count(), 2);
}

} // namespace
} // namespace tav::settings
