// The board page: cards of every kind, the "New task" input, a card dragged over a column with
// its ghost, a column dragged with the slot open, the empty placeholder, the new-board dialog,
// the delete dialogs and the sidebar's board list with folders and a filter.

#include "gallery.h"
#include "picture_row.h"

#include "base/clock.h"
#include "base/notifier.h"
#include "boards/board_screen.h"
#include "boards/columns/board_column_view.h"
#include "boards/columns/board_columns_view.h"
#include "boards/columns/card_list_view.h"
#include "boards/columns/column_header.h"
#include "boards/dialogs/board_dialogs.h"
#include "boards/dialogs/new_board_dialog.h"
#include "boards/sidebar/sidebar_board_list.h"
#include "model/repositories/collapsed_folders_notifier.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"
#include "ui/navigation/sidebar_rows.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using namespace tav;

// Built once on the first call and then shared by the board pages, so a change one page makes to
// the stores is visible to the others. The initialiser uses dir, engine and clock, which is why
// they are declared above stores.
model::Stores &boardStores()
{
    static QTemporaryDir dir;
    static store::Zell engine;
    // A fixed "now" for the stores. Against it the deadline of c2, 5 March 2027, lies ahead, and
    // that of c6, 1 December 2026, has passed.
    static FakeClock clock(DateTime::local(2026, 12, 16, 9, 0));
    static model::Stores *stores = [] {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        // Static, so the profile stays open after the lambda returns. The data folder variable is
        // already set at this point; it has to be in place before open, so that the profile lands
        // in the temporary folder.
        static model::ProfileStorage profiles(engine);
        profiles.open(QStringLiteral("1001"));
        auto *s = new model::Stores(engine, clock);
        // Stores a board whose column ids are built from the board id and the column's index:
        // "sprint" gets sprint-0 to sprint-4, with sprint-3 being "review". The pages below look
        // columns up by these ids, so reordering the names changes which column they reach.
        const auto board = [s](const char *id, const char *name, QStringList columns,
                               std::optional<QString> folderId) {
            model::Board b;
            b.id = id;
            b.name = name;
            b.spaceId = QStringLiteral("personal");
            b.folderId = std::move(folderId);
            for (int i = 0; i < columns.size(); ++i)
                b.columns.append(model::BoardColumn {
                    QStringLiteral("%1-%2").arg(id).arg(i), columns[i], i, 0, -1});
            s->boardRepository().put(b);
        };
        board("sprint", "Sprint 12", {"backlog", "todo", "in Progress", "review", "done"},
            QString("work"));
        board("roadmap", "Roadmap", {"todo", "done"}, QString("work"));
        board("home", "Home chores", {"todo", "done"}, std::nullopt);
        // With no column names the loop in the helper does not run, which leaves a board that
        // exists but has no columns.
        board("empty", "Empty board", {}, std::nullopt);
        model::Folder work;
        work.id = "work";
        work.name = "Work";
        work.area = "board";
        work.spaceId = QStringLiteral("personal");
        s->folderRepository().put(work);
        // No board refers to this folder. It is also the one saved as collapsed below, so the
        // sidebar shows an open folder with boards next to a closed one without.
        model::Folder later;
        later.id = "later";
        later.name = "Later";
        later.area = "board";
        later.spaceId = QStringLiteral("personal");
        s->folderRepository().put(later);
        const auto label = [s](const char *id, qint64 index) {
            model::Tag t;
            t.id = id;
            t.name = id;
            t.colorIndex = index;
            s->tagRepository().put(t);
        };
        label("l0", 0);
        label("l1", 1);
        label("l2", 2);
        label("l5", 5);
        // One counter serves all columns: c1 gets 0, c2 gets 1, and so on up to 5 for c6. Within a
        // column the values still rise in the order the cards are created here.
        int order = 0;
        const auto card = [&order](const char *id, const char *column, const char *title,
                              const char *priority) {
            model::Task t;
            t.id = id;
            t.boardId = "sprint";
            // The column argument is an index as text, so "1" becomes sprint-1. An index beyond
            // the board's columns would give a card that belongs to no column.
            t.columnId = QStringLiteral("sprint-") + column;
            t.title = title;
            t.priority = priority;
            t.order = order++;
            return t;
        };
        model::Task plain = card("c1", "0", "Plain card", "medium");
        model::Task rich = card("c2", "0",
            "A card with labels, a description, a due date, comments and a checklist", "high");
        // No tag is stored under "missing", so this card also covers a label id that leads
        // nowhere, between four that exist.
        rich.tags = {"l0", "missing", "l1", "l2", "l5"};
        rich.description = QStringLiteral("The description runs over more than two lines so "
                                          "that it ends in an ellipsis after the second line of "
                                          "text in the card.");
        rich.deadline = DateTime::local(2027, 3, 5);
        rich.comments = {model::Comment {"m1", "hi", DateTime::local(2026, 1, 1)}};
        // Two of three items are done here, while the single item of c3 is done, which covers a
        // partial and a complete checklist.
        rich.checklists = {model::Checklist {"k", "Steps",
            {model::Subtask {"i1", "a", true}, model::Subtask {"i2", "b", false},
                model::Subtask {"i3", "c", true}}}};
        model::Task low = card("c3", "1", "Low priority with all items done", "low");
        low.checklists = {model::Checklist {"k", "Steps", {model::Subtask {"i1", "a", true}}}};
        model::Task odd = card("c4", "1", "<b>Markup stays text</b>", "urgent");
        model::Task moving = card("c5", "2", "Being dragged", "medium");
        model::Task done = card("c6", "4", "Shipped and done", "high");
        // Completed one day before the fixed clock and after its deadline of 1 December, so the
        // card is both done and past its date.
        done.completedAt = DateTime::local(2026, 12, 15, 10, 0);
        done.description = QStringLiteral("Faded grey once done");
        done.deadline = DateTime::local(2026, 12, 1);
        for (const model::Task &t : {plain, rich, low, odd, moving, done})
            s->taskRepository().put(t);
        // Raised once, after the last put, so that whatever reacts to the revision finds boards,
        // folders, labels and cards complete.
        s->raiseStorageRevision();
        model::CollapsedFoldersNotifier::of(*s).saveCollapsedFolders({"later"});
        return s;
    }();
    return *stores;
}

// The selection shared by the two sidebar pages, set to the seeded sprint board. The board screens
// do not use it; screenOn gives each its own.
Notifier<std::optional<QString>> &selected()
{
    static Notifier<std::optional<QString>> id {QStringLiteral("sprint")};
    return id;
}

// A null id shows the placeholder, "empty" a board without columns. The callback ignores requests
// to select another board, so the page stays on the one given here.
boards::BoardScreen *screenOn(const std::optional<QString> &boardId)
{
    model::Stores &stores = boardStores();
    // Each page keeps its own selection, so that the placeholder page shows no board.
    auto *own = new Notifier<std::optional<QString>>(boardId);
    auto *screen = new boards::BoardScreen(stores, *own, [](std::optional<QString>) {});
    // The notifier is needed to construct the screen, so it can only be parented afterwards. As a
    // child it is deleted after the screen's own destructor has run, so it outlives the screen's
    // use of it.
    own->setParent(screen);
    return screen;
}

// Puts the content on a page-coloured ground; the layout makes the page its parent. The alignment
// keeps the content at its own size in the top left corner instead of stretching it over the page.
QWidget *onPage(QWidget *content, QMargins margins = {24, 24, 24, 24})
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    // Read once, when the page is built, so a theme set later does not change this background.
    palette.setColor(QPalette::Window, ui::appThemeOf(page).palette.page);
    page->setPalette(palette);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(margins);
    column->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
    column->addStretch(1);
    return page;
}

} // namespace

GALLERY_PAGE(board_screen, 1400, 640)
{
    boards::BoardScreen *screen = screenOn(QStringLiteral("sprint"));
    // The review column holds no cards, so the input stands alone in it. The lookup result is used
    // unchecked, which relies on the seeded column id.
    screen->columnsView()->columnView(QStringLiteral("sprint-3"))->cardList()->openNewTaskInput();
    return screen;
}

// The keyboard on the board: the card reached with Tab carries the accent ring.
GALLERY_PAGE(board_keyboard, 1400, 420)
{
    boards::BoardScreen *screen = screenOn(QStringLiteral("sprint"));
    // Focus needs a window that is shown and active, which the page is not while it is being
    // built, so this waits for the event loop. With screen as context the call is dropped if the
    // screen is deleted first.
    QTimer::singleShot(0, screen, [screen] {
        QApplication::setActiveWindow(screen);
        screen->columnsView()
            ->columnView(QStringLiteral("sprint-1"))
            ->cardList()
            ->setFocus(Qt::TabFocusReason);
    });
    return screen;
}

GALLERY_PAGE(board_card_drag, 1400, 520)
{
    boards::BoardScreen *screen = screenOn(QStringLiteral("sprint"));
    model::Task moving;
    // Takes the stored card, so the drag carries its real content. If c5 were no longer seeded, an
    // empty task would be dragged without any error.
    for (const model::Task &t : boardStores().tasks().value())
        if (t.id == QLatin1String("c5"))
            moving = t;
    boards::CardListView *list
        = screen->columnsView()->columnView(QStringLiteral("sprint-1"))->cardList();
    // The card comes from sprint-2 and is held over sprint-1, two units below the top of its list.
    // The animations this starts are then run to their end, so the call below must stay after it.
    list->dragOver(moving, QPointF(20, 2));
    list->finishAnimations();
    return screen;
}

GALLERY_PAGE(board_column_drag, 1400, 420)
{
    boards::BoardScreen *screen = screenOn(QStringLiteral("sprint"));
    screen->columnsView()->columnDragStarted(QStringLiteral("sprint-0"));
    screen->columnsView()->setHoveredSlot(3);
    return screen;
}

GALLERY_PAGE(board_empty, 900, 420)
{
    return screenOn(std::nullopt);
}

GALLERY_PAGE(board_empty_board, 900, 300)
{
    return screenOn(QStringLiteral("empty"));
}

GALLERY_PAGE(board_new_dialog, 520, 320)
{
    auto *dialog = new boards::NewBoardDialog(boardStores(), [] {});
    dialog->chooseTemplate(QStringLiteral("sprint"));
    return onPage(dialog);
}

GALLERY_PAGE(board_delete_dialogs, 900, 420)
{
    auto *host = new QWidget;
    host->resize(900, 420);
    // Deferred like the focus above, so that the dialog opens over a host that has been shown and
    // has its size.
    QTimer::singleShot(0, host, [host] {
        boards::showConfirmDialog(host,
            {QStringLiteral("Delete task?"), QStringLiteral("This action cannot be undone."),
                QStringLiteral("Delete"), true},
            [] {});
    });
    return host;
}

GALLERY_PAGE(board_sidebar, 280, 360)
{
    auto *list = new boards::SidebarBoardList(boardStores(), selected(), [](const QString &) {});
    list->setFixedWidth(240);
    return onPage(list, {16, 16, 16, 16});
}

GALLERY_PAGE(board_sidebar_filter, 280, 200)
{
    auto *list = new boards::SidebarBoardList(boardStores(), selected(), [](const QString &) {});
    // Among the board names only "Roadmap" contains these letters, and with a capital R, so the
    // page also shows that case does not matter. The board sits inside the Work folder.
    list->setFilter(QStringLiteral("road"));
    list->setFixedWidth(240);
    return onPage(list, {16, 16, 16, 16});
}

GALLERY_PAGE(board_menus, 560, 220)
{
    auto *pictures = new gallery::PictureRow;
    const ui::AppTheme theme = ui::appThemeOf(pictures);
    const QPoint at(1200, 800);
    // The column menu appears twice, once for each value of its flag, so the row holds three
    // pictures: card, column with false, column with true.
    for (const QList<ui::MenuEntry> &entries : {boards::cardMenuEntries(),
             boards::columnMenuEntries(false, theme), boards::columnMenuEntries(true, theme)})
        pictures->add(gallery::grabMenu(
            ui::showEntryMenu(pictures, at, entries, ui::MenuEntryStyle::board, {})));
    return pictures;
}
