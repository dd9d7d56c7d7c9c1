/*
 * Checks the record types themselves: how the copy methods treat fields that are given, left out,
 * empty or cleared, how equality and hashing work, and which values a new record starts with.
 * Tests take a sample record, copy it with a few named changes and compare the result with the
 * source. The point to watch is that std::nullopt does not mean the same for all fields: in most
 * checks here it keeps the old value, but for a few fields it clears it.
 */
#include "sample_records.h"

#include <QSet>

#include <gtest/gtest.h>

#include <unordered_set>

namespace tav::model {
namespace {

using namespace testing;

// Guards against a copy method that forgets a field. Tags are compared field by field because
// their equality looks at the id alone and would hide a lost name or colour.
TEST(RecordsTest, CopyWithoutChangesEqualsSource)
{
    EXPECT_EQ(sampleBoard().copyBoard(), sampleBoard());
    EXPECT_EQ(sampleColumn("c1", 2).copyColumn({}), sampleColumn("c1", 2));
    EXPECT_EQ(sampleTask().copyTask(), sampleTask());
    EXPECT_EQ(sampleChecklist().copyChecklist(), sampleChecklist());
    EXPECT_EQ(sampleEvent().copyEvent(), sampleEvent());
    EXPECT_EQ(sampleBrainstorm().copyBrainstorm(), sampleBrainstorm());
    EXPECT_EQ(sampleFolder().folderWithSpace(), sampleFolder());
    EXPECT_EQ(sampleNode().copyNode(), sampleNode());
    EXPECT_EQ(sampleSettings().copyUserSettings(), sampleSettings());
    const Tag tag = sampleTag().copyTag();
    EXPECT_EQ(tag.name, sampleTag().name);
    EXPECT_EQ(tag.colorValue, sampleTag().colorValue);
    EXPECT_EQ(tag.boardId, sampleTag().boardId);
}

TEST(RecordsTest, CopyBoardDoneColumnAndFolder)
{
    const Board b = sampleBoard(); // done column "c2", folder "folder-1"
    // For doneColumnId, std::nullopt means no change, so removing the value takes the separate
    // clear flag, which wins even when a value is given with it.
    EXPECT_EQ(b.copyBoard({.doneColumnId = std::nullopt}).doneColumnId, "c2");
    EXPECT_EQ(b.copyBoard({.doneColumnId = "c1"}).doneColumnId, "c1");
    EXPECT_EQ(
        b.copyBoard({.doneColumnId = "c1", .clearDoneColumnId = true}).doneColumnId, std::nullopt);
    EXPECT_EQ(b.copyBoard({.spaceId = std::nullopt}).spaceId, "space-1");

    // folderId has no such flag. Leaving it out keeps the folder, while naming it with
    // std::nullopt removes it, so the two calls are not interchangeable.
    EXPECT_EQ(b.copyBoard({}).folderId, "folder-1");
    EXPECT_EQ(b.copyBoard({.folderId = std::nullopt}).folderId, std::nullopt);
    EXPECT_EQ(b.copyBoard({.folderId = QString("folder-2")}).folderId, "folder-2");

    // An empty list counts as a given value and replaces the columns; it is not taken as left out.
    const Board renamed = b.copyBoard({.name = "New", .columns = QList<BoardColumn> {}});
    EXPECT_EQ(renamed.name, "New");
    EXPECT_TRUE(renamed.columns.isEmpty());
    EXPECT_EQ(renamed.isFavorite, b.isFavorite);
    EXPECT_EQ(renamed.createdAt, b.createdAt);
}

TEST(RecordsTest, CopyTaskClearFlagsWinOverValues)
{
    const Task t = sampleTask();
    const DateTime later = localAt(30, 12);
    // Each of the four fields gets both a value and its clear flag, so the result shows which one
    // wins. Designated initializers must follow the declaration order of the fields, or the call
    // does not compile.
    const Task c = t.copyTask({.description = "ignored",
        .clearDescription = true,
        .deadline = later,
        .clearDeadline = true,
        .completedAt = later,
        .clearCompletedAt = true,
        .previousColumnId = "ignored",
        .clearPreviousColumnId = true});
    EXPECT_EQ(c.description, std::nullopt);
    EXPECT_EQ(c.deadline, std::nullopt);
    EXPECT_EQ(c.completedAt, std::nullopt);
    EXPECT_EQ(c.previousColumnId, std::nullopt);

    // None given keeps; a value replaces.
    const Task kept = t.copyTask({.description = std::nullopt, .deadline = std::nullopt});
    EXPECT_EQ(kept.description, t.description);
    EXPECT_EQ(kept.deadline, t.deadline);
    // Zero is a real order and must replace the sample's 7; a test for non-zero in the copy would
    // lose it.
    const Task moved = t.copyTask({.columnId = "c2", .deadline = later, .order = 0});
    EXPECT_EQ(moved.columnId, "c2");
    EXPECT_EQ(moved.deadline, later);
    EXPECT_EQ(moved.order, 0);
    EXPECT_EQ(moved.boardId, t.boardId);
}

TEST(RecordsTest, CopyNodeClearsOnlyImageAndDescription)
{
    const BrainstormNode n = sampleNode();
    // For parentId and penPoints std::nullopt keeps the old value, so passing it does not detach a
    // node from its parent.
    const BrainstormNode kept = n.copyNode({.parentId = std::nullopt, .penPoints = std::nullopt});
    EXPECT_EQ(kept.parentId, "n0");
    EXPECT_EQ(kept.penPoints, "1,2;3,4");

    // The same std::nullopt clears imagePath and description. When description is left out, as in
    // the move below, it stays.
    const BrainstormNode cleared
        = n.copyNode({.imagePath = std::nullopt, .description = std::nullopt});
    EXPECT_EQ(cleared.imagePath, std::nullopt);
    EXPECT_EQ(cleared.description, std::nullopt);

    const BrainstormNode moved = n.copyNode({.x = 1.0, .y = 2.0, .imagePath = QString("/b.png")});
    EXPECT_EQ(moved.x, 1.0);
    EXPECT_EQ(moved.y, 2.0);
    EXPECT_EQ(moved.imagePath, "/b.png");
    EXPECT_EQ(moved.description, n.description);
    EXPECT_EQ(moved.size, n.size);
    EXPECT_EQ(moved.mindmapId, n.mindmapId);
}

// Only the folder is cleared by std::nullopt; the same value for spaceId leaves the brainstorm in
// its space.
TEST(RecordsTest, CopyBrainstormFolderCanBeCleared)
{
    const Brainstorm b = sampleBrainstorm();
    EXPECT_EQ(b.copyBrainstorm({.order = 9.0}).folderId, "f1");
    EXPECT_EQ(b.copyBrainstorm({.folderId = std::nullopt}).folderId, std::nullopt);
    EXPECT_EQ(b.copyBrainstorm({.spaceId = std::nullopt}).spaceId, "space-1");
}

TEST(RecordsTest, CopyEventChangesOnlyItsFields)
{
    const Event e = sampleEvent();
    const Event c = e.copyEvent({.startDate = localAt(9, 9),
        .endDate = localAt(9, 11),
        .category = "home",
        .colorIndex = 1,
        .isPinned = false,
        .pinnedWeekday = 5,
        .tags = QStringList {},
        .sortOrder = -1.0,
        .spaceId = "space-2"});
    // The expected event is the source with the same fields changed by hand. Comparing whole
    // records also shows up a field that the copy altered without being asked. The changes include
    // false and an empty tag list, which must count as values.
    Event expected = e;
    expected.startDate = localAt(9, 9);
    expected.endDate = localAt(9, 11);
    expected.category = "home";
    expected.colorIndex = 1;
    expected.isPinned = false;
    expected.pinnedWeekday = 5;
    expected.tags = {};
    expected.sortOrder = -1.0;
    expected.spaceId = "space-2";
    EXPECT_EQ(c, expected);
    EXPECT_EQ(e.copyEvent({.pinnedWeekday = std::nullopt}).pinnedWeekday, 3);
}

TEST(RecordsTest, UserSettingsDefaultsAndCopy)
{
    const UserSettings s;
    EXPECT_TRUE(s.darkMode);
    EXPECT_EQ(s.accentColor, 0xFF8B5CF6); // an opaque ARGB value needs 64 bits
    EXPECT_TRUE(s.shortcutOverrides.isEmpty());

    const UserSettings themed = s.copyUserSettings({.themeId = "nord", .customPalette = "p"});
    // Passing none keeps the theme, and the palette set one step earlier must survive a second
    // copy.
    const UserSettings c = themed.copyUserSettings({.themeId = std::nullopt});
    EXPECT_EQ(c.themeId, "nord");
    EXPECT_EQ(c.customPalette, "p");

    // A copy owns its map: a change to the copy's map leaves the source alone.
    UserSettings withMap = sampleSettings().copyUserSettings();
    withMap.shortcutOverrides.insert("home.redo", "x");
    EXPECT_EQ(sampleSettings().shortcutOverrides.size(), 1);
}

TEST(RecordsTest, StatsAndFolderCopies)
{
    // The sample has 3 completed tasks. Only that count may change; the breakdown is carried over
    // and not recalculated.
    const DailyStats s = sampleStats().withTasksCompleted(10);
    EXPECT_EQ(s.tasksCompleted, 10);
    EXPECT_EQ(s.categoryBreakdown, sampleStats().categoryBreakdown);
    EXPECT_EQ(sampleFolder().folderWithSpace("space-9").spaceId, "space-9");
    EXPECT_EQ(sampleFolder().folderWithSpace("space-9").area, "board");
}

TEST(RecordsTest, LabelsAndCategoriesAreEqualByIdAndHashAlike)
{
    const Tag a = sampleTag();
    // Shares only the id with the first tag, while the third shares all but the id. Together they
    // show that the id alone decides.
    const Tag b {a.id, "other", 1, 2, std::nullopt};
    const Tag c {"tag-2", a.name, a.colorIndex, a.colorValue, a.boardId};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(qHash(a), qHash(b));
    // Equal tags must have equal hashes, or a set could keep both. QSet uses qHash and
    // std::unordered_set uses std::hash, so both are tried: three tags with two distinct ids leave
    // two entries.
    EXPECT_EQ(QSet<Tag>({a, b, c}).size(), 2);
    EXPECT_EQ(std::unordered_set<Tag>({a, b, c}).size(), 2u);

    const EventCategory x = sampleCategory();
    const EventCategory y {x.id, "Other", 11};
    EXPECT_EQ(x, y);
    EXPECT_NE(x, (EventCategory {"home", x.name, x.colorIndex}));
    EXPECT_EQ(std::unordered_set<EventCategory>({x, y}).size(), 1u);
}

// The node and event values match what the JSON readers fill in for missing keys, so a change to
// one side needs the same change on the other.
TEST(RecordsTest, ConstructorDefaults)
{
    const BrainstormNode n;
    EXPECT_EQ(n.cornerRadius, 12.0);
    EXPECT_EQ(n.strokeColorIndex, -1);
    EXPECT_EQ(n.fontSize, 12.0);
    EXPECT_EQ(n.opacity, 0.15);
    EXPECT_EQ(n.fillColorIndex, -1);
    EXPECT_EQ(Space().ownRole, "editor");
    EXPECT_EQ(Event().sortOrder, 0.0);
    EXPECT_FALSE(Event().isPinned);
}

} // namespace
} // namespace tav::model
