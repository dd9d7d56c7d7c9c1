// The week planner offscreen at 1400 × 900 over 5,000 stored events and 50 categories, beside a
// bare QPainter loop that draws the same frame from the same event list (the peer: no views, no
// index kept between frames, no cached card texts).
//
//   week_bench [Google Benchmark flags]
//
// Two profiles: "dense" puts the events on the 70 days from Monday 1 March 2027, 500 a week
// (about 71 a day); "year" spreads them over 2027, about 14 a day, with 100 untimed events on
// Wednesday 10 March (today) and 20 on Thursday 11 March. One in five has a start time, seven
// are pinned to a weekday, each has one of the first ten categories.
//
// year_open/N: the year view of 2027 made and rendered ("year" profile).
// peer_year: the peer's year: the marked days worked out from the events, the twelve months drawn.
// week_switch: the week view stepped one week on or back (500 events in each), then the page
//   rendered ("dense" profile). peer_week: the peer's week frame: the week's events picked from
//   the list, ordered, and the seven columns drawn with their cards.
// month_first_step: the same step, the first one after a page opened in the month zoom went idle
//   (a page of its own for each of 10 steps).
// month_step: the month view stepped one month on or back (about 14 events a day), then the page
//   rendered: the new view built, the switch's pictures of the old and the new view taken, the
//   first frame drawn ("year" profile). peer_month: the peer's month grid with its chips.
// drop_undo: by turns an event of Wednesday dropped on Thursday's column (the drop event, the
//   write, the reload, the views brought up to date, the page rendered) and the drop undone
//   (the undo, the reload, the page rendered), 500 events in the week ("dense" profile);
//   drop_* and undo_* are each alone.
// paste_undo: 100 events pasted on a day by the planner's paste (the copies written, one reload)
//   and the paste undone, each alone ("year" profile, no page shown).
// drop_on_day: dropEventsOnDay of Thursday's 20 events onto Wednesday's 100 untimed ones at index
//   50, with its reload; they go back outside the clock ("year" profile, no page shown).
// drag_move: one drag move of an event card over Wednesday's column of 114 cards, 7 px a frame,
//   the drop preview opening where it would land, the page rendered ("year" profile).
// delete_category: the planner's deleteCategory of a category that 500 of the 5,000 events
//   carry, its undo step recorded ("year" profile).
// editor_open: the event editor opened for a new event on a day of the week shown, 50
//   categories, to its first frame (the window behind blurred, the editor rendered).
#include "widget_bench.h"

#include "base/clock.h"
#include "model/records/calendar_time.h"
#include "model/records/user_settings.h"
#include "model/repositories/profile_storage.h"
#include "model/repositories/stores.h"
#include "store/zell.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/palette_colors.h"
#include "ui/theme/typography.h"
#include "week/cards/event_card_painter.h"
#include "week/columns/day_column.h"
#include "week/columns/day_column_body.h"
#include "week/columns/week_view.h"
#include "week/editor/event_editor_dialog.h"
#include "week/logic/calendar_page_state.h"
#include "week/logic/day_events.h"
#include "week/logic/event_drag.h"
#include "week/logic/week_commands.h"
#include "week/logic/week_planner_state.h"
#include "week/month/year_view.h"
#include "week/page/week_plan_page.h"
#include "week/page/zoom_switcher.h"

#include <QDropEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace tav;
using namespace tav::bench;
using model::CalendarZoom;
using model::Event;
using week::WeekPlannerState;
using week::WeekPlanPage;

constexpr QSize kBox(1400, 900);
constexpr int kEvents = 5000;
constexpr int kCategories = 50;
const QDate kToday(2027, 3, 10); // a Wednesday
const QDate kDenseStart(2027, 3, 1);

enum Layout { dense, year };

const char *const kTitles[] = {"Stand-up", "Review the roadmap", "Lunch with the design team",
    "Call the client about the launch budget", "Write notes", "Dentist", "Sprint planning",
    "Hiring interview", "Gym", "Prepare the market research summary for Friday"};

// A profile with 5,000 events and 50 categories in the personal space.
struct WeekProfile
{
    QTemporaryDir dir;
    store::Zell engine;
    FakeClock clock {model::localDateTime(kToday, 9)};
    std::unique_ptr<model::ProfileStorage> profiles;
    std::unique_ptr<model::Stores> stores;
    std::unique_ptr<WeekPlannerState> planner;

    static QString categoryId(int i)
    {
        return QStringLiteral("cat%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    static QString eventId(int i) { return QStringLiteral("e%1").arg(i, 4, 10, QLatin1Char('0')); }

    // The day of event i.
    static QDate dayOf(Layout layout, int i)
    {
        if (layout == dense)
            return kDenseStart.addDays(i % 70);
        if (i < 100)
            return kToday;
        if (i < 120)
            return kToday.addDays(1);
        return QDate(2027, 1, 1).addDays(i % 365);
    }

    explicit WeekProfile(Layout layout)
    {
        ::setenv("TAVRINO_DATA_DIR", dir.path().toUtf8().constData(), 1);
        profiles = std::make_unique<model::ProfileStorage>(engine);
        profiles->open(QStringLiteral("1000"));
        stores = std::make_unique<model::Stores>(engine, clock);
        stores->raiseStorageRevision();
        for (int i = 0; i < kCategories; ++i)
            stores->categoryRepository().addCategory(
                categoryId(i), QStringLiteral("Category %1").arg(i + 1), i % 12);
        for (int i = 0; i < kEvents; ++i) {
            const QDate day = dayOf(layout, i);
            // The special days of the year profile hold untimed events only.
            const bool plain = layout == year && i < 120;
            Event e;
            e.id = eventId(i);
            e.title = QStringLiteral("%1 %2").arg(
                QString::fromLatin1(kTitles[i % std::size(kTitles)]), QString::number(i));
            e.startDate = model::startOfLocalDay(day);
            if (!plain && i % 5 == 1) {
                const int hour = 8 + i % 10;
                e.startTime = QStringLiteral("%1:30").arg(hour, 2, 10, QLatin1Char('0'));
                e.startDate = model::localDateTime(day, hour, 30);
            }
            e.endDate = e.startDate.addMicroseconds(3'600'000'000);
            e.category = categoryId(i % 10);
            e.colorIndex = i % 12;
            e.sortOrder = double(i / 70);
            if (!plain && i % 700 == 3) {
                e.isPinned = true;
                e.pinnedWeekday = day.dayOfWeek();
            }
            e.spaceId = model::kPersonalSpaceId;
            stores->eventRepository().put(e);
        }
        stores->raiseStorageRevision();
        planner = std::make_unique<WeekPlannerState>(*stores, clock);
    }
    ~WeekProfile()
    {
        planner.reset();
        stores.reset();
        profiles->close();
    }

    QList<Event> eventsOn(const QDate &day) const
    {
        return week::eventsOfDay(stores->events().value(), day);
    }
};

// The planner's page in a window of its own.
struct Page
{
    WeekProfile &profile;
    ui::ShortcutBindingsNotifier bindings {ui::effectiveShortcutBindings(model::UserSettings {})};
    QWidget window;
    WeekPlanPage *page;
    QImage image {kBox, QImage::Format_ARGB32_Premultiplied};

    // opened: the page shown in the zoom from the start (otherwise switched to it once shown).
    Page(WeekProfile &p, CalendarZoom zoom, bool opened = false)
        : profile(p)
    {
        window.resize(kBox);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        page = new WeekPlanPage(*profile.planner, bindings, &window);
        page->setGeometry(QRect(QPoint(0, 0), kBox));
        if (opened)
            page->pageState().setCalendarZoom(zoom);
        window.show();
        settle();
        if (zoom != CalendarZoom::week)
            page->pageState().setCalendarZoom(zoom);
        page->switcher()->finishAnimation();
        settle();
        render();
    }
    void render() { page->render(&image); }
    week::DayColumn *column(const QDate &day) const
    {
        for (int i = 0; i < 7; ++i)
            if (page->weekView()->column(i)->day() == day)
                return page->weekView()->column(i);
        return nullptr;
    }
};

// The peer's fonts and colours: the planner's.
struct PeerLook
{
    ui::AppTheme theme = ui::defaultAppTheme();
    QFont title = ui::bodyFont(12, 600);
    QFont small = ui::bodyFont(9);
    QFont card = ui::bodyFont(12, 500);
    QFont time = ui::bodyFont(10);
};

void BM_YearOpen(benchmark::State &state)
{
    widgetApp("week_bench");
    WeekProfile profile(year);
    QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
    std::unique_ptr<week::YearView> view;
    timeSteps(
        state, [&](int) { view.reset(); },
        [&](int) {
            view = std::make_unique<week::YearView>(
                *profile.planner, 2027, week::YearView::Actions {});
            view->resize(kBox.width(), kBox.height() - 64);
            view->render(&image);
        });
    state.counters["marked_days"] = double(view->markedDays().size());
}

void BM_PeerYear(benchmark::State &state)
{
    widgetApp("week_bench");
    WeekProfile profile(year);
    const QList<Event> events = profile.stores->events().value();
    const PeerLook look;
    QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
    timeSteps(state, [&](int) {
        QSet<QDate> marked;
        for (const Event &e : events)
            if (!e.isPinned) {
                const QDate day = model::localDay(e.startDate);
                if (day.year() == 2027)
                    marked.insert(day);
            }
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(image.rect(), look.theme.palette.page);
        const double w = (kBox.width() - 24 - 3 * 12) / 4.0;
        const double h = (kBox.height() - 64 - 24 - 2 * 12) / 3.0;
        for (int month = 1; month <= 12; ++month) {
            const QRectF box(
                12 + ((month - 1) % 4) * (w + 12), 12 + ((month - 1) / 4) * (h + 12), w, h);
            QPainterPath frame;
            frame.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            p.fillPath(frame, look.theme.palette.panel);
            p.setPen(QPen(look.theme.palette.border, 1));
            p.drawPath(frame);
            p.setFont(look.title);
            p.setPen(look.theme.palette.text);
            p.drawText(QRectF(box.left() + 12, box.top() + 8, box.width(), 22),
                Qt::AlignLeft | Qt::AlignVCenter, QLocale::c().standaloneMonthName(month));
            const QDate first(2027, month, 1);
            const double cw = (box.width() - 24) / 7, ch = (box.height() - 40) / 6;
            p.setFont(look.small);
            for (int d = 0; d < first.daysInMonth(); ++d) {
                const QDate day = first.addDays(d);
                const int slot = first.dayOfWeek() - 1 + d;
                const QRectF cell(
                    box.left() + 12 + (slot % 7) * cw, box.top() + 34 + (slot / 7) * ch, cw, ch);
                p.setPen(look.theme.palette.textSecondary);
                p.drawText(cell.adjusted(0, 0, 0, -5), Qt::AlignHCenter | Qt::AlignBottom,
                    QString::number(day.day()));
                if (marked.contains(day)) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(look.theme.palette.textSecondary);
                    p.drawEllipse(QRectF(cell.center().x() - 1.5, cell.bottom() - 4, 3, 3));
                    p.setBrush(Qt::NoBrush);
                }
            }
        }
    });
}

void BM_WeekSwitch(benchmark::State &state)
{
    widgetApp("week_bench");
    WeekProfile profile(dense);
    Page page(profile, CalendarZoom::week);
    qsizetype shown = 0;
    timeSteps(state, [&](int i) {
        // Four weeks on, four back: every week holds 500 events.
        page.page->pageState().stepPeriod(i % 8 < 4 ? 1 : -1);
        page.render();
        if (i == 0) {
            shown = 0;
            for (int d = 0; d < 7; ++d)
                shown += page.page->weekView()->column(d)->body()->events().size();
        }
    });
    state.counters["events_in_week"] = double(shown);
}

// The peer's week: the week's events picked from the list and ordered, seven columns of cards.
void BM_PeerWeek(benchmark::State &state)
{
    widgetApp("week_bench");
    WeekProfile profile(dense);
    const QList<Event> events = profile.stores->events().value();
    const QHash<QString, qint64> colors
        = week::categoryColorIndex(profile.stores->categories().value());
    const PeerLook look;
    QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
    QDate monday = kToday.addDays(-2);
    timeSteps(state, [&](int i) {
        monday = monday.addDays(i % 8 < 4 ? 7 : -7);
        QList<Event> days[7];
        for (const Event &e : events) {
            if (e.isPinned) {
                if (e.pinnedWeekday && *e.pinnedWeekday >= 1 && *e.pinnedWeekday <= 7)
                    days[*e.pinnedWeekday - 1].append(e);
                continue;
            }
            const qint64 d = monday.daysTo(model::localDay(e.startDate));
            if (d >= 0 && d < 7)
                days[d].append(e);
        }
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(image.rect(), look.theme.palette.page);
        const double top = 64, w = (kBox.width() - 16 - 6 * 8) / 7.0;
        for (int d = 0; d < 7; ++d) {
            std::stable_sort(days[d].begin(), days[d].end(), [](const Event &a, const Event &b) {
                if (a.isPinned != b.isPinned)
                    return a.isPinned;
                if (a.startTime.has_value() != b.startTime.has_value())
                    return a.startTime.has_value();
                if (a.startTime && b.startTime && *a.startTime != *b.startTime)
                    return *a.startTime < *b.startTime;
                return a.sortOrder < b.sortOrder;
            });
            const QRectF column(8 + d * (w + 8), top, w, kBox.height() - top - 8);
            QPainterPath frame;
            frame.addRoundedRect(column, 12, 12);
            p.fillPath(frame, look.theme.palette.panel);
            p.setPen(QPen(look.theme.palette.border, 1));
            p.drawPath(frame);
            p.setFont(look.title);
            p.setPen(look.theme.palette.text);
            p.drawText(QRectF(column.left() + 12, column.top(), w, 40), Qt::AlignVCenter,
                monday.addDays(d).toString(QStringLiteral("ddd d")));
            double y = column.top() + 48;
            for (const Event &e : std::as_const(days[d])) {
                if (y > column.bottom())
                    break;
                const QFontMetricsF fm(look.card);
                const QString title = fm.elidedText(e.title, Qt::ElideRight, w - 36);
                const double h = e.startTime ? 54 : 38;
                const QRectF card(column.left() + 8, y, w - 16, h);
                QPainterPath path;
                path.addRoundedRect(card, 8, 8);
                p.fillPath(path, look.theme.palette.card);
                p.setPen(QPen(ui::paletteColor(colors.value(e.category)), 1.5));
                p.drawPath(path);
                p.setFont(look.card);
                p.setPen(look.theme.palette.text);
                p.drawText(card.adjusted(10, 10, -10, 0), Qt::AlignLeft | Qt::AlignTop, title);
                if (e.startTime) {
                    p.setFont(look.time);
                    p.setPen(look.theme.palette.textMuted);
                    p.drawText(
                        card.adjusted(10, 30, -10, 0), Qt::AlignLeft | Qt::AlignTop, *e.startTime);
                }
                y += h + 8;
            }
        }
    });
}

void BM_MonthStep(benchmark::State &state)
{
    widgetApp("week_bench");
    WeekProfile profile(year);
    Page page(profile, CalendarZoom::month);
    timeSteps(
        state, [&](int) { page.page->switcher()->finishAnimation(); },
        [&](int i) {
            page.page->pageState().stepPeriod(i % 12 < 6 ? 1 : -1);
            page.render();
        });
}

// The first month step after the planner opened in the month zoom: each iteration opens a page of
// its own (shown in the month zoom from the start, as when the planner was left there), lets it
// go idle, and times its first step.
void BM_MonthFirstStep(benchmark::State &state)
{
    widgetApp("week_bench");
    WeekProfile profile(year);
    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>(profile, CalendarZoom::month, true);
        settle();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        page->page->pageState().stepPeriod(i++ % 2 == 0 ? 1 : -1);
        page->render();
        const double elapsed = msSince(t);
        state.SetIterationTime(elapsed / 1e3);
        ms.push_back(elapsed);
        state.PauseTiming();
        page.reset();
        settle();
        state.ResumeTiming();
    }
    report(state, ms);
}

// The peer's month: six weeks of cells, each with its day's chips as far as they fit.
void BM_PeerMonth(benchmark::State &state)
{
    widgetApp("week_bench");
    WeekProfile profile(year);
    const QList<Event> events = profile.stores->events().value();
    const QHash<QString, qint64> colors
        = week::categoryColorIndex(profile.stores->categories().value());
    const PeerLook look;
    QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
    QDate month(2027, 3, 1);
    timeSteps(state, [&](int i) {
        month = month.addMonths(i % 12 < 6 ? 1 : -1);
        const QDate first = month.addDays(1 - month.dayOfWeek());
        QHash<QDate, QList<const Event *>> byDay;
        for (const Event &e : events) {
            const QDate day = model::localDay(e.startDate);
            const qint64 d = first.daysTo(day);
            if (d >= 0 && d < 42)
                byDay[day].append(&e);
        }
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(image.rect(), look.theme.palette.page);
        const double top = 64 + 24, w = (kBox.width() - 16) / 7.0, h = (kBox.height() - top) / 6;
        for (int c = 0; c < 42; ++c) {
            const QDate day = first.addDays(c);
            const QRectF cell
                = QRectF(8 + (c % 7) * w, top + (c / 7) * h, w, h).adjusted(3, 3, -3, -3);
            QPainterPath frame;
            frame.addRoundedRect(cell, 8, 8);
            p.fillPath(frame, look.theme.palette.panel);
            p.setPen(QPen(look.theme.palette.border, 1));
            p.drawPath(frame);
            p.setFont(look.small);
            p.setPen(day.month() == month.month() ? look.theme.palette.text
                                                  : look.theme.palette.textMuted);
            p.drawText(cell.adjusted(6, 4, -6, 0), Qt::AlignLeft | Qt::AlignTop,
                QString::number(day.day()));
            const QList<const Event *> chips = byDay.value(day);
            double y = cell.top() + 24;
            int shown = 0;
            for (const Event *e : chips) {
                if (y + 15 + 18 > cell.bottom())
                    break;
                const QRectF chip(cell.left() + 6, y, cell.width() - 12, 15);
                p.fillRect(chip, ui::paletteColor(colors.value(e->category)));
                p.setPen(look.theme.palette.text);
                p.drawText(chip.adjusted(4, 0, -4, 0), Qt::AlignVCenter,
                    QFontMetricsF(look.small)
                        .elidedText(e->title, Qt::ElideRight, chip.width() - 8));
                y += 18;
                ++shown;
            }
            if (shown < chips.size())
                p.drawText(QRectF(cell.left() + 6, y, cell.width() - 12, 15), Qt::AlignVCenter,
                    QStringLiteral("+%1").arg(chips.size() - shown));
        }
    });
}

QMimeData *dragOf(const QStringList &ids)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(week::kEventDragMimeType), week::encodeEventDrag({ids, 10}));
    return data;
}

void BM_DropUndo(benchmark::State &state)
{
    widgetApp("week_bench");
    WeekProfile profile(dense);
    Page page(profile, CalendarZoom::week);
    std::vector<double> drops, undos, all;
    int i = 0;
    for (auto _ : state) {
        settle();
        const bool drop = i++ % 2 == 0;
        std::unique_ptr<QMimeData> data;
        week::DayColumn *target = page.column(kToday.addDays(1));
        if (drop) {
            const QList<Event> wednesday = profile.eventsOn(kToday);
            data.reset(dragOf({wednesday.at(wednesday.size() / 2).id}));
        }
        QElapsedTimer t;
        t.start();
        if (drop) {
            QDropEvent event(QPointF(target->width() / 2.0, 300), Qt::MoveAction, data.get(),
                Qt::LeftButton, {});
            QCoreApplication::sendEvent(target, &event);
        } else {
            profile.planner->commands().undo();
        }
        page.render();
        const double elapsed = msSince(t);
        (drop ? drops : undos).push_back(elapsed);
        all.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    report(state, all);
    report(state, drops, "drop_");
    report(state, undos, "undo_");
    state.counters["thursday_events"] = double(profile.eventsOn(kToday.addDays(1)).size());
}

void BM_PasteUndo(benchmark::State &state)
{
    widgetApp("week_bench");
    WeekProfile profile(year);
    week::WeekCommands &commands = profile.planner->commands();
    QList<Event> clipboard;
    for (const Event &e : profile.eventsOn(kToday))
        if (clipboard.size() < 100)
            clipboard.append(e);
    profile.planner->eventClipboard().set(clipboard);
    std::vector<double> pastes, undos;
    qsizetype pasted = 0;
    for (auto _ : state) {
        settle();
        QElapsedTimer t;
        t.start();
        pasted = commands.pasteOnDay(kToday.addDays(2)).size();
        const double paste = msSince(t);
        settle();
        t.restart();
        commands.undo();
        const double undo = msSince(t);
        pastes.push_back(paste);
        undos.push_back(undo);
        state.SetIterationTime((paste + undo) / 1e3);
    }
    report(state, pastes, "paste_");
    report(state, undos, "undo_");
    state.counters["pasted"] = double(pasted);
    state.counters["events_after"] = double(profile.stores->events().value().size());
}

void BM_DropOnDay(benchmark::State &state)
{
    widgetApp("week_bench");
    WeekProfile profile(year);
    model::EventListNotifier &events = profile.stores->events();
    // Thursday's 20 untimed events of the layout.
    QStringList moving;
    for (int i = 100; i < 120; ++i)
        moving.append(WeekProfile::eventId(i));
    timeSteps(
        state, [&](int) { events.dropEventsOnDay(moving, kToday.addDays(1), 0); },
        [&](int) { events.dropEventsOnDay(moving, kToday, 50); });
    state.counters["moved"] = double(moving.size());
    state.counters["events_on_target_after"] = double(profile.eventsOn(kToday).size());
}

void BM_DragMove(benchmark::State &state)
{
    widgetApp("week_bench");
    WeekProfile profile(year);
    Page page(profile, CalendarZoom::week);
    week::DayColumn *target = page.column(kToday);
    const std::unique_ptr<QMimeData> data(dragOf({profile.eventsOn(kToday.addDays(1)).first().id}));
    QDragEnterEvent enter(
        QPoint(target->width() / 2, 80), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    const int span = target->height() - 60;
    timeSteps(state, [&](int i) {
        const int step = i % (2 * span / 7);
        const int y = 50 + (step < span / 7 ? step * 7 : span - (step - span / 7) * 7);
        QDragMoveEvent move(
            QPoint(target->width() / 2, y), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &move);
        page.render();
    });
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(target, &leave);
    state.counters["cards_in_column"] = double(target->body()->events().size());
}

void BM_DeleteCategory(benchmark::State &state)
{
    widgetApp("week_bench");
    WeekProfile profile(year);
    int cleared = 0;
    timeSteps(state, [&](int i) {
        if (profile.planner->commands().deleteCategory(WeekProfile::categoryId(i % 10)))
            ++cleared;
    });
    state.counters["deleted"] = double(cleared);
    state.counters["categories_left"] = double(profile.stores->categories().value().size());
}

void BM_EditorOpen(benchmark::State &state)
{
    widgetApp("week_bench");
    WeekProfile profile(year);
    Page page(profile, CalendarZoom::week);
    ui::BlurredDialog *dialog = nullptr;
    timeSteps(
        state,
        [&](int) {
            if (dialog)
                dialog->close();
            settle();
        },
        [&](int) {
            dialog = week::openEventEditor(page.page, *profile.planner, {kToday, {}});
            dialog->render(&page.image);
        });
    if (dialog)
        dialog->close();
    settle();
    state.counters["categories"] = double(profile.stores->categories().value().size());
}

} // namespace

BENCHMARK(BM_YearOpen)
    ->Name("year_open")
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerYear)
    ->Name("peer_year")
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeekSwitch)
    ->Name("week_switch")
    ->Iterations(80)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerWeek)
    ->Name("peer_week")
    ->Iterations(80)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthStep)
    ->Name("month_step")
    ->Iterations(48)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthFirstStep)
    ->Name("month_first_step")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_PeerMonth)
    ->Name("peer_month")
    ->Iterations(48)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropUndo)
    ->Name("drop_undo")
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteUndo)
    ->Name("paste_undo")
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropOnDay)
    ->Name("drop_on_day")
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragMove)
    ->Name("drag_move")
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteCategory)
    ->Name("delete_category")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpen)
    ->Name("editor_open")
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
