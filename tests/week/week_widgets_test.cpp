// The week planner's page and cards driven with QTest: selection by click, the drag payload,
// the card menu, the delete dialogs, the keys of the page and a drop on a column.

#include "app/startup/fonts.h"
#include "model/operations_fixture.h"
#include "model/records/calendar_time.h"
#include "model/records/user_settings.h"
#include "test_paths.h"
#include "ui/buttons/add_item_button.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/notices/snack_bar.h"
#include "ui/presence/item_presence_badge.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/colors.h"
#include "ui/theme/palette_colors.h"
#include "ui/theme/theme_palette.h"
#include "ui/theme/toolkit_theme.h"
#include "ui/theme/view_context.h"
#include "week/cards/event_card_menu.h"
#include "week/cards/event_card_painter.h"
#include "week/cards/event_drag_feedback.h"
#include "week/columns/day_column.h"
#include "week/columns/day_column_body.h"
#include "week/columns/week_view.h"
#include "week/editor/event_editor_dialog.h"
#include "week/logic/calendar_days.h"
#include "week/logic/calendar_page_state.h"
#include "week/logic/event_drag.h"
#include "week/logic/event_undo_history.h"
#include "week/logic/week_commands.h"
#include "week/logic/week_planner_state.h"
#include "week/month/month_view.h"
#include "week/page/week_plan_page.h"
#include "week/page/zoom_switcher.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace tav::week {
namespace {

class WeekWidgetsTest : public model::testing::OperationsFixture
{
protected:
    void SetUp() override
    {
        OperationsFixture::SetUp();
        m_clock.set(model::localDateTime(m_wed, 9));
    }
    void start()
    {
        build();
        m_planner = std::make_unique<WeekPlannerState>(stores(), m_clock);
        m_page = std::make_unique<WeekPlanPage>(*m_planner, m_bindings);
        m_page->resize(1400, 800);
        m_page->show();
        m_page->switcher()->finishAnimation();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != m_page.get())
                w->close();
        m_page.reset();
        m_planner.reset();
        OperationsFixture::TearDown();
    }
    Event put(const char *id, const QDate &day, double order, bool pin = false)
    {
        Event e;
        e.id = id;
        e.title = id;
        e.startDate = model::startOfLocalDay(day);
        e.endDate = e.startDate;
        e.sortOrder = order;
        e.isPinned = pin;
        if (pin)
            e.pinnedWeekday = day.dayOfWeek();
        e.spaceId = QStringLiteral("personal");
        stores().eventRepository().put(e);
        return e;
    }
    DayColumnBody *body(int column) { return m_page->weekView()->column(column)->body(); }
    QPoint cardCentre(int column, const QString &id)
    {
        return body(column)->cardRect(id).center().toPoint();
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(m_page.get(), Qt::Key(k), mods);
    }
    ui::BlurredDialog *openDialog() const
    {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *d = qobject_cast<ui::BlurredDialog *>(w); d && d->isVisible())
                return d;
        return nullptr;
    }
    QStringList labelTexts(QWidget *root) const
    {
        QStringList out;
        for (QLabel *label : root->findChildren<QLabel *>())
            out << label->text();
        return out;
    }

    const QDate m_mon {2026, 12, 14};
    const QDate m_wed {2026, 12, 16};
    ui::ShortcutBindingsNotifier m_bindings {ui::effectiveShortcutBindings(model::UserSettings {})};
    std::unique_ptr<WeekPlannerState> m_planner;
    std::unique_ptr<WeekPlanPage> m_page;
};

TEST_F(WeekWidgetsTest, ClickAndShiftClickSelect)
{
    put("a", m_wed, 0);
    put("b", m_wed, 1);
    start();
    QTest::mouseClick(body(2), Qt::LeftButton, {}, cardCentre(2, "a"));
    EXPECT_EQ(m_planner->selectedEventIds().value(), QSet<QString>({"a"}));
    QTest::mouseClick(body(2), Qt::LeftButton, Qt::ShiftModifier, cardCentre(2, "b"));
    EXPECT_EQ(m_planner->selectedEventIds().value(), QSet<QString>({"a", "b"}));
    QTest::mouseClick(body(2), Qt::LeftButton, Qt::ShiftModifier, cardCentre(2, "a"));
    EXPECT_EQ(m_planner->selectedEventIds().value(), QSet<QString>({"b"}));
    // A click on the empty body empties it.
    QTest::mouseClick(body(2), Qt::LeftButton, {}, QPoint(20, body(2)->height() - 10));
    EXPECT_TRUE(m_planner->selectedEventIds().value().isEmpty());
}

TEST_F(WeekWidgetsTest, SevenSelectedDragInDayOrder)
{
    QStringList expected;
    for (int i = 0; i < 7; ++i) {
        const QByteArray id = QByteArray("e") + QByteArray::number(6 - i);
        put(id.constData(), m_mon.addDays(i % 3), i);
    }
    start();
    QSet<QString> all;
    for (const Event &e : stores().events().value())
        all.insert(e.id);
    m_planner->setSelection(all);
    const QList<Event> ordered = orderEventsByDay(stores().events().value());
    for (const Event &e : ordered)
        expected << e.id;

    QStringList duringDrag;
    std::optional<EventDragData> carried;
    body(0)->setDragRunner([&](QDrag *drag) {
        duringDrag = m_planner->draggedEventIds().value();
        carried = decodeEventDrag(drag->mimeData()->data(kEventDragMimeType));
    });
    const QPoint from = cardCentre(0, expected.first());
    QTest::mousePress(body(0), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, 30)),
        body(0)->mapToGlobal(QPointF(from + QPoint(0, 30))), Qt::NoButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(body(0), &move);
    EXPECT_EQ(duringDrag, expected);
    ASSERT_TRUE(carried.has_value());
    EXPECT_EQ(carried->ids, expected);
    // The drag has ended: nothing is dragged any more.
    EXPECT_TRUE(m_planner->draggedEventIds().value().isEmpty());

    const DragFeedbackText text = dragFeedbackText(ordered);
    EXPECT_EQ(text.chips.size(), 5);
    EXPECT_EQ(text.more, "+ 2 more");
}

TEST_F(WeekWidgetsTest, MenuEntriesFollowClipboardPinAndRight)
{
    const Event plain = put("a", m_wed, 0);
    const Event pinned = put("p", m_wed, 1, true);
    start();
    auto entry = [](const QList<ui::MenuEntry> &entries, const char *value) {
        for (const ui::MenuEntry &e : entries)
            if (e.value == QLatin1String(value))
                return e;
        return ui::MenuEntry {};
    };
    const ui::ShortcutBindings &b = m_bindings.value();
    EXPECT_FALSE(entry(eventCardMenuEntries(plain, true, true, b), "paste").enabled);
    EXPECT_TRUE(entry(eventCardMenuEntries(plain, false, true, b), "paste").enabled);
    EXPECT_EQ(entry(eventCardMenuEntries(plain, false, true, b), "copy").shortcut, "Ctrl+C");
    EXPECT_EQ(entry(eventCardMenuEntries(pinned, true, true, b), "pin").label, "Unpin");
    EXPECT_EQ(entry(eventCardMenuEntries(plain, true, true, b), "pin").label, "Pin (weekly)");
    // A viewer: paste, pin and delete are off; copy and edit stay.
    const QList<ui::MenuEntry> viewer = eventCardMenuEntries(plain, false, false, b);
    EXPECT_FALSE(entry(viewer, "paste").enabled);
    EXPECT_FALSE(entry(viewer, "pin").enabled);
    EXPECT_FALSE(entry(viewer, "delete").enabled);
    EXPECT_TRUE(entry(viewer, "copy").enabled);
    EXPECT_TRUE(entry(viewer, "edit").enabled);

    // The menu's Copy enables Paste on every card.
    handleEventMenuChoice(m_page.get(), *m_planner, b, plain, "copy", {});
    EXPECT_EQ(m_planner->eventClipboard().value().size(), 1);
    EXPECT_EQ(ui::currentSnackBar(m_page.get())->text(), "Event copied");
}

TEST_F(WeekWidgetsTest, DeleteDialogNamesTheReboundUndoKey)
{
    const Event a = put("a", m_wed, 0);
    start();
    ui::ShortcutBindings rebound = m_bindings.value();
    ui::ShortcutBinding undo = rebound.value("home.undo");
    undo.shift = true;
    rebound.insert("home.undo", undo);
    handleEventMenuChoice(m_page.get(), *m_planner, rebound, a, "delete", {});
    ui::BlurredDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const QStringList texts = labelTexts(dialog);
    EXPECT_TRUE(texts.contains("Delete event?")) << texts.join('|').toStdString();
    EXPECT_TRUE(
        texts.contains("Undo with Shift+Ctrl+Z.") || texts.contains("Undo with Ctrl+Shift+Z."))
        << texts.join('|').toStdString();
    dialog->close();
}

// Enter confirms "Delete event?" as it does "Delete task?"; Escape keeps the event.
TEST_F(WeekWidgetsTest, EnterDeletesTheEventEscapeKeepsIt)
{
    const Event a = put("a", m_wed, 0);
    start();
    struct Case
    {
        Qt::Key key;
        bool deleted;
    };
    for (const Case c : {Case {Qt::Key_Escape, false}, Case {Qt::Key_Return, true}}) {
        SCOPED_TRACE(c.key);
        handleEventMenuChoice(m_page.get(), *m_planner, m_bindings.value(), a, "delete", {});
        ui::BlurredDialog *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        QApplication::processEvents();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        ASSERT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), c.key);
        QApplication::processEvents();
        EXPECT_EQ(openDialog(), nullptr);
        EXPECT_EQ(stores().eventRepository().find("a").has_value(), !c.deleted);
    }
}

TEST_F(WeekWidgetsTest, TitlesArePlainText)
{
    Event e = put("a", m_wed, 0);
    e.title = "<b>x</b>";
    EXPECT_EQ(layoutCard(e, 200).titleLines.join(""), "<b>x</b>");
    EXPECT_EQ(dragFeedbackText({e}).chips, QStringList({"<b>x</b>"}));
}

// A column measures its cards and lays out a long title only when the card is painted: the
// height measured and the lines laid out then are those of the whole layout at once.
TEST_F(WeekWidgetsTest, MeasuredCardsMatchTheirLayout)
{
    const char *const titles[] = {"", "x", "Gym", "Review the roadmap",
        "Call the client about the launch budget", "Averyveryverylongwordwithoutanybreakatall",
        "Two\nlines", "Trailing blanks   ", "<b>x</b> and a longer tail after the tags"};
    for (const char *title : titles) {
        for (const double width : {60.0, 120.0, 180.0, 400.0}) {
            for (const bool timed : {false, true}) {
                SCOPED_TRACE(std::string(title) + " at " + std::to_string(width));
                Event e;
                e.title = QString::fromUtf8(title);
                if (timed)
                    e.startTime = QStringLiteral("09:30");
                const CardText whole = layoutCard(e, width);
                CardText measured = measureCard(e, width);
                EXPECT_EQ(measured.height, whole.height);
                EXPECT_EQ(measured.time, whole.time);
                completeCardText(measured, e, width);
                EXPECT_FALSE(measured.linesPending);
                EXPECT_EQ(measured.titleLines, whole.titleLines);
            }
        }
    }
}

TEST_F(WeekWidgetsTest, PageKeys)
{
    put("a", m_mon, 0);
    put("b", m_wed, 0);
    put("c", m_wed, 1);
    put("next", m_mon.addDays(7), 0);
    start();
    m_page->setFocus();

    // Ctrl+A in month zoom selects the week shown in the week view.
    m_page->pageState().setCalendarZoom(model::CalendarZoom::month);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m_planner->selectedEventIds().value(), QSet<QString>({"a", "b", "c"}));
    m_page->pageState().setCalendarZoom(model::CalendarZoom::week);
    m_page->switcher()->finishAnimation();
    QApplication::processEvents();

    // Ctrl+C with two selected and another card hovered copies the two.
    m_planner->setSelection({"a", "b"});
    m_planner->setHoveredEvent(stores().eventRepository().find("c"));
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ui::currentSnackBar(m_page.get())->text(), "2 copied");

    // Ctrl+V off the columns does nothing.
    m_page->pageState().setHoveredDay(std::nullopt);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(stores().events().value().size(), 4);

    // Backspace with three selected asks; Cancel keeps them.
    m_planner->setSelection({"a", "b", "c"});
    key(Qt::Key_Backspace);
    ui::BlurredDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(labelTexts(dialog).contains("Delete 3 events?"));
    QWidget *cancel = dialog->findChild<QWidget *>("Cancel");
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(stores().events().value().size(), 4);
    EXPECT_EQ(m_planner->selectedEventIds().value().size(), 3);

    // Escape empties the selection.
    m_page->setFocus();
    key(Qt::Key_Escape);
    EXPECT_TRUE(m_planner->selectedEventIds().value().isEmpty());

    // Shift + wheel down goes to the month.
    QWidget *view = m_page->weekView();
    QWheelEvent wheel(QPointF(100, 100), view->mapToGlobal(QPointF(100, 100)), QPoint(),
        QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_EQ(m_page->pageState().zoom(), model::CalendarZoom::month);
}

TEST_F(WeekWidgetsTest, DropOnAColumnLandsAtTheUntimedIndex)
{
    put("A", m_wed, 0);
    put("B", m_wed, 1);
    put("m", m_mon, 0);
    start();
    DayColumn *column = m_page->weekView()->column(2);
    auto *mime = new QMimeData;
    mime->setData(kEventDragMimeType, encodeEventDrag({{"m"}, 5}));
    // Just below A, with the card taken 5 px under its top: the feedback's top + 20 lies
    // below A's centre and above B's.
    const QRectF a = column->body()->cardRect("A");
    const QPoint at
        = column->body()->mapTo(column, QPointF(a.center().x(), a.bottom() + 2).toPoint());
    QDragEnterEvent enter(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column, &enter);
    QDragMoveEvent move(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column, &move);
    QDropEvent drop(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column, &drop);
    EXPECT_EQ(model::localDay(stores().eventRepository().find("m")->startDate), m_wed);
    EXPECT_EQ(stores().eventRepository().find("A")->sortOrder, 0);
    EXPECT_EQ(stores().eventRepository().find("m")->sortOrder, 1);
    EXPECT_EQ(stores().eventRepository().find("B")->sortOrder, 2);
    EXPECT_EQ(m_planner->undoHistory().undoCount("personal"), 1);
    delete mime;
}

TEST_F(WeekWidgetsTest, EditorSavesAndStaysOpenWithoutATitle)
{
    stores().categoryRepository().put(model::EventCategory {"k", "Work", 1});
    start();
    ui::BlurredDialog *dialog = m_page->openEditor(EditorTarget {m_wed, {}});
    ASSERT_NE(dialog, nullptr);
    EventEditorDialog *editor = editorOf(dialog);
    ASSERT_NE(editor, nullptr);
    QApplication::processEvents();
    // The keys typed right after opening go to the title.
    EXPECT_EQ(editor->window()->focusWidget(), editor->titleField());
    EXPECT_EQ(editor->saveButton()->label(), "save event");
    EXPECT_EQ(editor->dateField()->text(), "12/16/2026");
    EXPECT_EQ(editor->timeField()->text(), "--:--");
    EXPECT_EQ(editor->state().category, QString("k"));
    EXPECT_FALSE(editor->save());
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClicks(editor->window()->focusWidget(), "Dentist");
    EXPECT_TRUE(editor->save());
    QApplication::processEvents();
    ASSERT_EQ(stores().events().value().size(), 1);
    EXPECT_EQ(stores().events().value()[0].title, "Dentist");
    EXPECT_EQ(stores().events().value()[0].category, "k");
    EXPECT_EQ(m_planner->undoHistory().undoCount("personal"), 1);
}

// The toolkit's field padding must not take the room of a field's text: every text field of the
// editor asks for no more height than it has.
TEST_F(WeekWidgetsTest, EditorFieldsLeaveRoomForTheirText)
{
    stores().categoryRepository().put(model::EventCategory {"k", "Work", 1});
    start();
    ui::BlurredDialog *dialog = m_page->openEditor(EditorTarget {m_wed, {}});
    ASSERT_NE(dialog, nullptr);
    const QList<QLineEdit *> fields = editorOf(dialog)->findChildren<QLineEdit *>();
    ASSERT_EQ(fields.size(), 2);
    for (QLineEdit *field : fields) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_LE(field->sizeHint().height(), field->height());
    }
    // The date picker starts its weeks on Monday, and its year field has room for the year.
    QTest::mouseClick(editorOf(dialog)->dateField(), Qt::LeftButton);
    QApplication::processEvents();
    QCalendarWidget *picker = nullptr;
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("datePicker") && w->isVisible())
            picker = qobject_cast<QCalendarWidget *>(w);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->firstDayOfWeek(), Qt::Monday);
    const QList<QAbstractSpinBox *> spins = picker->findChildren<QAbstractSpinBox *>();
    ASSERT_FALSE(spins.isEmpty());
    for (QAbstractSpinBox *spin : spins)
        EXPECT_LE(spin->sizeHint().height(), spin->height());
    dialog->close();
}

// A month step fades from a picture of the month left to one of the month shown; the pictures
// are painted into kept buffers and look as the views do.
TEST_F(WeekWidgetsTest, MonthStepFadesFromTheMonthLeft)
{
    put("a", m_wed, 0);
    start();
    m_page->pageState().setCalendarZoom(model::CalendarZoom::month);
    m_page->switcher()->finishAnimation();
    QApplication::processEvents();
    ZoomSwitcher *switcher = m_page->switcher();
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        MonthView *before = m_page->monthView();
        ASSERT_NE(before, nullptr);
        const QImage left = before->grab().toImage();
        m_page->pageState().stepPeriod(1);
        ASSERT_TRUE(switcher->isAnimating());
        // The first frame: the month left alone, the new one not yet seen.
        const QImage first = switcher->grab().toImage();
        EXPECT_EQ(first.convertToFormat(QImage::Format_ARGB32_Premultiplied),
            left.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        switcher->finishAnimation();
        QApplication::processEvents();
        ASSERT_NE(m_page->monthView(), nullptr);
        EXPECT_EQ(m_page->monthView()->month(), QDate(2027, 1 + step, 1));
    }
}

// What a month step paints into is made while the page is idle after its first frame, not by
// the first step: the switch's two buffers, and a spare picture for the next month's view.
TEST_F(WeekWidgetsTest, TheMonthStepsPicturesAreMadeWhileIdle)
{
    start();
    ZoomSwitcher switcher;
    switcher.resize(500, 400);
    switcher.show();
    auto *first = new QWidget;
    switcher.setView(first, true, false);
    EXPECT_FALSE(switcher.buffersReady());
    QTRY_VERIFY(switcher.buffersReady());
    // Another size: made again once the view has painted at it.
    switcher.resize(520, 400);
    QTRY_VERIFY(switcher.buffersReady());

    const auto spares = std::make_shared<QList<QPixmap>>();
    MonthView month(*m_planner, QDate(2027, 3, 1), {}, nullptr, spares);
    month.resize(700, 500);
    month.show();
    QTRY_COMPARE(spares->size(), 1);
    EXPECT_EQ(spares->first().size(), month.size() * month.devicePixelRatioF());
    // A month view made next paints into it.
    const qint64 spare = spares->first().cacheKey();
    MonthView next(*m_planner, QDate(2027, 4, 1), {}, nullptr, spares);
    next.resize(700, 500);
    next.grab();
    EXPECT_TRUE(std::none_of(spares->begin(), spares->end(),
        [&](const QPixmap &picture) { return picture.cacheKey() == spare; }));
}

// The month view paints a kept picture while nothing it shows has changed: after every change it
// looks as a month view made anew for the same month does.
TEST_F(WeekWidgetsTest, TheMonthLooksAsMadeAnewAfterEveryChange)
{
    put("a", m_wed, 0);
    stores().categoryRepository().put(model::EventCategory {"k", "Work", 1});
    start();
    m_page->pageState().setCalendarZoom(model::CalendarZoom::month);
    m_page->switcher()->finishAnimation();
    QApplication::processEvents();
    MonthView *view = m_page->monthView();
    ASSERT_NE(view, nullptr);
    const auto picture = [](QWidget *widget) {
        return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const auto madeAnew = [&] {
        MonthView made(*m_planner, view->month(), {}, m_page->switcher());
        made.setGeometry(view->geometry());
        return picture(&made);
    };
    const QImage first = picture(view);
    ASSERT_EQ(first, madeAnew());
    const int wedIndex = int(view->days().indexOf(m_wed));
    const QPoint wedCell = view->cellRect(wedIndex).center().toPoint();

    struct Change
    {
        const char *name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"an event added",
            [&] {
                Event e = put("b", m_wed, 1);
                e.category = "k";
                stores().eventRepository().put(e);
                stores().events().reloadEvents();
            }},
        {"its category recoloured",
            [&] {
                stores().categories().updateCategory(model::EventCategory {"k", "Work", 4});
            }},
        {"a day later", [&] { m_clock.set(model::localDateTime(m_wed.addDays(1), 9)); }},
        {"the theme switched",
            [&] {
                ui::AppTheme other = ui::appThemeOf(view);
                const ui::ThemePalette light = ui::presetPalette(std::nullopt, false);
                other.palette
                    = other.palette == light ? ui::presetPalette(std::nullopt, true) : light;
                ui::setAppThemeContext(m_page.get(), other);
            }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        const QImage before = picture(view);
        change.apply();
        QApplication::processEvents();
        const QImage after = picture(view);
        EXPECT_NE(after, before);
        EXPECT_EQ(after, madeAnew());
    }

    // A hovered cell shows its hover look once its fade is over, and loses it on leaving.
    const QImage still = picture(view);
    QTest::mouseMove(view, wedCell);
    view->finishAnimations();
    EXPECT_NE(picture(view), still);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    view->finishAnimations();
    EXPECT_EQ(picture(view), still);
}

// A new accent or palette installed for the application reaches the today column's outline at
// once, and the month view draws its picture anew.
TEST_F(WeekWidgetsTest, ANewThemeReachesTheTodayOutlineAndTheMonthAtOnce)
{
    start();
    DayColumn *today = m_page->weekView()->column(2);
    ASSERT_TRUE(today->isToday());
    const ui::AppTheme initial = ui::appThemeOf(today);
    ASSERT_EQ(today->shownFrameColor(), ui::effectiveAccentColor(initial));
    ui::AppTheme red = initial;
    red.accent = ui::argb(0xFFEF4444);
    ui::AppTheme light = red;
    light.palette = ui::presetPalette(QStringLiteral("hell"), false);
    for (const ui::AppTheme &theme : {red, light}) {
        SCOPED_TRACE(theme.palette.id.toStdString());
        ui::installToolkitTheme(*qApp, theme);
        QApplication::processEvents();
        EXPECT_EQ(today->shownFrameColor(), ui::effectiveAccentColor(theme));
        EXPECT_EQ(m_page->weekView()->column(0)->shownFrameColor(), theme.palette.border);
    }

    m_page->pageState().setCalendarZoom(model::CalendarZoom::month);
    m_page->switcher()->finishAnimation();
    QApplication::processEvents();
    MonthView *month = m_page->monthView();
    ASSERT_NE(month, nullptr);
    const auto picture = [](QWidget *widget) {
        return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QImage before = picture(month);
    ui::installToolkitTheme(*qApp, red);
    QApplication::processEvents();
    MonthView made(*m_planner, month->month(), {}, m_page->switcher());
    made.setGeometry(month->geometry());
    const QImage after = picture(month);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, picture(&made));
    ui::installToolkitTheme(*qApp, ui::defaultAppTheme());
}

// The number of pixels of the picture within a small distance of the colour.
int pixelsNear(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue())
                < 24)
                ++count;
        }
    }
    return count;
}

TEST_F(WeekWidgetsTest, ARecolouredCategoryChangesTheCardBordersAtOnce)
{
    stores().categoryRepository().put(model::EventCategory {"k", "Work", 1});
    Event e = put("a", m_wed, 0);
    e.category = "k";
    stores().eventRepository().put(e);
    start();
    const QColor before = ui::paletteColor(1);
    const QColor after = ui::paletteColor(4);
    ASSERT_NE(before, after);
    const QImage first = body(2)->grab().toImage();
    EXPECT_GT(pixelsNear(first, before), 20);
    EXPECT_EQ(pixelsNear(first, after), 0);

    stores().categories().updateCategory(model::EventCategory {"k", "Work", 4});
    QApplication::processEvents();
    const QImage second = body(2)->grab().toImage();
    EXPECT_EQ(pixelsNear(second, before), 0);
    EXPECT_GT(pixelsNear(second, after), 20);
}

// A tap on a month day jumps to its week only once it can no longer become a double tap; a
// double tap opens the editor for that day and jumps nowhere.
TEST_F(WeekWidgetsTest, MonthTapJumpsAfterTheIntervalAndDoubleTapOnlyOpensTheEditor)
{
    const int interval = QApplication::doubleClickInterval();
    // With no wait, a pending tap fires at the next turn of the event loop.
    QApplication::setDoubleClickInterval(0);
    start();
    m_page->pageState().setCalendarZoom(model::CalendarZoom::month);
    m_page->switcher()->finishAnimation();
    QApplication::processEvents();
    MonthView *month = m_page->monthView();
    ASSERT_NE(month, nullptr);
    const QDate target(2026, 12, 24);
    const int index = static_cast<int>(month->days().indexOf(target));
    ASSERT_GE(index, 0);
    const QPoint at = month->cellRect(index).center().toPoint();

    QTest::mousePress(month, Qt::LeftButton, {}, at);
    QTest::mouseRelease(month, Qt::LeftButton, {}, at);
    // Not yet: the tap is pending.
    EXPECT_EQ(m_page->pageState().zoom(), model::CalendarZoom::month);
    QApplication::processEvents();
    EXPECT_EQ(m_page->pageState().zoom(), model::CalendarZoom::week);
    EXPECT_EQ(m_planner->weekStart().value(), QDate(2026, 12, 21));
    EXPECT_EQ(openDialog(), nullptr);

    m_page->pageState().setCalendarZoom(model::CalendarZoom::month);
    m_page->switcher()->finishAnimation();
    QApplication::processEvents();
    month = m_page->monthView();
    ASSERT_NE(month, nullptr);
    const QDate other(2026, 12, 10);
    const QPoint otherAt
        = month->cellRect(static_cast<int>(month->days().indexOf(other))).center().toPoint();
    // The events of a double click as the window system sends them, with no turn of the loop
    // in between.
    QTest::mousePress(month, Qt::LeftButton, {}, otherAt);
    QTest::mouseRelease(month, Qt::LeftButton, {}, otherAt);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(otherAt),
        month->mapToGlobal(QPointF(otherAt)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(month, &twice);
    QTest::mouseRelease(month, Qt::LeftButton, {}, otherAt);
    QApplication::processEvents();
    QApplication::setDoubleClickInterval(interval);
    EXPECT_EQ(m_page->pageState().zoom(), model::CalendarZoom::month);
    ui::BlurredDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EventEditorDialog *editor = editorOf(dialog);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->dateField()->text(), "12/10/2026");
}

// Co-viewers of a day show as the kit's badge: in the day's header of the week view (left of
// the "New event" button) and at the top right of the day's cell in the month view; a day nobody
// looks at has none. They stay across a change of zoom.
TEST_F(WeekWidgetsTest, CoViewersOfADayShowInItsHeaderAndItsMonthCell)
{
    start();
    const DayCoViewers viewers {{dayLink(m_wed),
        {{QStringLiteral("Ann Lee"), QColor(0xF472B6)}, {QStringLiteral("Bo"), QColor(0x22D3EE)}}}};
    m_page->setCoViewers(viewers);
    QApplication::processEvents();
    DayColumn *wednesday = m_page->weekView()->column(2);
    ui::ItemPresenceBadge *badge = wednesday->presenceBadge();
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->tooltipText(), "Ann, Bo");
    EXPECT_EQ(badge->size(), QSize(15, 9));
    EXPECT_LE(badge->geometry().right(), wednesday->addButton()->geometry().left());
    EXPECT_LT(badge->geometry().bottom(), DayColumn::kHeaderHeight);
    EXPECT_FALSE(m_page->weekView()->column(1)->presenceBadge()->isVisible());

    m_page->pageState().setCalendarZoom(model::CalendarZoom::month);
    m_page->switcher()->finishAnimation();
    QApplication::processEvents();
    MonthView *month = m_page->monthView();
    ASSERT_NE(month, nullptr);
    const int index = static_cast<int>(month->days().indexOf(m_wed));
    ASSERT_GE(index, 0);
    ui::ItemPresenceBadge *cellBadge = month->presenceBadge(index);
    EXPECT_TRUE(cellBadge->isVisible());
    EXPECT_EQ(cellBadge->tooltipText(), "Ann, Bo");
    const QRectF cell = month->cellRect(index);
    EXPECT_TRUE(cell.contains(cellBadge->geometry()));
    EXPECT_GT(cellBadge->geometry().left(), cell.center().x());
    EXPECT_FALSE(month->presenceBadge(index + 1)->isVisible());
}

} // namespace
} // namespace tav::week

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tav::app::registerBundledFonts(tav::testing::buildAssetDir());
    tav::ui::installToolkitTheme(app, tav::ui::defaultAppTheme());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
