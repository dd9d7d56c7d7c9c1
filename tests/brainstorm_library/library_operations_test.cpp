/*
 * Checks what library operations do to folders, brainstorms, nodes, the selection and the set of
 * collapsed folders. A test puts records into the repositories, calls build(), runs an operation
 * and then reads the stores back. Tests that run through a table clear the brainstorms at the
 * start of each round, because all rounds share one fixture and one profile. Where an operation
 * must be refused or have no effect, the lengths of the profile's files are compared before and
 * after.
 */
#include "brainstorm/library/library_operations.h"
#include "brainstorm/library/library_rules.h"
#include "model/repositories/collapsed_folders_notifier.h"
#include "operations_fixture.h"

namespace tav::brainstorm {
namespace {

using model::Brainstorm;
using model::Folder;

class LibraryOperationsTest : public model::testing::OperationsFixture
{
protected:
    // The ids and orders of the folder's brainstorms as the tree lists them.
    QStringList listed(const std::optional<QString> &folderId)
    {
        // Keeps the order of the store's own list, so a comparison checks the sorting as well as
        // the numbers.
        QStringList out;
        for (const Brainstorm &b : stores().brainstorms().value())
            if (b.folderId == folderId)
                out << QStringLiteral("%1=%2").arg(b.id).arg(b.order);
        return out;
    }
    std::optional<QString> parentOf(const QString &folderId)
    {
        // The folder must exist, because the result of find() is used unchecked. An empty answer
        // means the top level.
        return stores().folderRepository().find(folderId)->parentFolderId;
    }
    // Drops the brainstorm into the n-th gap of the folder's level, as the tree does.
    void dropIntoGap(const QString &dragged, const QString &folderId, int n)
    {
        // Nothing is passed as collapsed, so the folder's gaps are among the rows.
        const QList<TreeRow> rows = buildTreeRows(brainstormFoldersOf(stores().folders().value()),
            stores().brainstorms().value(), {}, {}, {});
        int seen = 0;
        for (const TreeRow &r : rows) {
            // The counter moves only for gaps of the wanted folder, since the earlier conditions
            // end the test first. With A, B and C in the folder, gap 0 lies before A and gap 2
            // between B and C.
            if (r.kind != TreeRow::Kind::gap || r.gapFolderId != folderId || seen++ != n)
                continue;
            // The position also depends on the dragged brainstorm, which leaves its old place. A
            // dropped into gap 2 ends up second, between B and C, not third.
            stores().brainstorms().moveBrainstormToFolder(
                dragged, r.gapFolderId, gapDropPosition(r, dragged));
            return;
        }
        FAIL() << "no gap " << n;
    }
};

TEST_F(LibraryOperationsTest, GapDropsRenumberTheFolder)
{
    struct Case
    {
        const char *dragged;
        int gap;
        QStringList after;
    };
    // The first two rows move down and up. The third drops B into the gap right behind itself,
    // which must leave the order as it was.
    const Case cases[] = {
        {"A", 2, {"B=10", "A=20", "C=30"}},
        {"C", 0, {"C=10", "A=20", "B=30"}},
        {"B", 2, {"A=10", "B=20", "C=30"}},
    };
    for (const Case &c : cases) {
        // Removes what the previous round left, so the three brainstorms start again at 10, 20 and
        // 30.
        for (const Brainstorm &b : stores().brainstormRepository().all())
            stores().brainstormRepository().remove(b.id);
        stores().folderRepository().put(folder("f", {}));
        stores().brainstormRepository().put(brainstorm("A", "f", 10));
        stores().brainstormRepository().put(brainstorm("B", "f", 20));
        stores().brainstormRepository().put(brainstorm("C", "f", 30));
        build();
        dropIntoGap(c.dragged, "f", c.gap);
        EXPECT_EQ(listed(QString("f")), c.after) << c.dragged << " into gap " << c.gap;
    }
}

TEST_F(LibraryOperationsTest, DropsOnFoldersAndTheRootZone)
{
    // The folders form a chain: a holds b, and b holds c.
    stores().folderRepository().put(folder("a", {}));
    stores().folderRepository().put(folder("b", "a"));
    stores().folderRepository().put(folder("c", "b"));
    stores().brainstormRepository().put(brainstorm("x", "a", 10));
    stores().brainstormRepository().put(brainstorm("y", "a", 20));
    build();

    // A brainstorm dropped on its own folder goes last there.
    dropOnFolder(stores(), "x", QString("a"));
    // The dropped brainstorm gets the highest other order plus one, 20 + 1 = 21. Unlike a drop
    // into a gap, this does not renumber the folder in tens.
    EXPECT_EQ(listed(QString("a")), (QStringList {"y=20", "x=21"}));

    // A folder dropped on its descendant stays; nothing is written.
    const auto before = fileLengths();
    // The "folder:" prefix tells a dragged folder from a brainstorm id. Since c lies below a, this
    // move would close a circle and cut the chain off from the top level.
    dropOnFolder(stores(), "folder:a", QString("c"));
    EXPECT_EQ(fileLengths(), before);
    EXPECT_EQ(parentOf("a"), std::nullopt);

    // Moving c up from b to a is allowed, although a was already above it.
    dropOnFolder(stores(), "folder:c", QString("a"));
    EXPECT_EQ(parentOf("c"), QString("a"));
    // An empty target is the root zone, so the folder moves to the top level.
    dropOnFolder(stores(), "folder:c", std::nullopt);
    EXPECT_EQ(parentOf("c"), std::nullopt);
    // None of the moves has lost or duplicated a folder.
    EXPECT_EQ(stores().folders().value().size(), 3);

    // A folder or brainstorm gone meanwhile changes nothing.
    const auto later = fileLengths();
    dropOnFolder(stores(), "folder:gone", QString("a"));
    dropOnFolder(stores(), "gone", QString("a"));
    EXPECT_EQ(fileLengths(), later);
}

TEST_F(LibraryOperationsTest, DeletingAFolderTreeTakesEverythingAndReselects)
{
    struct Case
    {
        const char *name;
        QString selected;
        // Decides whether "out", the one brainstorm outside the deleted tree, exists in this
        // round.
        bool keepOther;
        std::optional<QString> after;
    };
    // "in2" lies two levels below the deleted folder, so the first row also checks that the
    // deletion reaches the deepest folder. In the last row no brainstorm is left to select.
    const Case cases[] = {
        {"selected inside", "in2", true, QString("out")},
        {"selected outside", "out", true, QString("out")},
        {"nothing remains", "in1", false, std::nullopt},
    };
    for (const Case &c : cases) {
        // Also removes "out" from an earlier round, which the last case needs to be absent.
        for (const Brainstorm &b : stores().brainstormRepository().all())
            stores().brainstormRepository().remove(b.id);
        stores().folderRepository().put(folder("top", {}));
        stores().folderRepository().put(folder("mid", "top"));
        stores().folderRepository().put(folder("low", "mid"));
        stores().folderRepository().put(folder("keep", {}));
        stores().brainstormRepository().put(brainstorm("in1", "top", 1));
        stores().brainstormRepository().put(brainstorm("in2", "low", 2));
        if (c.keepOther)
            stores().brainstormRepository().put(brainstorm("out", "keep", 3));
        stores().nodeRepository().put(node("n1", "in1"));
        stores().nodeRepository().put(node("n2", "in2"));
        // Belongs to none of the deleted brainstorms, so it must survive in each round, even where
        // "out" itself does not exist.
        stores().nodeRepository().put(node("n3", "out"));
        build();
        stores().setSelectedBrainstormId(c.selected);

        deleteFolderTree(stores(), "top");

        EXPECT_EQ(ids(stores().folders().value()), QStringList {"keep"}) << c.name;
        EXPECT_EQ(
            ids(stores().brainstorms().value()), c.keepOther ? QStringList {"out"} : QStringList {})
            << c.name;
        EXPECT_EQ(ids(stores().nodeRepository().all()), QStringList {"n3"}) << c.name;
        // A selection outside the tree stays as it is; one inside it moves to what remains, or is
        // cleared.
        EXPECT_EQ(stores().selectedBrainstormId().value(), c.after) << c.name;
        // The other two nodes went with their brainstorms; this one is removed by hand so that the
        // next round starts without nodes.
        stores().nodeRepository().remove("n3");
    }
}

TEST_F(LibraryOperationsTest, DeletingABrainstormReselects)
{
    struct Case
    {
        const char *name;
        QString deleted;
        QString selected;
        QStringList list;
        std::optional<QString> after;
    };
    // With a, b and c listed and a deleted, the selection goes to b, the first one left. If only c
    // is left, it is taken although it lies in another folder.
    const Case cases[] = {
        {"selected, first other of the list", "a", "a", {"a", "b", "c"}, QString("b")},
        {"selected, other folder", "b", "b", {"b", "c"}, QString("c")},
        {"not selected", "b", "a", {"a", "b"}, QString("a")},
        {"the only one", "a", "a", {"a"}, std::nullopt},
    };
    for (const Case &c : cases) {
        for (const Brainstorm &b : stores().brainstormRepository().all())
            stores().brainstormRepository().remove(b.id);
        stores().folderRepository().put(folder("f", {}));
        // Only "c" goes into the folder; the others are at the top level.
        for (const QString &id : c.list)
            stores().brainstormRepository().put(
                brainstorm(id, id == "c" ? "f" : std::optional<QString>(), 1));
        stores().nodeRepository().put(node("n", c.deleted));
        build();
        stores().setSelectedBrainstormId(c.selected);
        // Taken before the deletion, so the list still contains the deleted brainstorm, and the
        // reselection has to skip it.
        const QList<Brainstorm> atMenu = stores().brainstorms().value();

        deleteBrainstormAndReselect(stores(), c.deleted, c.deleted == c.selected, atMenu);

        EXPECT_FALSE(ids(stores().brainstorms().value()).contains(c.deleted)) << c.name;
        // The one node of the round belonged to the deleted brainstorm and must go with it.
        EXPECT_TRUE(stores().nodeRepository().all().isEmpty()) << c.name;
        EXPECT_EQ(stores().selectedBrainstormId().value(), c.after) << c.name;
    }
}

TEST_F(LibraryOperationsTest, CreatingFromTheDialogsExpandsAndSelects)
{
    stores().folderRepository().put(folder("f", {}));
    stores().brainstormRepository().put(brainstorm("old", "f", 10));
    build();
    model::CollapsedFoldersNotifier &collapsed = model::CollapsedFoldersNotifier::of(stores());
    // "x" names no folder of this test. It shows that opening "f" takes out just that one id and
    // keeps the rest of the set.
    collapsed.saveCollapsedFolders({"f", "x"});

    const auto made = createBrainstormFromDialog(stores(), collapsed, " Ideas", QString("f"));
    ASSERT_TRUE(made);
    // The name is stored as it was given, with its leading space.
    EXPECT_EQ(made->name, " Ideas");
    EXPECT_EQ(collapsed.value(), QStringList {"x"});
    EXPECT_EQ(stores().selectedBrainstormId().value(), made->id);
    const QList<TreeRow> rows = buildTreeRows(brainstormFoldersOf(stores().folders().value()),
        stores().brainstorms().value(), stores().selectedBrainstormId().value(), {},
        collapsed.value());
    // The folder's own row and its first gap come before it, so the first brainstorm of the folder
    // is at index 2. The older one has order 10 and follows.
    EXPECT_EQ(rows[2].brainstorm.id, made->id) << "order 0 lists it first in the folder";
    EXPECT_TRUE(rows[2].selected);

    // Collapsed again, because creating a subfolder must open its parent too.
    collapsed.saveCollapsedFolders({"f"});
    const auto sub = createFolderFromDialog(stores(), collapsed, "Sub", QString("f"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->parentFolderId, QString("f"));
    EXPECT_EQ(sub->area, "brainstorm");
    EXPECT_TRUE(collapsed.value().isEmpty());

    stores().folders().renameFolder("f", "f");
    EXPECT_EQ(stores().folderRepository().find("f")->name, "f");
    stores().folders().renameFolder("f", "Renamed");
    EXPECT_EQ(stores().folderRepository().find("f")->name, "Renamed");
    const auto before = fileLengths();
    // Renaming a folder that does not exist must write nothing.
    stores().folders().renameFolder("gone", "Renamed");
    EXPECT_EQ(fileLengths(), before);
}

TEST_F(LibraryOperationsTest, ViewerChangesNothing)
{
    model::Space team;
    team.id = "team";
    team.name = "Team";
    // The role "viewer" makes the space read-only for the account with this address.
    team.members = {model::SpaceMember {"u1", "Ann", "ann@x.org", "viewer", false, std::nullopt}};
    stores().spaceRepository().put(team);
    stores().folderRepository().put(folder("a", {}, "team"));
    stores().folderRepository().put(folder("b", {}, "team"));
    stores().brainstormRepository().put(brainstorm("x", "a", 1, "team"));
    stores().brainstormRepository().put(brainstorm("y", {}, 2, "team"));
    build();
    stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
    stores().setCurrentSpace("team");
    stores().setSelectedBrainstormId(QStringLiteral("x"));
    // The account and the space must both be set for this to hold. It is asserted because the
    // refusals below would prove nothing in a space that can be written.
    ASSERT_TRUE(stores().isCurrentSpaceReadOnly());
    model::CollapsedFoldersNotifier &collapsed = model::CollapsedFoldersNotifier::of(stores());
    // Measured after the preparation, so that only the refused operations lie between the two
    // measurements.
    const auto before = fileLengths();

    dropOnFolder(stores(), "folder:a", QString("b"));
    dropOnFolder(stores(), "x", QString("b"));
    stores().folders().renameFolder("a", "New");
    updateBrainstorm(stores(), brainstorm("x", "b", 5, "team"));
    EXPECT_FALSE(createBrainstormFromDialog(stores(), collapsed, "New", QString("a")));
    // A refused deletion leaves the selection on the brainstorm that is still there.
    deleteFolderTree(stores(), "a");
    // Passes true for "was selected", so a reselection that did not check for the refusal would
    // move the selection away from "x".
    deleteBrainstormAndReselect(stores(), "x", true, stores().brainstorms().value());
    EXPECT_EQ(stores().selectedBrainstormId().value(), QString("x"));

    EXPECT_EQ(fileLengths(), before);
}

TEST_F(LibraryOperationsTest, CollapsedSetSurvivesAReopen)
{
    build();
    {
        // A separate notifier in its own block, gone before the profile is closed.
        model::CollapsedFoldersNotifier first(stores());
        EXPECT_TRUE(first.value().isEmpty());
        // The second toggle of "a" takes it out again, which leaves b and c in the order they were
        // added. Expanding an id that is not in the set changes nothing.
        first.toggleFolderCollapsed("b");
        first.toggleFolderCollapsed("a");
        first.toggleFolderCollapsed("c");
        first.toggleFolderCollapsed("a");
        first.expandBrainstormFolder("missing");
        EXPECT_EQ(first.value(), (QStringList {"b", "c"}));
    }
    m_profiles->close();
    m_profiles->open(QStringLiteral("1000"));
    build();
    // A new object has no memory of the first, so its value must come from what the profile kept.
    model::CollapsedFoldersNotifier second(stores());
    EXPECT_EQ(second.value(), (QStringList {"b", "c"}));
    // Callers that ask for the notifier of the same stores share one object, so a change made
    // through one is seen by the others.
    EXPECT_EQ(&model::CollapsedFoldersNotifier::of(stores()),
        &model::CollapsedFoldersNotifier::of(stores()));
}

TEST_F(LibraryOperationsTest, CollapsedSetFollowsTheOpenProfile)
{
    build();
    // The same reference is used through the profile changes below, so the notifier itself has to
    // load the other set.
    model::CollapsedFoldersNotifier &collapsed = model::CollapsedFoldersNotifier::of(stores());
    collapsed.toggleFolderCollapsed("a");
    // Counting starts after the first toggle, so closing one profile and opening the other must
    // account for exactly one change.
    int changes = 0;
    QObject::connect(&collapsed, &NotifierBase::changed, [&changes] { ++changes; });

    // Another profile has its own set; switching spaces inside one profile reads nothing.
    m_profiles->close();
    m_profiles->open(QStringLiteral("2000"));
    build();
    EXPECT_TRUE(collapsed.value().isEmpty());
    EXPECT_EQ(changes, 1);
    collapsed.toggleFolderCollapsed("z");
    stores().setCurrentSpace("elsewhere");
    EXPECT_EQ(collapsed.value(), QStringList {"z"});

    m_profiles->close();
    m_profiles->open(QStringLiteral("1000"));
    build();
    // The first profile still has its own set; the "z" added in the second did not reach it.
    EXPECT_EQ(collapsed.value(), QStringList {"a"});
}

} // namespace
} // namespace tav::brainstorm
