// Co-workers beyond the canvas: a board of a team space with two co-workers' pointers, one
// pointer out of sight, a co-worker's card dragged over a column with her drop marker, and a card
// a co-worker is editing in her border; the planner's week and month with co-viewers' dots on a
// day.

#include "gallery.h"

#include "base/clock.h"
#include "base/notifier.h"
#include "boards/board_screen.h"
#include "model/records/user_settings.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/view_context.h"
#include "week/logic/calendar_days.h"
#include "week/logic/calendar_page_state.h"
#include "week/logic/week_planner_state.h"
#include "week/page/week_plan_page.h"
#include "week/page/zoom_switcher.h"

#include <QCursor>
#include <QTemporaryDir>

namespace {

using namespace tav;

// Each co-worker keeps one colour on all three pages: Ann pink, Bo cyan, Cy lime, and Dee the blue
// written out where she appears.
const QColor kPink(0xF4, 0x72, 0xB6);
const QColor kCyan(0x22, 0xD3, 0xEE);
const QColor kLime(0xA3, 0xE6, 0x35);
const QDate kToday(2026, 12, 16); // a Wednesday

// One stopped clock serves the stores, the peers' last-seen times and both planner states, so
// nothing in the pictures depends on when they are taken. It stands at nine on the day of kToday;
// the date is written twice and has to be changed in both places.
FakeClock &presenceClock()
{
    static FakeClock clock(DateTime::local(2026, 12, 16, 9, 0));
    return clock;
}

// Builds the team space on the first call and hands the same stores to all three pages in both
// themes, so a change one page makes to them is still there for the next.
model::Stores &teamStores()
{
    static QTemporaryDir dir;
    static store::Zell engine;
    // The stores are allocated and not deleted, so no destructor of theirs runs at exit, when the
    // engine and the folder are torn down.
    static model::Stores *stores = [] {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        // Static, so that the storage outlives this lambda. Being finished after the engine it
        // refers to, it is also destroyed before it.
        static model::ProfileStorage profiles(engine);
        profiles.open(QStringLiteral("1002"));
        auto *s = new model::Stores(engine, presenceClock());
        model::Space team;
        team.id = QStringLiteral("team");
        team.name = QStringLiteral("Crew");
        team.remoteId = QStringLiteral("R1");
        s->spaceRepository().put(team);
        model::Board b;
        b.id = QStringLiteral("launch");
        b.name = QStringLiteral("Launch");
        b.spaceId = team.id;
        const QStringList columns = {"todo", "in Progress", "review", "done"};
        // The position in the list gives both the column's order and its id: "review" is number 2
        // and becomes "launch-2", the id that the cards and the drop draft use.
        for (int i = 0; i < columns.size(); ++i)
            b.columns.append(
                model::BoardColumn {QStringLiteral("launch-%1").arg(i), columns[i], i, 0, -1});
        s->boardRepository().put(b);
        // Counts over the whole board and does not restart in a column: t3 is the first card of
        // its column but has order 2.
        int order = 0;
        const auto card = [&](const char *id, int column, const char *title) {
            model::Task t;
            t.id = id;
            t.boardId = b.id;
            t.columnId = QStringLiteral("launch-%1").arg(column);
            t.title = title;
            t.priority = QStringLiteral("medium");
            t.order = order++;
            s->taskRepository().put(t);
        };
        // The presence page names t2 and t3 by id, so those two must stay in step with it.
        card("t1", 0, "Write the release notes");
        card("t2", 0, "Check the installer on a clean machine");
        card("t3", 1, "Fix the sync banner");
        card("t4", 1, "Review the icons");
        card("t5", 2, "Record the demo");
        // The records went straight into the repositories, so the revision is raised and the
        // spaces are reloaded before the team is made the current space.
        s->raiseStorageRevision();
        s->spaces().reloadSpaces();
        s->setCurrentSpace(team.id);
        return s;
    }();
    return *stores;
}

// A peer on the launch board, seen at the clock's present moment. Without a pointer, items or
// activity it is merely there.
boards::PresencePeer peer(qint64 clientId, const char *name, const QColor &color,
    std::optional<QPointF> pointer, QStringList items = {},
    std::optional<model::PeerActivity> activity = std::nullopt)
{
    boards::PresencePeer p;
    p.userId = QStringLiteral("u-%1").arg(clientId);
    p.docId = QStringLiteral("launch");
    p.activeItemIds = std::move(items);
    p.activity = activity;
    p.pointer = pointer;
    p.color = color;
    p.clientId = clientId;
    p.name = QString::fromUtf8(name);
    p.seenAt = presenceClock().now();
    return p;
}

} // namespace

GALLERY_PAGE(presence_board, 1280, 600)
{
    // Parks the mouse far outside the window, so that no widget is drawn as hovered.
    QCursor::setPos(-1000, -1000);
    // The screen takes the notifier by reference, so it has to exist first. Made a child of the
    // screen afterwards, it is deleted with it, after the screen's own destructor has run.
    auto *selected = new Notifier<std::optional<QString>>(QStringLiteral("launch"));
    auto *screen = new boards::BoardScreen(teamStores(), *selected, [](std::optional<QString>) {});
    selected->setParent(screen);
    boards::BoardPresence presence;
    // Ann drags "Fix the sync banner" over the review column, Bo points at the first column,
    // Cy has a card open in the task dialog (as the dialog reports it once shown: the task as
    // the document, no items), Dee's pointer is far to the right.
    boards::PresencePeer inDialog = peer(3, "Cy Young", kLime, std::nullopt);
    inDialog.docId = QStringLiteral("task:t2");
    presence.peers = {
        peer(1, "Ann Lee", kPink, QPointF(700, 260), {"t3"}, model::PeerActivity::dragging),
        peer(2, "Bo Chen", kCyan, QPointF(260, 330)),
        inDialog,
        peer(4, "Dee", QColor(0x60, 0xA5, 0xFA), QPointF(4200, 200)),
    };
    // The stored task stays in launch-1; only this draft places it in launch-2. That column holds
    // just t5, so index 1 is the place after it. The item id matches the one Ann's peer lists as
    // active.
    boards::ItemDraft draft;
    draft.itemId = QStringLiteral("t3");
    draft.columnId = QStringLiteral("launch-2");
    draft.index = 1;
    presence.drafts.insert(draft.itemId, draft);
    screen->setPresence(presence);
    return screen;
}

GALLERY_PAGE(presence_planner, 1400, 760)
{
    QCursor::setPos(-1000, -1000);
    static ui::ShortcutBindingsNotifier bindings(
        ui::effectiveShortcutBindings(model::UserSettings {}));
    auto *state = new week::WeekPlannerState(teamStores(), presenceClock());
    auto *page = new week::WeekPlanPage(*state, bindings);
    state->setParent(page);
    // Wednesday the 16th gets four viewers and Friday the 18th one, both inside the week shown.
    page->setCoViewers({{week::dayLink(kToday),
                            {{"Ann Lee", kPink}, {"Bo Chen", kCyan}, {"Cy Young", kLime},
                                {"Dee", QColor(0x60, 0xA5, 0xFA)}}},
        {week::dayLink(kToday.addDays(2)), {{"Bo Chen", kCyan}}}});
    return page;
}

GALLERY_PAGE(presence_planner_month, 1400, 860)
{
    QCursor::setPos(-1000, -1000);
    static ui::ShortcutBindingsNotifier bindings(
        ui::effectiveShortcutBindings(model::UserSettings {}));
    auto *state = new week::WeekPlannerState(teamStores(), presenceClock());
    auto *page = new week::WeekPlanPage(*state, bindings);
    state->setParent(page);
    page->pageState().setCalendarZoom(model::CalendarZoom::month);
    // Ends the switcher's move to the month at once, so that it is not caught halfway.
    page->switcher()->finishAnimation();
    // Eight days on is the 24th: another week's row, but the same month.
    page->setCoViewers({{week::dayLink(kToday), {{"Ann Lee", kPink}, {"Bo Chen", kCyan}}},
        {week::dayLink(kToday.addDays(8)), {{"Cy Young", kLime}}}});
    return page;
}
