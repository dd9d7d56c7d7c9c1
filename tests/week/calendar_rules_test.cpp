// The week planner's window-free rules: calendar days across clock changes, the day's event
// order, deadlines, drop indices, layout measures, the page's zoom and period state, the drag
// payload and the editor's values.

#include "base/clock.h"
#include "model/operations_fixture.h"
#include "model/records/calendar_time.h"
#include "week/logic/calendar_days.h"
#include "week/logic/calendar_layout.h"
#include "week/logic/calendar_page_state.h"
#include "week/logic/day_events.h"
#include "week/logic/event_drag.h"
#include "week/logic/event_editor_state.h"
#include "week/logic/week_planner_state.h"
#include "zone_guard.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tav::week {
namespace {

using model::CalendarZoom;

// An event lying at the first instant of its day, with no start time. The id doubles as the title,
// so lists can be compared by id.
Event untimed(const QString &id, const QDate &day, double sortOrder)
{
    Event e;
    e.id = id;
    e.title = id;
    e.startDate = model::startOfLocalDay(day);
    e.endDate = e.startDate;
    e.sortOrder = sortOrder;
    return e;
}

// The time must be "HH:MM" with leading zeros: "08:00" is cut into left(2), 08, and mid(3), 00.
// The end stays at the day's first instant; a test that needs a real end sets its own.
Event timed(const QString &id, const QDate &day, const QString &time)
{
    Event e = untimed(id, day, 0);
    e.startDate = model::localDateTime(day, time.left(2).toInt(), time.mid(3).toInt());
    e.startTime = time;
    return e;
}

// The weekday counts from 1 for Monday, as in Qt, and is set apart from the start date, so a test
// can let the two disagree. A time is stored as text only; startDate stays at the day's beginning.
Event pinned(
    const QString &id, int weekday, const QDate &start, std::optional<QString> time = std::nullopt)
{
    Event e = untimed(id, start, 0);
    e.isPinned = true;
    e.pinnedWeekday = weekday;
    e.startTime = time;
    return e;
}

QStringList idsOf(const QList<Event> &events)
{
    QStringList out;
    for (const Event &e : events)
        out << e.id;
    return out;
}

class CalendarDaysTest : public ::testing::Test
{
};

// Weeks run Monday to Sunday and steps land on Mondays whatever the clocks do.
TEST_F(CalendarDaysTest, DstWeeksAndStepsCountCalendarDays)
{
    for (const char *zone : {"Europe/Berlin", "America/Sao_Paulo"}) {
        SCOPED_TRACE(zone);
        const testing::ZoneGuard guard(zone);
        // Each week holds a clock change in one of the two zones: Sao Paulo on 18 February and 4
        // November 2018, Berlin on 29 March and 25 October 2026. All four run in both zones.
        for (const QDate &monday :
            {QDate(2018, 2, 12), QDate(2018, 10, 29), QDate(2026, 3, 23), QDate(2026, 10, 19)}) {
            QStringList names;
            for (int i = 0; i < 7; ++i) {
                const QDate day = monday.addDays(i);
                // All seven days must lead back to the same Monday, Sunday included: it closes the
                // week instead of opening the next.
                EXPECT_EQ(startOfWeek(day), monday);
                names << weekdayAbbreviation(day.dayOfWeek());
                // The day's first instant lies on that day.
                EXPECT_EQ(model::localDay(model::startOfLocalDay(day)), day);
            }
            EXPECT_EQ(names.join(' '), "Mon Tue Wed Thu Fri Sat Sun");
        }

        // 14 February 2018 is a Wednesday, so the walk starts on Monday the 12th.
        QDate week = startOfWeek(model::localDay(DateTime::local(2018, 2, 14, 12)));
        // Sixty weeks back reach 19 December 2016, past several clock changes. Steps of 7 * 24
        // hours would drift off midnight; calendar days do not.
        for (int i = 0; i < 60; ++i) {
            week = week.addDays(-7);
            EXPECT_EQ(week.dayOfWeek(), 1);
        }
        for (int i = 0; i < 60; ++i)
            week = week.addDays(7);
        EXPECT_EQ(week, QDate(2018, 2, 12));

        // No midnight on Sunday 4 November 2018 in Sao Paulo: 01:30 still belongs to it.
        const Event early = timed("e", QDate(2018, 11, 4), "01:30");
        // Clocks there jump from 00:00 to 01:00, so the day begins at 01:00 and a search from a
        // midnight that does not exist could miss the event.
        EXPECT_EQ(eventsOfDay({early}, QDate(2018, 11, 4)).size(), 1);
        EXPECT_TRUE(eventsOfDay({early}, QDate(2018, 11, 3)).isEmpty());
        // The prebuilt index must give the same answer as the direct search.
        EXPECT_EQ(DayEventIndex({early}).eventsOf(QDate(2018, 11, 4)).size(), 1);
    }
}

TEST_F(CalendarDaysTest, DstMonthGrids)
{
    const testing::ZoneGuard guard("America/Sao_Paulo");
    struct Case
    {
        QDate month;
        QDate first;
        QDate last;
    };
    // Two extremes: February 2027 starts on a Monday and fills just four rows, yet the grid runs
    // on to 14 March; March 2026 starts on a Sunday, so six days of February come first.
    for (const Case &c : {Case {QDate(2027, 2, 1), QDate(2027, 2, 1), QDate(2027, 3, 14)},
             Case {QDate(2026, 3, 1), QDate(2026, 2, 23), QDate(2026, 4, 5)}}) {
        const QList<QDate> grid = monthGridDays(c.month);
        // Always six rows of seven. The assertion also protects the indexing below.
        ASSERT_EQ(grid.size(), 42);
        EXPECT_EQ(grid.first(), c.first);
        EXPECT_EQ(grid.last(), c.last);
        for (int i = 1; i < 42; ++i)
            EXPECT_EQ(grid[i - 1].daysTo(grid[i]), 1);
    }
    // March 2026: 1 March closes the first row, 31 March sits in the sixth.
    const QList<QDate> march = monthGridDays(QDate(2026, 3, 1));
    // Index 6 is the last cell of the first row. 31 March lies 30 cells further, at 36, and 36 / 7
    // = 5 is the sixth row counted from 0.
    EXPECT_EQ(march.indexOf(QDate(2026, 3, 1)), 6);
    EXPECT_EQ(march.indexOf(QDate(2026, 3, 31)) / 7, 5);
}

TEST_F(CalendarDaysTest, TextsAndLinks)
{
    // Month and day are padded to two digits in the link.
    EXPECT_EQ(dayLink(QDate(2026, 3, 7)), "tag:2026-03-07");
    EXPECT_EQ(dayHeaderText(QDate(2026, 12, 15)), "Tue 15");
    EXPECT_EQ(monthYearTitle(QDate(2026, 9, 28)), "September 2026");
    EXPECT_EQ(monthName(10), "October");
}

TEST(DayEventsTest, OrderDayEventsGroupsAndTies)
{
    const QDate day(2026, 12, 16);
    // NaN compares false with every number, so a plain less-than would give a sort no consistent
    // order; the rule has to place it explicitly.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *name;
        QList<Event> input;
        QStringList order;
    };
    // The order under test: pinned before timed before untimed, then by time or sortOrder, then by
    // place in the input. Pinned rows use weekday 3 because 16 December 2026 is a Wednesday;
    // otherwise eventsOfDay would drop them.
    const Case cases[] = {
        {"groups",
            {untimed("u2", day, 2), timed("t8", day, "08:00"), untimed("u1", day, 1),
                pinned("p9", 3, day, "09:00")},
            {"p9", "t8", "u1", "u2"}},
        {"ties keep list order", {untimed("a", day, 1), untimed("b", day, 1), untimed("c", day, 0)},
            {"c", "a", "b"}},
        {"NaN last",
            {untimed("n1", day, nan), untimed("x", day, 5), untimed("n2", day, nan),
                untimed("y", day, -1)},
            {"y", "x", "n1", "n2"}},
        {"pinned without time after pinned with time",
            {pinned("pa", 3, day), pinned("pb", 3, day, "10:00")}, {"pb", "pa"}},
        {"times as text", {timed("b", day, "10:00"), timed("a", day, "09:30")}, {"a", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Three routes must agree: sorting a day's events, picking and sorting them from a list,
        // and asking the index.
        EXPECT_EQ(idsOf(orderDayEvents(c.input)), c.order);
        EXPECT_EQ(idsOf(eventsOfDay(c.input, day)), c.order);
        EXPECT_EQ(idsOf(DayEventIndex(c.input).eventsOf(day)), c.order);
    }
}

TEST(DayEventsTest, PinnedEventsShowOnTheirWeekdayEveryWeek)
{
    const QDate wed(2026, 12, 16);
    const Event p = pinned("p", 3, QDate(2027, 1, 4)); // starts on a later Monday
    // Ten weeks before and four weeks after are Wednesdays too. The start in January 2027 sets no
    // lower limit for a pinned event.
    for (const QDate &day : {wed, wed.addDays(-70), wed.addDays(28)})
        EXPECT_EQ(eventsOfDay({p}, day).size(), 1);
    // Its own start date is a Monday, so even there the pinned weekday decides.
    EXPECT_TRUE(eventsOfDay({p}, QDate(2027, 1, 4)).isEmpty());
    Event lost = p;
    // Pinned but without a weekday: the event shows on no day, as the start date is no fallback.
    lost.pinnedWeekday.reset();
    EXPECT_TRUE(eventsOfDay({lost}, wed).isEmpty());
    // The year view marks unpinned starts only.
    EXPECT_EQ(markedDays({p, untimed("u", wed, 0)}, 2026), QSet<QDate>({wed}));
}

TEST(DayEventsTest, DeadlinesOfTheCurrentSpacesBoardsOnly)
{
    const QDate today(2026, 12, 16);
    // Deadlines fall at 18:00, so matching a task to a day has to go by local day, not by equal
    // instants.
    auto task = [&](const QString &id, const QString &board, const QDate &due, bool done) {
        model::Task t;
        t.id = id;
        t.title = id;
        t.boardId = board;
        t.deadline = model::localDateTime(due, 18);
        if (done)
            t.completedAt = model::localDateTime(today.addDays(-1), 9);
        return t;
    };
    const QList<model::Task> tasks
        = {task("mine", "b1", today, false), task("team", "b2", today, false),
            task("done", "b1", today, true), task("later", "b1", today.addDays(8), false)};
    // Board b1 has three tasks: "done" is left out as completed and "later" as due eight days on,
    // which leaves "mine".
    EXPECT_EQ(tasksDueOn(tasks, {"b1"}, today).size(), 1);
    EXPECT_EQ(tasksDueOn(tasks, {"b1"}, today)[0].id, "mine");
    EXPECT_EQ(tasksDueOn(tasks, {"b2"}, today)[0].id, "team");

    struct Case
    {
        QDate deadline;
        DeadlineState state;
    };
    // Today has a state of its own, and tomorrow already counts as later; there is no step between
    // them.
    for (const Case &c : {Case {today.addDays(-6), DeadlineState::overdue},
             Case {today, DeadlineState::today}, Case {today.addDays(1), DeadlineState::later}})
        EXPECT_EQ(deadlineState(c.deadline, today), c.state);
}

TEST(DayEventsTest, DropIndices)
{
    const QDate day(2026, 12, 16);
    // Positions: p 0, t 1, a 2, b 3, m 4. The first two are fixed by pin or time; only the untimed
    // rest can be reordered by dropping.
    const QList<Event> column = {pinned("p", 3, day), timed("t", day, "09:00"),
        untimed("a", day, 0), untimed("b", day, 1), untimed("m", day, 2)};
    struct Case
    {
        const char *name;
        QSet<QString> moving;
        std::optional<qsizetype> index;
        qsizetype untimedIndex;
    };
    // The result counts untimed cards only. With m moving and index 3, the two fixed cards come
    // off: 3 - 2 = 1, between a and b. Index 0 would fall below zero and stays at 0; 99 stops at
    // 2, the number of untimed cards left.
    const Case cases[] = {
        {"above the fixed ones", {"m"}, 0, 0},
        {"between the untimed ones", {"m"}, 3, 1},
        {"far below", {"m"}, 99, 2},
        {"no position: last", {"m"}, std::nullopt, 2},
        {"nothing moves here", {"x"}, 4, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(untimedDropIndex(column, c.moving, c.index), c.untimedIndex);
    }
    // One timed event moving previews at its sorted place whatever the pointer.
    const Event t8 = timed("t8", day.addDays(-2), "08:00");
    // 08:00 sorts after the pinned p and before t at 09:00, hence 1, although the pointer says 4.
    // The event's own date, two days earlier, plays no part.
    EXPECT_EQ(previewIndex(column, {t8}, day, 4), 1);
    // An untimed event does follow the pointer: 3 lies between a and b.
    EXPECT_EQ(previewIndex(column, {untimed("x", day.addDays(-1), 0)}, day, 3), 3);

    // Cards counted above the threshold as if no slot above them were open.
    const QList<CardPlace> places = {{false, true, 20, 0}, {false, true, 80, 40},
        {true, true, 120, 0}, {false, false, 0, 0}, {false, true, 160, 0}};
    EXPECT_EQ(dropIndexAt(places, 50), 2); // 20 and 80 - 40
    EXPECT_EQ(dropIndexAt(places, 10), 0);
    // 20, 80 - 40 and 160 lie above 500. The third place, with its first flag set, and the fourth,
    // with its second flag unset, do not count.
    EXPECT_EQ(dropIndexAt(places, 500), 3);
}

TEST(CalendarLayoutTest, Measures)
{
    struct ChipCase
    {
        double h;
        int chips;
    };
    // Too little height gives 0 rather than a negative count, and a very tall cell stops at 10.
    for (const ChipCase &c : {ChipCase {39, 0}, ChipCase {60, 2}, ChipCase {1000, 10}})
        EXPECT_EQ(monthChipCount(c.h), c.chips) << c.h;
    // 900 is the last width with three columns; one more pixel brings the fourth.
    EXPECT_EQ(yearColumns(900), 3);
    EXPECT_EQ(yearColumns(901), 4);

    const QList<ColumnBox> narrow = weekColumnBoxes(700, 2);
    // A view of 700 is too narrow for the week, so the row is 840 wide and the columns share that
    // width instead.
    EXPECT_EQ(weekRowWidth(700), 840);
    // The second argument, 2, picks the column that gets one and a half times the width of the
    // others, counted from 0.
    EXPECT_DOUBLE_EQ(narrow[2].width, narrow[0].width * 1.5);
    EXPECT_DOUBLE_EQ(narrow[6].x + narrow[6].width, 840);

    struct FilterCase
    {
        const char *filter;
        QStringList labels;
    };
    // The filter ignores case and matches anywhere in the label: "th" is found in "This", so both
    // of those entries stay. Matches keep their usual order.
    for (const FilterCase &c :
        {FilterCase {"", {"This week", "This month", "Year"}}, FilterCase {"MON", {"This month"}},
            FilterCase {"th", {"This week", "This month"}}, FilterCase {"x", {}}}) {
        QStringList labels;
        for (const PeriodEntry &e : weekPlanSidebarEntries(c.filter))
            labels << e.label;
        EXPECT_EQ(labels, c.labels) << c.filter;
    }
}

class PageStateTest : public model::testing::OperationsFixture
{
protected:
    void SetUp() override
    {
        OperationsFixture::SetUp();
        // Set before the planner exists, because its first week comes from this clock. 30
        // September 2026 is a Wednesday in a week that runs into October.
        m_clock.set(DateTime::local(2026, 9, 30, 12));
        build();
        // The page works on the planner, so the planner is made first and, in TearDown, released
        // last; both go before the base fixture is torn down.
        m_planner = std::make_unique<WeekPlannerState>(stores(), m_clock);
        m_page = std::make_unique<CalendarPageState>(*m_planner);
    }
    void TearDown() override
    {
        m_page.reset();
        m_planner.reset();
        OperationsFixture::TearDown();
    }
    // Takes dy first, although ScrollInput wants dx before dy. The second flag stands for the
    // Shift key.
    ScrollInput shiftScroll(double dy, double dx = 0) { return {true, true, dx, dy}; }

    std::unique_ptr<WeekPlannerState> m_planner;
    std::unique_ptr<CalendarPageState> m_page;
};

TEST_F(PageStateTest, TitlesKeysAndPeriods)
{
    EXPECT_EQ(m_planner->weekStart().value(), QDate(2026, 9, 28));
    EXPECT_EQ(m_page->title(), "September 2026");
    EXPECT_EQ(m_page->breadcrumbKey(), "weekplan");
    // The week's Thursday decides the month.
    m_page->setCalendarZoom(CalendarZoom::month);
    // The week from 28 September has its Thursday on 1 October, so the month view opens on October
    // although the week's title said September.
    EXPECT_EQ(m_page->title(), "October 2026");
    EXPECT_EQ(m_page->viewKey(), "month-2026-10");
    EXPECT_TRUE(m_page->zoomingOut());
    // Zooming back in returns to the same week, not to the first week of October.
    m_page->setCalendarZoom(CalendarZoom::week);
    EXPECT_EQ(m_planner->weekStart().value(), QDate(2026, 9, 28));

    m_page->openMonth(QDate(2026, 1, 20));
    m_page->stepPeriod(-1);
    EXPECT_EQ(m_page->title(), "December 2025");
    m_page->setCalendarZoom(CalendarZoom::year);
    EXPECT_EQ(m_page->breadcrumbKey(), "weekplan/year");
    // In the year view one step is twelve months: from December 2025 to December 2024, with the
    // month kept for zooming back in.
    m_page->stepPeriod(-1);
    EXPECT_EQ(m_page->title(), "2024");
    EXPECT_EQ(m_page->shownMonth(), QDate(2024, 12, 1));

    // Jumping to a day also leaves the year view for the week view. 5 March 2026 is a Thursday, so
    // its week starts on the 2nd.
    m_page->jumpToDate(QDate(2026, 3, 5));
    EXPECT_EQ(m_page->zoom(), CalendarZoom::week);
    EXPECT_EQ(m_planner->weekStart().value(), QDate(2026, 3, 2));
    m_page->stepPeriod(1);
    EXPECT_EQ(m_planner->weekStart().value(), QDate(2026, 3, 9));
    // The selected day moves along with the week and stays a Thursday: 5 March becomes 12 March.
    EXPECT_EQ(m_planner->selectedDate().value(), QDate(2026, 3, 12));
    m_page->goToToday();
    EXPECT_EQ(m_planner->weekStart().value(), QDate(2026, 9, 28));
}

TEST_F(PageStateTest, PendingZoomIsClampedAndTakenOnce)
{
    struct Case
    {
        int pending;
        CalendarZoom zoom;
    };
    // The request is a plain number: 0 to 2 stand for week, month and year, and anything beyond is
    // pulled to the nearer end.
    for (const Case &c : {Case {5, CalendarZoom::year}, Case {-3, CalendarZoom::week},
             Case {1, CalendarZoom::month}}) {
        m_planner->pendingCalendarZoom().set(c.pending);
        EXPECT_TRUE(m_page->takePendingZoom());
        EXPECT_EQ(m_page->zoom(), c.zoom);
        // Taking the request clears it in the planner, so the next call finds nothing and leaves
        // the zoom alone.
        EXPECT_FALSE(m_planner->pendingCalendarZoom().value().has_value());
        EXPECT_FALSE(m_page->takePendingZoom());
    }
}

TEST_F(PageStateTest, ShiftScrollZoomOnAFakeClock)
{
    // Horizontal 30 twice: one step, the sum dropped.
    EXPECT_FALSE(m_page->zoomByScroll(shiftScroll(0, 30)));
    // 30 alone is not enough, 30 + 30 = 60 is. Sideways scrolling counts as well, since dy is 0
    // here.
    EXPECT_TRUE(m_page->zoomByScroll(shiftScroll(0, 30)));
    EXPECT_EQ(m_page->zoom(), CalendarZoom::month);
    EXPECT_EQ(m_page->scrollAccumulator(), 0);

    // Within 350 ms the deltas add up; the first signal after the lock-out steps at once.
    m_clock.advanceMicroseconds(100'000);
    // Only 100 ms after the last step: the 50 is kept but may not zoom yet.
    EXPECT_FALSE(m_page->zoomByScroll(shiftScroll(50)));
    EXPECT_EQ(m_page->scrollAccumulator(), 50);
    m_clock.advanceMicroseconds(250'000);
    // 100 + 250 = 350 ms, so the lock-out is over, and the sum of 50 + 1 = 51 steps without
    // further scrolling.
    EXPECT_TRUE(m_page->zoomByScroll(shiftScroll(1)));
    EXPECT_EQ(m_page->zoom(), CalendarZoom::year);

    // At the end: nothing changes, the sum is dropped, the lock-out is not renewed.
    const DateTime last = m_page->lastZoomChange();
    // 400 ms is past the lock-out, so what stops the next scroll is the end of the scale, not the
    // waiting time.
    m_clock.advanceMicroseconds(400'000);
    EXPECT_FALSE(m_page->zoomByScroll(shiftScroll(80)));
    EXPECT_EQ(m_page->scrollAccumulator(), 0);
    EXPECT_EQ(m_page->lastZoomChange(), last);

    // Without Shift nothing happens.
    EXPECT_FALSE(m_page->zoomByScroll({true, false, 0, -500}));
    EXPECT_EQ(m_page->zoom(), CalendarZoom::year);

    // The toolkit's wheel: a notch down (angle -120) zooms out by 40, a pixel delta as is.
    const ScrollInput notchDown = scrollInputOf(0, -120, 0, 0, true);
    // The angle is divided by 3 and its sign turned: -120 becomes 40.
    EXPECT_DOUBLE_EQ(notchDown.dy, 40);
    const ScrollInput pixels = scrollInputOf(0, -120, 0, 25, true);
    // With both deltas given the pixel one wins; its sign is turned too, but it is not scaled.
    EXPECT_DOUBLE_EQ(pixels.dy, -25);
}

TEST(EventDragTest, PayloadAndMimeData)
{
    const QDate mon(2026, 12, 14);
    const QList<Event> events = {untimed("c", mon.addDays(2), 0), untimed("b", mon, 1),
        untimed("a", mon, 0), untimed("z", mon, 5)};
    // The dragged event is part of the selection, so all of it comes along, ordered by day and
    // then sortOrder, not as listed: a and b on Monday, c on Wednesday. "gone" matches no event
    // and drops out.
    EXPECT_EQ(idsOf(dragPayload(events[0], {"a", "b", "c", "gone"}, events)),
        QStringList({"a", "b", "c"}));
    // z is not selected, so it travels alone and the selection stays behind.
    EXPECT_EQ(idsOf(dragPayload(events[3], {"a", "b"}, events)), QStringList({"z"}));
    EXPECT_EQ(idsOf(dragPayload(events[2], {"a"}, events)), QStringList({"a"}));

    const auto back = decodeEventDrag(encodeEventDrag({{"a", "b"}, 12.5}));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->ids, QStringList({"a", "b"}));
    EXPECT_EQ(back->grabOffsetY, 12.5);
    // Another process's payload, or a malformed one, is refused.
    EXPECT_FALSE(decodeEventDrag("1\n0\na").has_value());
    // The payload is process id, grab offset and ids, one per line. The id is our own here, so the
    // refusal can only come from the offset "nan".
    EXPECT_FALSE(
        decodeEventDrag(QByteArray::number(qint64(QCoreApplication::applicationPid())) + "\nnan\na")
            .has_value());
    EXPECT_FALSE(decodeEventDrag("").has_value());
}

TEST(EventEditorStateTest, InitialStateAndSavedRecord)
{
    const QDate tue(2026, 12, 15);
    EventEditorState fresh = EventEditorState::forNewEvent(model::startOfLocalDay(tue));
    EXPECT_TRUE(fresh.isNew());
    EXPECT_EQ(fresh.dateText(), "12/15/2026");
    EXPECT_EQ(fresh.timeText(), "--:--");
    EXPECT_EQ(fresh.saveLabel(), "save event");
    EXPECT_FALSE(fresh.canSave());
    // A single blank is title enough for saving; category names, by contrast, are trimmed.
    fresh.title = " ";
    EXPECT_TRUE(fresh.canSave());
    // Choosing a category also takes over its colour, here 4.
    EXPECT_TRUE(fresh.chooseFirstCategory({{"k1", "A", 4}, {"k2", "B", 1}}));
    EXPECT_EQ(fresh.category, QString("k1"));
    EXPECT_EQ(fresh.colorIndex, 4);

    struct Case
    {
        const char *name;
        bool pin;
        QDate day;
        std::optional<QString> category;
        std::optional<qint64> weekday;
        QString storedCategory;
    };
    // The weekday comes from the chosen day and only when pinned, so Wednesday gives 3. Without a
    // category the record gets "personal".
    for (const Case &c : {Case {"pinned on a Wednesday", true, QDate(2026, 12, 16), "k", 3, "k"},
             Case {"no category", false, tue, std::nullopt, std::nullopt, "personal"}}) {
        SCOPED_TRACE(c.name);
        EventEditorState s = EventEditorState::forNewEvent(model::startOfLocalDay(c.day));
        s.title = "x";
        s.category = c.category;
        s.isPinned = c.pin;
        const Event made = s.newEvent();
        EXPECT_EQ(made.pinnedWeekday, c.weekday);
        EXPECT_EQ(made.category, c.storedCategory);
        EXPECT_FALSE(made.reminder.has_value());
        EXPECT_FALSE(made.description.has_value());
        EXPECT_EQ(made.endDate, made.startDate);
    }
}

TEST(EventEditorStateTest, EditingKeepsFieldsAndMovesTheEndWithTheDate)
{
    const QDate mon(2026, 12, 14);
    Event e = timed("e", mon, "09:00");
    // The end lies on the next day at 11:00, so the date change below has both a gap of days and a
    // time of day to preserve.
    e.endDate = model::localDateTime(mon.addDays(1), 11);
    e.isPinned = true;
    e.pinnedWeekday = 1;
    e.category = "k";
    EventEditorState s = EventEditorState::forEvent(e);
    EXPECT_EQ(s.saveLabel(), "update event");
    EXPECT_EQ(s.timeText(), "09:00");
    s.setDate(QDate(2026, 12, 16));
    EXPECT_EQ(model::localDay(s.startDate), QDate(2026, 12, 16));
    // The start moved from the 14th to the 16th, so the end moves two days as well, from the 15th
    // to the 17th, still at 11:00.
    EXPECT_EQ(s.endDate, model::localDateTime(QDate(2026, 12, 17), 11));
    const model::EventEdit edit = s.edit();
    EXPECT_EQ(edit.pinnedWeekday, 1); // already pinned: its weekday stays
    EXPECT_EQ(edit.category, "k");
    // Both parts are padded, 7:05 to "07:05", as times are compared as text when a day is ordered.
    s.setTime(QTime(7, 5));
    EXPECT_EQ(s.startTime, QString("07:05"));

    // The end never lands before the start.
    Event shortOne = untimed("s", mon, 0);
    EventEditorState t = EventEditorState::forEvent(shortOne);
    // An end three days early, on 11 December. Moving along with the start would only bring it to
    // the 12th, still before the 15th, so setDate has to correct it.
    t.endDate = model::startOfLocalDay(mon.addDays(-3));
    t.setDate(mon.addDays(1));
    EXPECT_FALSE(t.endDate.isBefore(t.startDate));

    // A 2035 event widens the picker to include it.
    EventEditorState far = EventEditorState::forEvent(untimed("f", QDate(2035, 6, 1), 0));
    EXPECT_EQ(far.pickerFirstDay(), QDate(2020, 1, 1));
    // The range normally ends on 1 January 2030, as the next check shows, and stretches only as
    // far as the event's own day.
    EXPECT_EQ(far.pickerLastDay(), QDate(2035, 6, 1));
    EXPECT_EQ(t.pickerLastDay(), QDate(2030, 1, 1));
}

TEST(EventEditorStateTest, Categories)
{
    EventEditorState s = EventEditorState::forNewEvent(model::startOfLocalDay(QDate(2026, 1, 5)));
    s.newCategoryName = "  Team  ";
    EXPECT_EQ(s.newCategoryTrimmed(), QString("Team"));
    s.newCategoryName = "   ";
    // A name of blanks alone gives no value rather than an empty one.
    EXPECT_FALSE(s.newCategoryTrimmed().has_value());

    const QList<EventCategory> list = {{"a", "A", 1}, {"b", "B", 2}, {"c", "C", 3}};
    s.chooseCategory(list[0]);
    // The list still contains the deleted category, so the replacement must be the first other
    // entry, b, and its colour 2 comes with it.
    s.categoryDeleted("a", list);
    EXPECT_EQ(s.category, QString("b"));
    EXPECT_EQ(s.colorIndex, 2);
    // b is the chosen category, so its new colour reaches the event at once.
    s.categoryRecoloured("b", 9);
    EXPECT_EQ(s.colorIndex, 9);
    // Nothing but the deleted category is left, so none is chosen, and the event keeps the last
    // colour, 9.
    s.categoryDeleted("b", {list[1]});
    EXPECT_FALSE(s.category.has_value());
    EXPECT_EQ(s.colorIndex, 9);
}

} // namespace
} // namespace tav::week
