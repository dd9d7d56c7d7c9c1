/*
 * Joins the calendar header, the view switcher and the keyboard to one page state, m_page. Header
 * buttons, taps in the views, scrolling and pending zooms change that state; its changed signal
 * leads to onPageChanged, which refreshes the header and, when the view key differs, has showView
 * build a new week, month or year view. The planner keeps the selection and the events, while
 * m_page is replaced when the page comes back after being hidden. The page takes the keyboard
 * focus itself and runs the week shortcuts, some of them on the hovered day.
 */
#include "week/page/week_plan_page.h"

#include "model/repositories/stores.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/navigation/page_breadcrumb.h"
#include "ui/notices/snack_bar.h"
#include "ui/shortcuts/shortcut_binding.h"
#include "ui/shortcuts/shortcut_matcher.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/view_context.h"
#include "week/cards/event_card_menu.h"
#include "week/columns/week_view.h"
#include "week/editor/event_editor_dialog.h"
#include "week/logic/calendar_page_state.h"
#include "week/logic/week_commands.h"
#include "week/logic/week_planner_state.h"
#include "week/month/month_view.h"
#include "week/month/year_view.h"
#include "week/page/calendar_header.h"
#include "week/page/zoom_switcher.h"
#include "week/week_icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tav::week {

using model::CalendarZoom;

namespace {

// The left margin keeps the header clear of the collapsed sidebar, as on the other pages.
constexpr int kMarginLeft = 84;
constexpr int kMargin = 24;
constexpr int kMarginTop = 20;
constexpr int kHeaderGap = 24;

} // namespace

WeekPlanPage::WeekPlanPage(
    WeekPlannerState &planner, const ui::ShortcutBindingsNotifier &bindings, QWidget *parent)
    : QWidget(parent)
    , m_planner(planner)
    , m_bindings(bindings)
    , m_page(std::make_unique<CalendarPageState>(planner))
{
    setObjectName(QStringLiteral("weekPlanPage"));
    setFocusPolicy(Qt::StrongFocus);

    auto *controls = new QWidget(this);
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The callbacks read m_page when they run, so they reach the new state after resetPageState
    // has replaced the old one.
    m_zoomSwitch
        = new CalendarZoomSwitch([this](CalendarZoom zoom) { m_page->setCalendarZoom(zoom); });
    row->addWidget(m_zoomSwitch);
    row->addSpacing(16);
    auto *previous = new HeaderIconButton(
        icons::previous, QStringLiteral("Previous"), [this] { m_page->stepPeriod(-1); });
    previous->setObjectName(QStringLiteral("previousPeriod"));
    row->addWidget(previous);
    row->addSpacing(8);
    auto *today = new TodayButton([this] { m_page->goToToday(); });
    today->setObjectName(QStringLiteral("todayButton"));
    row->addWidget(today);
    row->addSpacing(8);
    auto *next = new HeaderIconButton(
        icons::next, QStringLiteral("Next"), [this] { m_page->stepPeriod(1); });
    next->setObjectName(QStringLiteral("nextPeriod"));
    row->addWidget(next);
    // None of the header's buttons keeps the keyboard from the page.
    for (QWidget *control : controls->findChildren<QWidget *>())
        control->setFocusPolicy(Qt::NoFocus);

    m_breadcrumb = new ui::PageBreadcrumb(m_page->breadcrumbKey(), m_page->title(), controls, this);
    m_switcher = new ZoomSwitcher(this);
    // Wheel events go to the widgets inside the views, so they are caught for the whole
    // application. The filter uses m_switcher, which therefore has to exist first.
    qApp->installEventFilter(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kMarginLeft, kMarginTop, kMargin, kMargin);
    column->setSpacing(kHeaderGap);
    column->addWidget(m_breadcrumb);
    column->addWidget(m_switcher, 1);

    connect(&m_planner.commands(), &WeekCommands::notice, this,
        [this](const QString &text) { ui::showSnackBar(this, text); });
    connect(&m_planner.pendingCalendarZoom(), &NotifierBase::changed, this,
        &WeekPlanPage::schedulePendingZoom);
    resetPageState();
}

WeekPlanPage::~WeekPlanPage() = default;

WeekView *WeekPlanPage::weekView() const
{
    // Null while another kind of view is up, so callers test the result.
    return qobject_cast<WeekView *>(m_switcher->view());
}

MonthView *WeekPlanPage::monthView() const
{
    return qobject_cast<MonthView *>(m_switcher->view());
}

YearView *WeekPlanPage::yearView() const
{
    return qobject_cast<YearView *>(m_switcher->view());
}

void WeekPlanPage::resetPageState()
{
    // The page's own state starts afresh each time the page is shown anew; the planner's
    // (week, selection, clipboard, history) stays.
    m_page = std::make_unique<CalendarPageState>(m_planner);
    // The old state is deleted by now and its connection with it. A reset must not run from within
    // one of that state's signals, as it would delete the sender.
    connect(m_page.get(), &CalendarPageState::changed, this, &WeekPlanPage::onPageChanged);
    // An empty key makes onPageChanged build a view even for the same period, and put it up
    // without animation.
    m_viewKey.clear();
    onPageChanged();
}

void WeekPlanPage::onPageChanged()
{
    m_breadcrumb->setKey(m_page->breadcrumbKey());
    m_breadcrumb->setTitle(m_page->title());
    m_zoomSwitch->setZoom(m_page->zoom(), isVisible());
    if (m_page->viewKey() != m_viewKey)
        showView(!m_viewKey.isEmpty());
}

void WeekPlanPage::showView(bool animate)
{
    // Stored first: if clearing the hovered day signals a change, onPageChanged finds the key
    // current and builds no second view.
    m_viewKey = m_page->viewKey();
    // The day belonged to the old view; paste and add would otherwise still act on it.
    m_page->setHoveredDay(std::nullopt);
    m_switcher->setView(buildView(), m_page->zoomingOut(), animate);
}

QWidget *WeekPlanPage::buildView()
{
    // A press in a view brings the keyboard back to the page, for example after a text field
    // elsewhere had it.
    auto takeKeys = [this] {
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
    };
    switch (m_page->zoom()) {
    case CalendarZoom::week: {
        WeekView::Actions actions;
        actions.addEvent = [this](const QDate &day) { openEditor(EditorTarget {day, {}}); };
        actions.openEvent = [this](const Event &event) { openEditor(EditorTarget {{}, event}); };
        actions.openMenu
            = [this](const Event &event, const QPoint &global) { openMenu(event, global); };
        actions.hoveredDay
            = [this](const std::optional<QDate> &day) { m_page->setHoveredDay(day); };
        actions.pressed = takeKeys;
        auto *view = new WeekView(m_planner, m_bindings, std::move(actions));
        // setCoViewers reaches just the view shown at that moment, so a new view gets the stored
        // co-viewers here.
        view->setCoViewers(m_coViewers);
        return view;
    }
    case CalendarZoom::month: {
        MonthView::Actions actions;
        actions.tap = [this](const QDate &day) { m_page->jumpToDate(day); };
        actions.doubleTap = [this](const QDate &day) { openEditor(EditorTarget {day, {}}); };
        actions.pressed = takeKeys;
        // The picture list is shared by successive month views, so one can paint into a picture
        // that another has left.
        auto *view = new MonthView(
            m_planner, m_page->shownMonth(), std::move(actions), nullptr, m_monthPictures);
        view->setCoViewers(m_coViewers);
        return view;
    }
    case CalendarZoom::year: {
        YearView::Actions actions;
        actions.month = [this](const QDate &first) { m_page->openMonth(first); };
        actions.day = [this](const QDate &day) { m_page->jumpToDate(day); };
        actions.pressed = takeKeys;
        return new YearView(m_planner, m_page->shownMonth().year(), std::move(actions));
    }
    }
    // Reached for a value outside the enum, so that the switcher gets a widget in that case too.
    return new QWidget;
}

void WeekPlanPage::setCoViewers(const DayCoViewers &viewers)
{
    m_coViewers = viewers;
    // At most one of the two casts succeeds; while the year is shown, the co-viewers are just
    // stored.
    if (WeekView *week = weekView())
        week->setCoViewers(viewers);
    if (MonthView *month = monthView())
        month->setCoViewers(viewers);
}

void WeekPlanPage::schedulePendingZoom()
{
    // Several changes before the timer fires share one call. A page hidden by then leaves the zoom
    // pending, and showEvent calls here again.
    if (m_pendingScheduled || !m_planner.pendingCalendarZoom().value())
        return;
    m_pendingScheduled = true;
    // After the frame, and only while the page is still shown.
    QTimer::singleShot(0, this, [this] {
        // Reset before the zoom is taken, so that a change signalled meanwhile can schedule anew.
        m_pendingScheduled = false;
        if (isVisible())
            m_page->takePendingZoom();
    });
}

ui::BlurredDialog *WeekPlanPage::openEditor(const EditorTarget &target)
{
    // A new event starts only where the user may edit; an event opens to be looked at anyway.
    if (target.day && !m_planner.stores().canEdit())
        return nullptr;
    return openEventEditor(this, m_planner, target);
}

void WeekPlanPage::openMenu(const model::Event &event, const QPoint &globalPos)
{
    showEventCardMenu(
        this, m_planner, m_bindings.value(), event, globalPos, [this](const Event &chosen) {
            openEditor(EditorTarget {{}, chosen});
        });
}

void WeekPlanPage::deleteSelectedEvents()
{
    const QSet<QString> selection = m_planner.selectedEventIds().value();
    if (selection.isEmpty() || !m_planner.stores().canEdit())
        return;
    // The ids are fixed now, so a selection changed while the question is open does not alter what
    // is deleted.
    const QStringList ids(selection.begin(), selection.end());
    // The answer may come after the page is gone; the guard is then null and nothing is deleted.
    QPointer<WeekPlanPage> guard(this);
    confirmDeleteEvents(this, ids.size(), std::nullopt, [guard, ids] {
        if (guard)
            guard->m_planner.commands().deleteEvents(ids);
    });
}

bool WeekPlanPage::handleWeekKey(const QKeyEvent &event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    WeekCommands &commands = m_planner.commands();
    // With a selection, Escape, Delete and Backspace act before the user's bindings are looked up.
    // Delete counts as handled even where editing is not allowed.
    if (!m_planner.selectedEventIds().value().isEmpty()) {
        switch (event.key()) {
        case Qt::Key_Escape:
            m_planner.setSelection({});
            return true;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            deleteSelectedEvents();
            return true;
        default:
            break;
        }
    }
    const std::optional<QString> id
        = ui::matchShortcut(m_bindings.value(), model::ShortcutScope::home, event);
    if (!id)
        return false;
    // Of the three views, just the week view is given a callback to report this day. Without a
    // day, paste and add do nothing, but the key still counts as handled.
    const std::optional<QDate> day = m_page->hoveredDay();
    if (*id == QLatin1String("home.undo"))
        commands.undo();
    else if (*id == QLatin1String("home.redo"))
        commands.redo();
    else if (*id == QLatin1String("home.selectAll"))
        commands.selectAllOfWeek();
    else if (*id == QLatin1String("home.copy"))
        commands.copySelectionOrHovered();
    else if (*id == QLatin1String("home.paste")) {
        if (day)
            commands.pasteOnDay(*day);
    } else if (*id == QLatin1String("home.duplicate"))
        commands.duplicateSelection();
    else if (*id == QLatin1String("home.addEvent")) {
        if (day)
            openEditor(EditorTarget {*day, {}});
    } else
        return false;
    return true;
}

void WeekPlanPage::keyPressEvent(QKeyEvent *event)
{
    if (handleWeekKey(*event)) {
        event->accept();
        return;
    }
    // Escape with nothing selected, Tab and the global shortcuts go on to the shell.
    QWidget::keyPressEvent(event);
}

void WeekPlanPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::appThemeOf(this).palette.page);
}

void WeekPlanPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows and hides come from the window system, as when the window is minimised,
    // and keep the state; a return from another page resets it.
    if (!event->spontaneous() && m_hiddenByParent) {
        m_hiddenByParent = false;
        resetPageState();
    }
    // Comes after the reset, so that a zoom requested while the page was hidden reaches the new
    // state.
    schedulePendingZoom();
}

void WeekPlanPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_hiddenByParent = true;
    // A hidden page keeps no pictures.
    m_monthPictures->clear();
}

void WeekPlanPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

bool WeekPlanPage::eventFilter(QObject *watched, QEvent *event)
{
    // Shift + scroll over the views steps the zoom; the views still get the signal.
    if (event->type() != QEvent::Wheel || !isVisible())
        return QWidget::eventFilter(watched, event);
    auto *target = qobject_cast<QWidget *>(watched);
    const auto *wheel = static_cast<QWheelEvent *>(event);
    // A wheel event that a widget ignores climbs to its parent and passes this filter again, so it
    // is recognised here and counted once. The address alone could be reused by a later event,
    // hence the timestamp.
    const bool seen = event == m_lastWheel && wheel->timestamp() == m_lastWheelTime;
    if (target && !seen && (target == m_switcher || m_switcher->isAncestorOf(target))) {
        m_lastWheel = event;
        m_lastWheelTime = wheel->timestamp();
        // Both axes are passed on, as some platforms turn Shift + scroll into horizontal
        // scrolling.
        m_page->zoomByScroll(
            scrollInputOf(wheel->angleDelta().x(), wheel->angleDelta().y(), wheel->pixelDelta().x(),
                wheel->pixelDelta().y(), wheel->modifiers().testFlag(Qt::ShiftModifier)));
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tav::week
