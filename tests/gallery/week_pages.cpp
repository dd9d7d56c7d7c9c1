// The week planner: the page in week, month and year zoom, a drag over a column, the empty
// hint, a narrow window, the event cards in their states, the card menu, the drag feedback, the
// delete dialogs and the editor for a new and an existing event.

#include "gallery.h"
#include "picture_row.h"

#include "base/clock.h"
#include "model/records/calendar_time.h"
#include "model/records/user_settings.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/view_context.h"
#include "week/cards/event_card_menu.h"
#include "week/cards/event_card_painter.h"
#include "week/cards/event_drag_feedback.h"
#include "week/columns/day_column.h"
#include "week/columns/day_column_body.h"
#include "week/columns/week_view.h"
#include "week/editor/event_editor_dialog.h"
#include "week/logic/calendar_page_state.h"
#include "week/logic/week_planner_state.h"
#include "week/page/week_plan_page.h"
#include "week/page/zoom_switcher.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>

namespace {

using namespace tav;
using model::Event;

// The other dates hang on this one: Monday is taken as two days earlier, 14 December, and the
// deadlines fall on the 15th, 16th and 18th. Another weekday here would break the Monday
// calculation, and the crowded day of the month view is a fixed date that would not move along.
const QDate kToday(2026, 12, 16); // a Wednesday

FakeClock &weekClock()
{
    // One clock, standing at 9:00 local time on kToday, is shared by the stores and every planner,
    // so they agree on what today is.
    static FakeClock clock(model::localDateTime(kToday, 9));
    return clock;
}

Event event(const char *id, const char *title, const QDate &day, const char *category, double order,
    std::optional<QString> time = std::nullopt)
{
    Event e;
    e.id = id;
    e.title = title;
    // The time must be zero-padded "HH:MM": "09:30" splits into 9 and 30, whereas "9:30" would
    // give "9:" and "0", which both end up as 0 and put the event at midnight. Without a time the
    // event starts with its local day.
    e.startDate = time ? model::localDateTime(day, time->left(2).toInt(), time->mid(3).toInt())
                       : model::startOfLocalDay(day);
    e.endDate = e.startDate;
    // The move comes last because the start date above still reads the time.
    e.startTime = std::move(time);
    e.category = category;
    e.sortOrder = order;
    e.spaceId = QStringLiteral("personal");
    return e;
}

// One profile for every page: categories, a week of events and three deadlines.
model::Stores &weekStores()
{
    static QTemporaryDir dir;
    static store::Zell engine;
    // The lambda runs on the first call only; later calls return the same stores, so whatever one
    // page changes in them is seen by pages built afterwards.
    static model::Stores *stores = [] {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        // The data directory variable has to be set before the profile is opened, so that the
        // profile goes to the temporary directory.
        static model::ProfileStorage profiles(engine);
        profiles.open(QStringLiteral("2000"));
        auto *s = new model::Stores(engine, weekClock());
        const QList<model::EventCategory> categories = {{"work", "Work", 1},
            {"private", "Private", 0}, {"health", "Health", 2}, {"meeting", "Meeting", 3}};
        for (const model::EventCategory &c : categories)
            s->categoryRepository().put(c);
        const QDate mon = kToday.addDays(-2);
        Event standup = event("standup", "Team standup", mon, "meeting", 0, QString("09:30"));
        standup.isPinned = true;
        standup.pinnedWeekday = 1;
        // Its date is the Monday while its pinned weekday is 3; the stand-up, on the same Monday,
        // is pinned to 1. The set thus holds a pinned event whose date and weekday differ.
        Event gym = event("gym", "Gym", mon, "health", 0);
        gym.isPinned = true;
        gym.pinnedWeekday = 3;
        // Other pages look these events up by id and dereference the result unchecked, so an id
        // used there must not be renamed or dropped. Some are edge cases: "review" has a long
        // title, "lost" names a category that was never stored, and "read" has markup characters
        // in its title.
        for (const Event &e : {standup, gym,
                 event("review", "Quarterly review with the whole product team", mon, "work", 0,
                     QString("14:00")),
                 event("mail", "Answer mail", mon, "work", 1),
                 event("plan", "Plan next sprint", kToday, "work", 0, QString("10:00")),
                 event("dentist", "Dentist", kToday, "health", 1),
                 event("gift", "Buy a gift for Mia", kToday, "private", 2),
                 event("lost", "From a deleted category", kToday, "gone", 3),
                 event("call", "Call Acme", kToday.addDays(1), "meeting", 0, QString("11:00")),
                 event("read", "Read the <b>x</b> report", kToday.addDays(1), "work", 1),
                 event("hike", "Hike", kToday.addDays(3), "private", 0)})
            s->eventRepository().put(e);
        // Month view: a crowded day.
        for (int i = 0; i < 7; ++i)
            s->eventRepository().put(event(qPrintable(QStringLiteral("busy%1").arg(i)),
                qPrintable(QStringLiteral("Busy %1").arg(i + 1)), QDate(2026, 12, 22),
                i % 2 ? "work" : "meeting", i));
        model::Board board;
        board.id = "b";
        board.name = "Board";
        board.columns = {{"todo", "todo", 0, 0, -1}};
        board.spaceId = QStringLiteral("personal");
        s->boardRepository().put(board);
        const auto task = [s](const char *id, const char *title, const QDate &due) {
            model::Task t;
            t.id = id;
            t.title = title;
            t.boardId = "b";
            t.columnId = "todo";
            t.priority = "medium";
            // Deadlines are at 17:00 local time, so with the clock at 9:00 the task due today
            // still has eight hours, while the one due the day before is overdue.
            t.deadline = model::localDateTime(due, 17);
            s->taskRepository().put(t);
        };
        task("t1", "Ship the release", kToday);
        task("t2", "Send the invoices", kToday.addDays(2));
        task("t3", "Tax return", kToday.addDays(-1));
        // The revision is raised once, after the last record is in, rather than after each put.
        s->raiseStorageRevision();
        return s;
    }();
    return *stores;
}

ui::ShortcutBindingsNotifier &bindings()
{
    // The bindings are those of default settings, so the pages do not depend on anyone's own
    // shortcuts.
    static ui::ShortcutBindingsNotifier notifier(
        ui::effectiveShortcutBindings(model::UserSettings {}));
    return notifier;
}

week::WeekPlannerState &planner()
{
    // This planner is shared by the card menu and editor pages, so state left on it, such as the
    // clipboard, carries over from one to the next. The pages made by page() have their own.
    static auto *state = new week::WeekPlannerState(weekStores(), weekClock());
    return *state;
}

// A page with a planner of its own, so that one page's selection or drag shows on it alone.
week::WeekPlanPage *page(model::CalendarZoom zoom = model::CalendarZoom::week,
    const QSet<QString> &selection = {}, const QStringList &dragged = {})
{
    // The pointer left over from other pages would hover a card.
    QCursor::setPos(-1000, -1000);
    // The state comes first because the page is constructed on it, with selection and drag already
    // set. It then becomes a child of the page, so the two are freed together.
    auto *state = new week::WeekPlannerState(weekStores(), weekClock());
    state->setSelection(selection);
    state->setDraggedEventIds(dragged);
    auto *p = new week::WeekPlanPage(*state, bindings());
    state->setParent(p);
    p->pageState().setCalendarZoom(zoom);
    // The switcher jumps to its end position; otherwise a picture could catch it halfway to the
    // new zoom.
    p->switcher()->finishAnimation();
    return p;
}

void enter(QWidget *widget, QPointF at)
{
    // The event is built by hand and delivered at once, so the widget reacts as if entered
    // although the real pointer stays where page() parked it.
    QEnterEvent enterEvent(at, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &enterEvent);
}

// The cards of a column in their states, painted as the column paints them.
class CardSheet : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const ui::AppTheme theme = ui::appThemeOf(this);
        p.fillRect(rect(), theme.palette.page);
        const QHash<QString, qint64> colors
            = week::categoryColorIndex(weekStores().categories().value());
        // "mail" appears twice, plain and hovered, to compare the two; "dentist" is selected,
        // "standup" pinned, and the rest show a long title, a missing category and markup in the
        // title.
        const struct
        {
            const char *id;
            bool hovered;
            bool selected;
        } cards[] = {{"mail", false, false}, {"mail", true, false}, {"dentist", false, true},
            {"standup", false, false}, {"review", false, false}, {"lost", false, false},
            {"read", false, false}};
        // Seven cards of 170 with gaps of 16 start at 16, 202, 388 and so on; the last ends at
        // 1302, inside the 1400 wide page.
        double x = 16;
        for (const auto &card : cards) {
            const Event e = *weekStores().eventRepository().find(card.id);
            const double width = 170;
            // The height follows from the text laid out at this width, so the same width must be
            // used for the rectangle painted below.
            const week::CardText text = week::layoutCard(e, width);
            week::CardLook look;
            look.border = week::eventCategoryColor(e, colors, theme);
            look.hovered = card.hovered;
            look.selected = card.selected;
            // Hovered cards are painted at full progress, since no animation runs here.
            look.hoverProgress = card.hovered ? 1 : 0;
            week::paintEventCard(p, QRectF(x, 20, width, text.height), e, text, look, theme);
            x += width + 16;
        }
    }
};

// A window of the page colour with the dialog open over it.
class DialogHost : public QWidget
{
public:
    explicit DialogHost(QSize size) { resize(size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The temporary painter lives until the end of the statement, so painting is finished
        // before the event handler returns.
        QPainter(this).fillRect(rect(), ui::appThemeOf(this).palette.page);
    }
};

template <typename Open> QWidget *withDialog(QSize size, Open open)
{
    // The host has its size before open() runs, so a dialog that measures its parent finds the
    // final size.
    auto *host = new DialogHost(size);
    open(host);
    return host;
}

} // namespace

GALLERY_PAGE(week_view, 1400, 760)
{
    // The two selected events lie on different days, so the selection spans two columns.
    return page(model::CalendarZoom::week, {"dentist", "call"});
}

GALLERY_PAGE(week_view_drag, 1400, 760)
{
    week::WeekPlanPage *p = page(model::CalendarZoom::week, {}, {"mail", "gift"});
    // Events still pending from building the page are handled first, so that the drag meets a page
    // that has settled.
    QCoreApplication::processEvents();
    if (week::WeekView *view = p->weekView()) {
        week::DayColumnBody *body = view->column(4)->body();
        // These are the same two events whose ids were given to page() as dragged; the planner's
        // state and the column have to agree on what is moving.
        const QList<Event> moving = {*weekStores().eventRepository().find("mail"),
            *weekStores().eventRepository().find("gift")};
        body->dragMovedTo(60, 10, moving);
        // The drag's animations are brought to their end, so the picture does not depend on
        // timing.
        body->finishAnimations();
    }
    return p;
}

GALLERY_PAGE(week_view_empty_hint, 1400, 760)
{
    week::WeekPlanPage *p = page();
    // The hint depends on the pointer being over a column, so an enter event stands in for it.
    if (week::WeekView *view = p->weekView())
        enter(view->column(5), QPointF(40, 200));
    return p;
}

GALLERY_PAGE(week_view_narrow, 700, 620)
{
    return page();
}

GALLERY_PAGE(month_view, 1400, 860)
{
    return page(model::CalendarZoom::month);
}

GALLERY_PAGE(year_view, 1400, 860)
{
    return page(model::CalendarZoom::year);
}

GALLERY_PAGE(week_delete_dialog, 480, 260)
{
    // Three events and no shortcut text; event_delete_dialog shows the counterpart with one event
    // and a shortcut.
    return withDialog(QSize(480, 260),
        [](QWidget *host) { week::confirmDeleteEvents(host, 3, std::nullopt, {}); });
}

GALLERY_PAGE(event_card, 1400, 140)
{
    return new CardSheet;
}

GALLERY_PAGE(event_card_menu, 560, 400)
{
    auto *pictures = new gallery::PictureRow;
    const QPoint at(1200, 800);
    const Event mail = *weekStores().eventRepository().find("mail");
    const Event standup = *weekStores().eventRepository().find("standup");
    // The clipboard is set before each menu is built, so the first shows the menu with nothing
    // copied and the second with "mail" copied. It is emptied again at the end because the planner
    // is shared with the editor pages.
    planner().eventClipboard().set({});
    pictures->add(gallery::grabMenu(
        week::showEventCardMenu(pictures, planner(), bindings().value(), mail, at, {})));
    planner().eventClipboard().set({mail});
    pictures->add(gallery::grabMenu(
        week::showEventCardMenu(pictures, planner(), bindings().value(), standup, at, {})));
    planner().eventClipboard().set({});
    return pictures;
}

GALLERY_PAGE(event_drag_feedback, 480, 300)
{
    auto *pictures = new gallery::PictureRow;
    QList<Event> payload;
    for (const char *id : {"standup", "review", "mail", "plan", "dentist", "gift", "call"})
        payload.append(*weekStores().eventRepository().find(id));
    const QHash<QString, qint64> colors
        = week::categoryColorIndex(weekStores().categories().value());
    const ui::AppTheme theme = ui::appThemeOf(pictures);
    // First the feedback for a single event, the stand-up, which heads the list; then the one for
    // all seven.
    pictures->add(week::renderDragFeedback(payload.mid(0, 1), colors, theme, 1));
    pictures->add(week::renderDragFeedback(payload, colors, theme, 1));
    return pictures;
}

GALLERY_PAGE(event_delete_dialog, 480, 260)
{
    return withDialog(QSize(480, 260),
        [](QWidget *host) { week::confirmDeleteEvents(host, 1, QStringLiteral("Ctrl+Z"), {}); });
}

GALLERY_PAGE(event_editor_new, 640, 600)
{
    return withDialog(QSize(640, 600), [](QWidget *host) {
        // A day without an event opens the editor for a new one; event_editor_edit passes an event
        // and no day.
        week::openEventEditor(host, planner(), week::EditorTarget {kToday, {}});
    });
}

GALLERY_PAGE(event_editor_edit, 640, 600)
{
    return withDialog(QSize(640, 600), [](QWidget *host) {
        // The pinned, timed stand-up is used, so the editor opens with both of those set.
        week::openEventEditor(host, planner(),
            week::EditorTarget {{}, *weekStores().eventRepository().find("standup")});
    });
}
