/*
 * Drives a shown brainstorm tree with simulated mouse, key and drag events and checks the rows,
 * menus and dialogs as well as what reaches the stores. SetUp() stores folder f with subfolder g
 * and brainstorms A and B in it, and R at the root; makeTree() then builds and shows the tree over
 * those stores. The tree's callbacks and its drag starter only record into members such as
 * m_selected and m_dragged, which the tests read back. A test that needs the viewer role calls
 * becomeViewer() before makeTree(). Rows can be replaced after a change, so tests fetch them again
 * through row().
 */
#include "brainstorm/library/brainstorm_tree.h"
#include "brainstorm/library/library_dialogs.h"
#include "brainstorm/library/library_menus.h"
#include "brainstorm/library/library_rows.h"
#include "model/repositories/collapsed_folders_notifier.h"
#include "operations_fixture.h"
#include "ui/presence/item_presence_badge.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QWidgetAction>

namespace tav::brainstorm {
namespace {

using model::Brainstorm;

class LibraryWidgetsTest : public model::testing::OperationsFixture
{
protected:
    void SetUp() override
    {
        // stores() comes from the base fixture, so its set-up runs before the first record is put.
        OperationsFixture::SetUp();
        stores().folderRepository().put(folder("f", {}));
        stores().folderRepository().put(folder("g", "f"));
        stores().brainstormRepository().put(brainstorm("A", "f", 10));
        stores().brainstormRepository().put(brainstorm("B", "f", 20));
        stores().brainstormRepository().put(brainstorm("R", std::nullopt, 10));
    }
    void TearDown() override
    {
        // The order matters: open menus go first, then the tree, which refers to the stores, and
        // the base fixture last.
        closePopups();
        m_tree.reset();
        OperationsFixture::TearDown();
    }

    // Builds the stores' state before the tree reads it. The tree is owned by m_tree, so the
    // returned reference is valid until the next reset or makeTree().
    BrainstormTree &makeTree()
    {
        build();
        m_tree = std::make_unique<BrainstormTree>(stores(),
            BrainstormTree::Callbacks {[this](const QString &id) { m_selected << id; },
                [this](const std::optional<QString> &f) { m_newIn << f.value_or("root"); }});
        // Takes the place of a real drag, which would block the test in its own event loop until
        // the button is released. Payload, card and hot spot are kept for the checks.
        m_tree->setDragStarter(
            [this](QWidget *, const QString &payload, const QPixmap &card, const QPoint &hotSpot) {
                m_dragged << payload;
                m_card = card;
                m_hotSpot = hotSpot;
            });
        m_tree->resize(260, 600);
        m_tree->show();
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function must return a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_tree.get()));
        return *m_tree;
    }
    // Finds the visible row of the given type and object name, or returns null. Null is a normal
    // answer here: the tests use it to show that a collapsed folder hides its contents.
    template <typename Row> Row *row(const QString &name)
    {
        // New rows show and old ones go with the next round of events.
        QCoreApplication::processEvents();
        // Outside a running event loop processEvents() leaves objects passed to deleteLater()
        // alive, so their deletion is sent explicitly. Otherwise an outdated row could still be
        // found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (Row *r : m_tree->findChildren<Row *>(name))
            if (r->isVisible())
                return r;
        return nullptr;
    }
    // Puts the current account into a team with the role "viewer" and makes that team the current
    // space. The member's e-mail address and the account's must match, as that ties the role to
    // the user. The closing assertion guards the tests that rely on a read-only space.
    void becomeViewer()
    {
        model::Space team;
        team.id = "team";
        team.name = "Team";
        team.members
            = {model::SpaceMember {"u1", "Ann", "ann@x.org", "viewer", false, std::nullopt}};
        stores().spaceRepository().put(team);
        // The records were stored for another space. They move to the team so that the tree still
        // has the same rows once the team is current.
        for (Brainstorm b : stores().brainstormRepository().all()) {
            b.spaceId = "team";
            stores().brainstormRepository().put(b);
        }
        for (model::Folder f : stores().folderRepository().all()) {
            f.spaceId = "team";
            stores().folderRepository().put(f);
        }
        build();
        stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
        stores().setCurrentSpace("team");
        ASSERT_TRUE(stores().isCurrentSpaceReadOnly());
    }
    // Popups can be stacked, and closing the top one makes the next one active, hence the loop.
    static void closePopups()
    {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }
    // Sends a drag of the data over the target and drops it; whether the target took it.
    static bool dropOn(QWidget *target, QMimeData *data)
    {
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A target that refuses the enter event never gets the drop, just as in a real drag. The
        // caller keeps ownership of the data.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    // Sends only the enter event and leaves the real pointer alone. No leave event follows, so the
    // row stays hovered for the checks after it.
    static void hover(QWidget *row)
    {
        QEnterEvent enter(
            QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)), row->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(row, &enter);
    }
    // The heights of the entries as the open menu lays them out (dividers are the short ones).
    static QList<int> entryHeights(QMenu *menu)
    {
        QList<int> out;
        for (QAction *action : menu->actions())
            out << menu->actionGeometry(action).height();
        return out;
    }

    // Clicks the menu's entry at the index and lets its action run.
    static void choose(QMenu *menu, int index)
    {
        // The index counts dividers too. The click goes to the widget inside the action, so an
        // action that is no QWidgetAction stops the helper here.
        auto *entry = qobject_cast<QWidgetAction *>(menu->actions().at(index));
        ASSERT_TRUE(entry);
        QTest::mouseClick(entry->defaultWidget(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<BrainstormTree> m_tree;
    QStringList m_selected;
    QStringList m_newIn;
    QStringList m_dragged;
    QPixmap m_card;
    QPoint m_hotSpot;
};

TEST_F(LibraryWidgetsTest, LongPressDragsShortPressSelects)
{
    makeTree();
    BrainstormRow *a = row<BrainstormRow>("brainstormRow:A");
    ASSERT_TRUE(a);
    // A brainstorm row starts its drag after 200 ms and a folder row after 500 ms.
    EXPECT_EQ(a->longPressMs(), 200);
    EXPECT_EQ(row<BrainstormFolderRow>("folderRow:f")->longPressMs(), 500);

    // Press and release follow each other at once, well within 200 ms, so this is a click.
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(m_selected, QStringList {"A"});
    EXPECT_TRUE(m_dragged.isEmpty());
    EXPECT_FALSE(a->longPressRunning());

    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_TRUE(a->longPressRunning());
    // Polls for up to two seconds, so a slow machine does not fail the test while the 200 ms timer
    // is still running.
    QTRY_COMPARE_WITH_TIMEOUT(m_dragged, QStringList {"A"}, 2000);
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(m_selected, QStringList {"A"}) << "the release after a drag selects nothing";

    BrainstormFolderRow *f = row<BrainstormFolderRow>("folderRow:f");
    QTest::mousePress(f, Qt::LeftButton, {}, QPoint(40, 10));
    // The list still holds the first drag. The folder's entry carries the "folder:" prefix that
    // tells it from a brainstorm id.
    QTRY_COMPARE_WITH_TIMEOUT(m_dragged, (QStringList {"A", "folder:f"}), 2000);
}

TEST_F(LibraryWidgetsTest, ViewerGetsNoDragAndNoFolderMenu)
{
    becomeViewer();
    makeTree();
    BrainstormRow *a = row<BrainstormRow>("brainstormRow:A");
    ASSERT_TRUE(a);
    // The long-press timer does not even start for a viewer, yet the release still selects the
    // row.
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_FALSE(a->longPressRunning());
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(m_selected, QStringList {"A"});

    BrainstormFolderRow *f = row<BrainstormFolderRow>("folderRow:f");
    QTest::mousePress(f, Qt::RightButton, {}, QPoint(40, 10));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The plus button of a hovered folder row is offered to a viewer too.
    hover(f);
    // The hover has to come first, since the plus button belongs to a hovered row. A click
    // elsewhere on the row would toggle the folder.
    QTest::mouseClick(f, Qt::LeftButton, {}, f->plusButtonRect().center());
    auto *plusMenu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(plusMenu);
    // Two full entries and no divider: a viewer gets the entries that create something, but
    // neither rename nor delete.
    EXPECT_EQ(entryHeights(plusMenu), (QList<int> {48, 48}));
    const QRect plus = f->plusButtonRect();
    EXPECT_EQ(plusMenu->pos(), f->mapToGlobal(QPoint(plus.left(), plus.top() + plus.height() + 4)))
        << "4 px under the plus button";
    EXPECT_FALSE(f->row().isCollapsed) << "the plus button does not toggle the folder";
    closePopups();
    // The brainstorm menu is offered whatever the edit right.
    QTest::mousePress(a, Qt::RightButton, {}, QPoint(40, 10));
    EXPECT_NE(QApplication::activePopupWidget(), nullptr);
    closePopups();
    EXPECT_TRUE(m_dragged.isEmpty());
}

TEST_F(LibraryWidgetsTest, CollapsedFolderSurvivesARestart)
{
    makeTree();
    // A click on the row itself toggles the folder. The checks below fetch the rows anew, because
    // A's row is gone afterwards.
    QTest::mouseClick(row<BrainstormFolderRow>("folderRow:f"), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(row<BrainstormRow>("brainstormRow:A"), nullptr);
    EXPECT_TRUE(row<BrainstormFolderRow>("folderRow:f")->row().isCollapsed);

    // A new application over the same profile.
    m_tree.reset();
    // Torn down from the user to the used: the tree is already gone, then the stores, then the
    // profile. The same profile id is opened again, so the collapsed state can only come from what
    // was saved.
    m_stores.reset();
    m_profiles->close();
    m_profiles->open(QStringLiteral("1000"));
    m_stores = std::make_unique<model::Stores>(m_engine, m_clock);
    makeTree();
    ASSERT_TRUE(row<BrainstormFolderRow>("folderRow:f"));
    EXPECT_TRUE(row<BrainstormFolderRow>("folderRow:f")->row().isCollapsed);
    EXPECT_EQ(row<BrainstormRow>("brainstormRow:A"), nullptr);
    // The second click starts from the restored state, so it must expand the folder and bring A
    // back.
    QTest::mouseClick(row<BrainstormFolderRow>("folderRow:f"), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_NE(row<BrainstormRow>("brainstormRow:A"), nullptr);
}

TEST_F(LibraryWidgetsTest, OnlyOurDragTypeMovesAnything)
{
    makeTree();
    // The text "R" would be a valid payload for brainstorm R. It is refused for its data type
    // alone, and R stays at the root. No drag object takes over the data, so the test frees it.
    auto *plain = new QMimeData;
    plain->setText("R");
    EXPECT_FALSE(dropOn(row<BrainstormFolderRow>("folderRow:f"), plain));
    delete plain;
    EXPECT_EQ(stores().brainstormRepository().find("R")->folderId, std::nullopt);

    std::unique_ptr<QMimeData> ours(libraryDragData("R"));
    EXPECT_TRUE(dropOn(row<BrainstormFolderRow>("folderRow:g"), ours.get()));
    EXPECT_EQ(stores().brainstormRepository().find("R")->folderId, QString("g"));

    // A folder on itself is refused; on the root zone it leaves its parent.
    std::unique_ptr<QMimeData> folderG(libraryDragData("folder:g"));
    EXPECT_FALSE(dropOn(row<BrainstormFolderRow>("folderRow:g"), folderG.get()));
    // Gaps take brainstorms only, so whichever gap is found first will do.
    EXPECT_FALSE(dropOn(m_tree->findChildren<BrainstormDropGap *>().first(), folderG.get()));
    EXPECT_TRUE(dropOn(row<FolderDropOutZone>("dropOutZone"), folderG.get()));
    EXPECT_EQ(stores().folderRepository().find("g")->parentFolderId, std::nullopt);
}

TEST_F(LibraryWidgetsTest, NameDialogs)
{
    BrainstormTree &tree = makeTree();
    // Folder f starts collapsed so that the check further down can show that adding a subfolder
    // expands it.
    model::CollapsedFoldersNotifier::of(stores()).saveCollapsedFolders({"f"});

    // Blanks keep the folder dialog open; a trimmed name is saved under the parent.
    LibraryDialog *folderDialog = openFolderDialog(tree, std::nullopt, QString("f"));
    // The guard turns null when the dialog is deleted, which tells an open dialog from a finished
    // one without touching a dangling pointer.
    QPointer<LibraryDialog> guard(folderDialog);
    EXPECT_EQ(folderDialog->windowTitle(), "New folder");
    EXPECT_EQ(folderDialog->field()->placeholderText(), "Folder name");
    folderDialog->field()->setText("   ");
    QTest::keyClick(folderDialog->field(), Qt::Key_Return);
    ASSERT_TRUE(guard);
    EXPECT_TRUE(folderDialog->isVisible());
    folderDialog->field()->setText("  Plans ");
    QTest::keyClick(folderDialog->field(), Qt::Key_Return);
    // The dialog is deleted later, not within the key press, so the pending deletion is sent
    // before the guard is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    bool found = false;
    // The new folder's id is not known here, so it is looked up by its trimmed name and its
    // parent.
    for (const model::Folder &f : stores().folders().value())
        if (f.name == "Plans" && f.parentFolderId == QString("f"))
            found = true;
    EXPECT_TRUE(found);
    EXPECT_FALSE(model::CollapsedFoldersNotifier::of(stores()).value().contains("f"));

    // The rename of a brainstorm keeps blanks as typed and ignores Enter.
    LibraryDialog *rename
        = openRenameBrainstormDialog(tree, *stores().brainstormRepository().find("A"));
    QPointer<LibraryDialog> renameGuard(rename);
    EXPECT_EQ(rename->field()->text(), "A");
    rename->field()->setText("  ");
    QTest::keyClick(rename->field(), Qt::Key_Return);
    EXPECT_TRUE(renameGuard && rename->isVisible());
    // Only the button confirms here. Two blanks are a valid brainstorm name and are stored
    // untrimmed.
    QTest::mouseClick(rename->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(stores().brainstormRepository().find("A")->name, "  ");

    // New brainstorm in a folder: created first in it and selected.
    LibraryDialog *create = openNewBrainstormDialog(&tree, stores(), QString("f"));
    EXPECT_EQ(create->field()->placeholderText(), "Brainstorm name");
    create->field()->setText("Ideas");
    QTest::mouseClick(create->confirmButton(), Qt::LeftButton);
    // The selection in the stores gives the new brainstorm's id, and through it the name and
    // folder are checked.
    const std::optional<QString> selected = stores().selectedBrainstormId().value();
    ASSERT_TRUE(selected);
    EXPECT_EQ(stores().brainstormRepository().find(*selected)->name, "Ideas");
    EXPECT_EQ(stores().brainstormRepository().find(*selected)->folderId, QString("f"));
}

TEST_F(LibraryWidgetsTest, MenusGroupTheirEntriesWithDividers)
{
    BrainstormTree &tree = makeTree();
    QTest::mousePress(row<BrainstormFolderRow>("folderRow:f"), Qt::RightButton, {}, QPoint(40, 10));
    auto *folderMenu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(folderMenu);
    // Heights stand for the groups: the two entries that create something, rename, and delete,
    // with a 16 px divider between the groups.
    EXPECT_EQ(entryHeights(folderMenu), (QList<int> {48, 48, 16, 48, 16, 48}));
    closePopups();

    QTest::mousePress(row<BrainstormRow>("brainstormRow:A"), Qt::RightButton, {}, QPoint(40, 10));
    auto *rowMenu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(rowMenu);
    EXPECT_EQ(entryHeights(rowMenu), (QList<int> {48, 48, 16, 48}));
    closePopups();

    // The new menu opens 4 px under its button; a dismissed menu does nothing.
    QWidget button(&tree);
    button.setGeometry(10, 10, 60, 24);
    button.show();
    QMenu *newMenu = tree.showBrainstormNewMenu(&button);
    ASSERT_TRUE(newMenu);
    // The button is 24 px high, and 4 px of distance make 28.
    EXPECT_EQ(newMenu->pos(), button.mapToGlobal(QPoint(0, 28)));
    EXPECT_EQ(entryHeights(newMenu), (QList<int> {48, 48}));
    closePopups();
    // Menu actions may run with a later round of events, so that round passes before the test
    // claims that nothing happened.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_newIn.isEmpty());
}

// Follows the badge of row A from nobody present, over four co-viewers, to a hovered row, where it
// disappears. Row B has no co-viewers and must stay without a badge throughout.
TEST_F(LibraryWidgetsTest, PresenceBadgeGivesWayToTheMoreButton)
{
    BrainstormTree &tree = makeTree();
    BrainstormRow *a = row<BrainstormRow>("brainstormRow:A");
    EXPECT_TRUE(a->presenceBadgeRect().isEmpty()) << "nobody is present until sync says so";
    const QList<CoViewer> four {{"u1", "Ann", Qt::red}, {"u2", "Bo", Qt::green},
        {"u3", "Cy", Qt::blue}, {"u4", "Di", Qt::yellow}};
    tree.setPresence({{"A", four}});
    // The pointer is compared, so a rebuilt row with the same name would fail.
    EXPECT_EQ(a, row<BrainstormRow>("brainstormRow:A")) << "presence repaints, it rebuilds nothing";
    // Four co-viewers still draw three dots, 9 + 6 + 6 = 21 px, while the tooltip below names all
    // of them.
    EXPECT_EQ(a->presenceBadgeRect().width(), 21);
    // QRect::right() is the last pixel inside the rectangle, so width - 9 leaves 8 px free at the
    // row's edge.
    EXPECT_EQ(a->presenceBadgeRect().right(), a->width() - 9);
    // The kit's badge sits there and names all four.
    EXPECT_FALSE(a->presenceBadge()->isHidden());
    EXPECT_EQ(a->presenceBadge()->geometry(), a->presenceBadgeRect());
    EXPECT_EQ(a->presenceBadge()->tooltipText(), "Ann, Bo, Cy, Di");
    EXPECT_TRUE(row<BrainstormRow>("brainstormRow:B")->presenceBadgeRect().isEmpty());
    EXPECT_TRUE(row<BrainstormRow>("brainstormRow:B")->presenceBadge()->isHidden());
    hover(a);
    EXPECT_TRUE(a->presenceBadgeRect().isEmpty());
    EXPECT_TRUE(a->presenceBadge()->isHidden());
}

TEST_F(LibraryWidgetsTest, DragCardsCastShadowsOnLightPalettesOnly)
{
    BrainstormTree &tree = makeTree();
    // Row A sits one level deep (12 px); the card keeps the grab offset inside the row.
    const auto dragA = [this] {
        BrainstormRow *a = row<BrainstormRow>("brainstormRow:A");
        QTest::mousePress(a, Qt::LeftButton, {}, QPoint(40, 10));
        QTRY_COMPARE_WITH_TIMEOUT(m_dragged.size(), 1, 2000);
        QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(40, 10));
        m_dragged.clear();
    };
    dragA();
    const qreal dpr = m_card.devicePixelRatio();
    // The pixmap is measured in device pixels, so dividing by the ratio gives the logical size.
    EXPECT_EQ(m_card.size() / dpr, QSize(200, 30));
    // The press was at x = 40 and the card starts 12 px in, which leaves 28. Without a shadow
    // nothing else is added.
    EXPECT_EQ(m_hotSpot, QPoint(28, 10));

    ui::setAppThemeContext(
        &tree, ui::AppTheme {ui::presetPalette(QString("hell"), false), QColor(0xFF8B5CF6)});
    dragA();
    const QMargins room = dragCardShadowRoom(ui::appThemeOf(&tree));
    ASSERT_FALSE(room.isNull());
    // The shadow needs room on the sides of the card, so the pixmap grows by those margins. The
    // hot spot moves by the left and top margin, which keeps the same point of the card under the
    // pointer.
    EXPECT_EQ(m_card.size() / dpr, QSize(200, 30).grownBy(room));
    EXPECT_EQ(m_hotSpot, QPoint(28 + room.left(), 10 + room.top()));
    const QImage image = m_card.toImage();
    // Takes logical coordinates and scales them to the image's device pixels, so the probes hit
    // the same spots on any screen.
    const auto alphaAt
        = [&](int x, int y) { return qAlpha(image.pixel(int(x * dpr), int(y * dpr))); };
    // Half way across the card and 6 px below its lower edge, where only the shadow can leave a
    // trace.
    EXPECT_GT(alphaAt(room.left() + 100, room.top() + 30 + 6), 0) << "shadow under the card";
    EXPECT_EQ(alphaAt(room.left() + 100, room.top() + 15), 255) << "the card itself";

    // The folder chip has its top-left corner at the pointer.
    BrainstormFolderRow *f = row<BrainstormFolderRow>("folderRow:f");
    QPoint folderHotSpot;
    // Called directly, without a press. The hot spot comes back through the argument and equals
    // the margins, because the chip's corner lies right behind them.
    f->dragCard(folderHotSpot);
    EXPECT_EQ(folderHotSpot, QPoint(room.left(), room.top()));
}

TEST_F(LibraryWidgetsTest, MenuEntriesRunTheirActions)
{
    BrainstormTree &tree = makeTree();
    const model::Folder f = *stores().folderRepository().find("f");
    // Entry 0 of the folder menu asks for a new brainstorm. The callback records the folder's id,
    // or "root" when there is none.
    choose(showBrainstormContextMenu(tree, f, QPoint(300, 300)), 0);
    EXPECT_EQ(m_newIn, QStringList {"f"});

    // Duplicate puts the copy first in the same folder and leaves the selection alone.
    stores().setSelectedBrainstormId(QStringLiteral("B"));
    const model::Brainstorm a = *stores().brainstormRepository().find("A");
    choose(showBrainstormRowMenu(tree, a, &tree, QPoint(300, 300)), 1);
    EXPECT_EQ(stores().selectedBrainstormId().value(), QString("B"));
    // Names are collected in row order, because the copy's id is not known in advance. The order
    // also proves that the copy comes first.
    QStringList inF;
    for (const TreeRow &r : tree.rows())
        if (r.kind == TreeRow::Kind::brainstorm && r.brainstorm.folderId == QString("f"))
            inF << r.brainstorm.name;
    EXPECT_EQ(inF, (QStringList {"A_copy", "A", "B"}));

    // A choice made while the tree went away does nothing.
    QMenu *newMenu = tree.showBrainstormNewMenu(&tree);
    // The menu stays open while the tree is hidden, and its entry is clicked all the same. An
    // action that still ran would add a second entry to m_newIn.
    tree.hide();
    choose(newMenu, 0);
    EXPECT_EQ(m_newIn, QStringList {"f"});
}

} // namespace
} // namespace tav::brainstorm
