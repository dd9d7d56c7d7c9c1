/*
 * Checks the library's rules without any widget: how folders and brainstorms become one flat list
 * of tree rows, where a drop lands, which moves are allowed, what a deletion takes with it, and
 * which menu entries are offered. folder() and brainstorm() make small records, and describe()
 * turns the resulting rows into short strings so that a whole tree compares as one text. Most
 * tests loop over a local table of cases and add the case's name or input to a failure. The tests
 * share no state, so they can run in any order.
 */
#include "brainstorm/library/library_menus.h"
#include "brainstorm/library/library_rules.h"
#include "model/repositories/collapsed_folders_notifier.h"

#include <gtest/gtest.h>

namespace tav::brainstorm {
namespace {

using model::Brainstorm;
using model::Folder;
using Kind = TreeRow::Kind;

// An empty parent means the root. The area matters because the tree test passes its folders
// through brainstormFoldersOf(), and a folder made with "board" gets no row there.
Folder folder(const QString &id, std::optional<QString> parent = {},
    const QString &area = QStringLiteral("brainstorm"))
{
    Folder f;
    f.id = id;
    f.name = id;
    f.parentFolderId = std::move(parent);
    f.area = area;
    return f;
}

// An empty name falls back to the id. describe() prints ids only, so names matter just to the
// filter cases.
Brainstorm brainstorm(
    const QString &id, std::optional<QString> folderId = {}, const QString &name = QString())
{
    Brainstorm b;
    b.id = id;
    b.name = name.isEmpty() ? id : name;
    b.folderId = std::move(folderId);
    return b;
}

// One line per row: "F<depth>:<id>[+|-]<count>", "B<depth>:<id>[*]", "G<depth>:<folder>@<n>"
// (n brainstorms above the gap), "Z".
QStringList describe(const QList<TreeRow> &rows)
{
    QStringList out;
    for (const TreeRow &r : rows) {
        switch (r.kind) {
        case Kind::folder:
            out << QStringLiteral("F%1:%2%3%4")
                       .arg(r.depth)
                       .arg(r.folder.id, r.isCollapsed ? "+" : "-")
                       .arg(r.brainstormCount);
            break;
        case Kind::brainstorm:
            out << QStringLiteral("B%1:%2%3")
                       .arg(r.depth)
                       .arg(r.brainstorm.id, r.selected ? "*" : "");
            break;
        // A gap without a folder id belongs to the root and prints as "root", so no test folder
        // should use that id.
        case Kind::gap:
            out << QStringLiteral("G%1:%2@%3")
                       .arg(r.depth)
                       .arg(r.gapFolderId.value_or("root"))
                       .arg(r.gapPreceding.size());
            break;
        case Kind::dropOutZone:
            out << "Z";
            break;
        }
    }
    return out;
}

// The expected rows fix both order and counts. In the nested case folder a shows 1, for x alone,
// because y and w count for their own folder b. A list of n shown brainstorms has n + 1 gaps, so b
// with y and w gets gaps 0, 1 and 2, and the empty folder c still gets one to drop into. The
// root's own brainstorms and gaps follow all folders.
TEST(TreeRows, Building)
{
    struct Case
    {
        const char *name;
        QList<Folder> folders;
        QList<Brainstorm> brainstorms;
        std::optional<QString> selected;
        QString filter;
        QStringList collapsed;
        QStringList rows;
    };
    const QList<Folder> nested {folder("a"), folder("b", "a"), folder("c")};
    const QList<Brainstorm> spread {brainstorm("x", "a", "Idea one"), brainstorm("y", "b", "Plan"),
        brainstorm("z", {}, "Big IDEA"), brainstorm("w", "b", "ideas")};
    const Case cases[] = {
        {"empty space", {}, {}, {}, {}, {}, {"G0:root@0", "Z"}},
        {"subfolders first, then brainstorms one level deeper, selection", nested, spread,
            QString("y"), {}, {},
            {"F0:a-1", "F1:b-2", "G2:b@0", "B2:y*", "G2:b@1", "B2:w", "G2:b@2", "G1:a@0", "B1:x",
                "G1:a@1", "F0:c-0", "G1:c@0", "G0:root@0", "B0:z", "G0:root@1", "Z"}},
        {"collapsed folder keeps its row and count, hides its subtree", nested, spread, {}, {},
            {"a"}, {"F0:a+1", "F0:c-0", "G1:c@0", "G0:root@0", "B0:z", "G0:root@1", "Z"}},
        {"filter trimmed and case-blind hides brainstorms only, counts the matches", nested, spread,
            {}, "  IDEA ", {},
            {"F0:a-1", "F1:b-1", "G2:b@0", "B2:w", "G2:b@1", "G1:a@0", "B1:x", "G1:a@1", "F0:c-0",
                "G1:c@0", "G0:root@0", "B0:z", "G0:root@1", "Z"}},
        {"unknown, deleted and board parents put rows at the root",
            {folder("a", "gone"), folder("k", {}, "board")},
            {brainstorm("x", "gone"), brainstorm("y", "k")}, {}, {}, {},
            {"F0:a-0", "G1:a@0", "G0:root@0", "B0:x", "G0:root@1", "B0:y", "G0:root@2", "Z"}},
        {"folders that are each other's parent get no row",
            {folder("p", "q"), folder("q", "p"), folder("r")}, {brainstorm("x", "p")}, {}, {}, {},
            {"F0:r-0", "G1:r@0", "G0:root@0", "Z"}},
    };
    for (const Case &c : cases) {
        // The area filter runs first, as buildTreeRows() gets only its result. That is how y,
        // stored in the board folder k, ends up at the root.
        const QList<Folder> folders = brainstormFoldersOf(c.folders);
        // Joined into one string, a mismatch prints the whole tree instead of a single differing
        // element.
        EXPECT_EQ(describe(buildTreeRows(folders, c.brainstorms, c.selected, c.filter, c.collapsed))
                      .join(' ')
                      .toStdString(),
            c.rows.join(' ').toStdString())
            << c.name;
    }
}

// A gap knows the brainstorms above it, and the drop position is their number without the dragged
// one, which leaves its old place. For A into gap 2 the list above is A and B, so the position is
// 1. A brainstorm from elsewhere is not in that list, so the same gap gives 2.
TEST(TreeRows, GapPositionLeavesOutTheDraggedBrainstorm)
{
    const QList<Brainstorm> abc {brainstorm("A", "f"), brainstorm("B", "f"), brainstorm("C", "f")};
    const QList<TreeRow> rows = buildTreeRows({folder("f")}, abc, {}, {}, {});
    QList<TreeRow> gaps;
    // The root adds a gap of its own, which must not shift the indexes used in the cases.
    for (const TreeRow &r : rows)
        if (r.kind == Kind::gap && r.gapFolderId == QString("f"))
            gaps << r;
    // Three brainstorms make four gaps. The test has to stop here on another count, because the
    // cases index up to gap 3.
    ASSERT_EQ(gaps.size(), 4);
    struct Case
    {
        const char *dragged;
        int gap;
        qsizetype position;
    };
    const Case cases[] = {
        {"A", 2, 1}, // between B and C, from above
        {"C", 0, 0}, // before A, from below
        {"C", 1, 1}, // between A and B
        {"B", 2, 1}, // right after itself: stays
        {"other", 2, 2}, // from another folder
        {"A", 3, 2}, // at the end
    };
    for (const Case &c : cases)
        EXPECT_EQ(gapDropPosition(gaps[c.gap], c.dragged), c.position)
            << c.dragged << " into gap " << c.gap;
}

// A payload is a bare brainstorm id unless it starts with "folder:". The prefix keeps the two
// kinds apart when a folder and a brainstorm share an id, so a folder row refuses only its own
// folder payload.
TEST(DropRules, WhatEachTargetTakes)
{
    EXPECT_EQ(parsePayload("folder:f1").isFolder, true);
    EXPECT_EQ(parsePayload("folder:f1").id, "f1");
    EXPECT_EQ(parsePayload("b1").isFolder, false);
    EXPECT_EQ(parsePayload("b1").id, "b1");
    EXPECT_EQ(folderPayload("f1"), "folder:f1");

    EXPECT_FALSE(folderRowAccepts("folder:f1", "f1"));
    EXPECT_TRUE(folderRowAccepts("folder:f2", "f1"));
    EXPECT_TRUE(folderRowAccepts("b1", "f1"));
    EXPECT_TRUE(folderRowAccepts("f1", "f1")) << "a brainstorm whose id happens to match";
    EXPECT_TRUE(gapAccepts("b1"));
    EXPECT_FALSE(gapAccepts("folder:f1"));
}

TEST(DropRules, FolderMoves)
{
    // root -> a -> b -> c; d alone; p <-> q loop.
    const QList<Folder> folders {folder("a"), folder("b", "a"), folder("c", "b"), folder("d"),
        folder("p", "q"), folder("q", "p")};
    struct Case
    {
        const char *folder;
        std::optional<QString> parent;
        bool allowed;
    };
    // A move is refused when the new parent is the folder itself or lies below it: above c come b
    // and then a, so a cannot go under c. An unknown folder cannot move, but an unknown parent is
    // accepted. Putting d under p must end although p and q point at each other, and it is allowed
    // because d is not in that loop.
    const Case cases[] = {
        {"a", QString("a"), false},
        {"a", QString("c"), false},
        {"a", QString("b"), false},
        {"missing", {}, false},
        {"c", QString("a"), true},
        {"c", std::nullopt, true},
        {"a", QString("d"), true},
        {"a", QString("gone"), true},
        {"d", QString("p"), true},
        {"p", QString("q"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(canMoveFolder(folders, c.folder, c.parent), c.allowed)
            << c.folder << " under " << c.parent.value_or("root").toStdString();
}

TEST(Deletion, DoomedSetsAndReselection)
{
    const QList<Folder> folders {
        folder("top"), folder("mid", "top"), folder("low", "mid"), folder("other")};
    // The deleted folder comes first, followed by its descendants level by level.
    EXPECT_EQ(doomedFolderIds(folders, "top"), (QStringList {"top", "mid", "low"}));
    EXPECT_EQ(doomedFolderIds(folders, "low"), (QStringList {"low"}));
    // A stored loop ends when nothing new is found.
    EXPECT_EQ(doomedFolderIds({folder("p", "q"), folder("q", "p")}, "p"), (QStringList {"p", "q"}));

    const QList<Brainstorm> list {brainstorm("r1"), brainstorm("b3", "low"),
        brainstorm("b1", "top"), brainstorm("o1", "other")};
    // The result follows the order of the brainstorm list, not of the folders, so b3 from the
    // deepest folder comes before b1. r1 has no folder and is spared.
    const QStringList doomed = doomedBrainstormIds(list, doomedFolderIds(folders, "top"));
    EXPECT_EQ(doomed, (QStringList {"b3", "b1"}));

    struct Case
    {
        std::optional<QString> selected;
        QList<Brainstorm> list;
        QStringList doomed;
        std::optional<QString> after;
    };
    // A surviving selection stays as it is, and no selection stays none. If the selected
    // brainstorm is doomed, the first one in the list that is not doomed takes over, or none if
    // nothing is left.
    const Case cases[] = {
        {QString("b1"), list, doomed, QString("r1")},
        {QString("o1"), list, doomed, QString("o1")},
        {std::nullopt, list, doomed, std::nullopt},
        {QString("b1"), {brainstorm("b1", "top")}, {"b1"}, std::nullopt},
        // Deleting one brainstorm: the first other one, whatever its folder.
        {QString("r1"), list, {"r1"}, QString("b3")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(selectionAfterDeleting(c.selected, c.list, c.doomed), c.after)
            << c.selected.value_or("none").toStdString();
}

// Toggling appends an id that is missing and removes one that is present. Removing an absent id
// changes nothing.
TEST(Collapse, ToggleAndExpandKeepInsertionOrder)
{
    EXPECT_EQ(model::toggledCollapsed({"a", "b"}, "c"), (QStringList {"a", "b", "c"}));
    EXPECT_EQ(model::toggledCollapsed({"a", "b", "c"}, "b"), (QStringList {"a", "c"}));
    EXPECT_EQ(model::withoutCollapsed({"a", "b"}, "a"), (QStringList {"b"}));
    EXPECT_EQ(model::withoutCollapsed({"a"}, "z"), (QStringList {"a"}));
}

// An empty optional means the dialog refuses the input. Three spaces trim to nothing and are
// refused as a folder name, while a brainstorm refuses only a truly empty text.
TEST(DialogNames, FolderTrimsAndRefusesBlanksBrainstormKeepsTyping)
{
    struct Case
    {
        QString typed;
        std::optional<QString> folder;
        std::optional<QString> brainstorm;
    };
    const Case cases[] = {
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, QString("   ")},
        {"  Plans ", QString("Plans"), QString("  Plans ")},
        {"Ideas", QString("Ideas"), QString("Ideas")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(folderDialogName(c.typed), c.folder) << c.typed.toStdString();
        EXPECT_EQ(brainstormDialogName(c.typed), c.brainstorm) << c.typed.toStdString();
    }
}

// The menus as the user reads them: labels in order, "--" for a divider, "!" before a danger.
QStringList shown(const QList<ui::MenuEntry> &entries)
{
    QStringList out;
    for (const ui::MenuEntry &e : entries)
        out << (e.divider ? QStringLiteral("--") : (e.danger ? "!" : "") + e.value);
    return out;
}

// With the first argument true, rename and delete go together with their dividers, so no divider
// is left at the end. The second argument adds the file entries, but when both are true the folder
// menu gets import and not export.
TEST(Menus, EntriesAndDividers)
{
    // Until the file exchange is there, import and export are left out.
    EXPECT_EQ(shown(folderMenuEntries(false)),
        (QStringList {"newBrainstorm", "newFolder", "--", "rename", "--", "!delete"}));
    EXPECT_EQ(shown(folderMenuEntries(true)), (QStringList {"newBrainstorm", "newFolder"}));
    EXPECT_EQ(shown(newMenuEntries()), (QStringList {"brainstorm", "folder"}));
    EXPECT_EQ(
        shown(brainstormMenuEntries()), (QStringList {"rename", "duplicate", "--", "!delete"}));

    EXPECT_EQ(shown(folderMenuEntries(false, true)),
        (QStringList {
            "newBrainstorm", "newFolder", "import", "export", "--", "rename", "--", "!delete"}));
    EXPECT_EQ(shown(folderMenuEntries(true, true)),
        (QStringList {"newBrainstorm", "newFolder", "import"}));
    EXPECT_EQ(shown(newMenuEntries(true)), (QStringList {"brainstorm", "folder", "--", "import"}));
    EXPECT_EQ(shown(brainstormMenuEntries(true)),
        (QStringList {"rename", "duplicate", "export", "--", "!delete"}));
    EXPECT_EQ(brainstormMenuEntries(true)[2].label, QStringLiteral("Export\u2026"));
}

// The first dot needs 9 px and each further one 6 px, so three take 9 + 6 + 6 = 21. From there on
// the width stays the same, and with nobody present no room is taken.
TEST(Presence, BadgeWidthDrawsAtMostThreeDots)
{
    const std::pair<qsizetype, int> cases[] = {{0, 0}, {1, 9}, {2, 15}, {3, 21}, {7, 21}};
    for (const auto &[coViewers, width] : cases)
        EXPECT_EQ(presenceBadgeWidth(coViewers), width) << coViewers;
}

} // namespace
} // namespace tav::brainstorm
