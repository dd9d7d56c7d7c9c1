// The week planner's event and category operations: calendar-day moves across clock changes,
// paste into the space shown, sort orders, the viewer's guard, failing writes and what each
// operation reports as written.

#include "model/forms/record_json.h"
#include "model/records/calendar_time.h"
#include "operations_fixture.h"
#include "zone_guard.h"

#include <QSignalSpy>

namespace tav::model::testing {
namespace {

// Adds builders for events and team spaces to the shared fixture. As in the other operation tests,
// events are put into the repository first and build() then loads them into the notifiers.
class EventOperationsTest : public OperationsFixture
{
protected:
    static Event event(const QString &id, const DateTime &start, const DateTime &end,
        double sortOrder = 0, const QString &space = QStringLiteral("personal"))
    {
        Event e;
        e.id = id;
        e.title = id;
        e.startDate = start;
        e.endDate = end;
        e.sortOrder = sortOrder;
        e.category = QStringLiteral("c");
        e.spaceId = space;
        return e;
    }
    // An untimed event starts and ends at the first instant of its day and has an empty startTime.
    // The timed events below set startTime, and that is what separates the two kinds when a day is
    // renumbered.
    static Event untimed(const QString &id, const QDate &day, double sortOrder,
        const QString &space = QStringLiteral("personal"))
    {
        const DateTime start = startOfLocalDay(day);
        return event(id, start, start, sortOrder, space);
    }
    void put(const QList<Event> &events)
    {
        for (const Event &e : events)
            stores().eventRepository().put(e);
    }
    // Empties the box directly, so the notifier's list is out of date until the next build().
    void clearEvents()
    {
        auto box = stores().eventRepository().box();
        box->removeAll(box->keys());
    }
    Event stored(const QString &id) { return *stores().eventRepository().find(id); }
    // Converts with the time zone in force at the moment of the call, so in the zone cases it has
    // to run while the guard is alive.
    static std::string wall(const DateTime &time) { return time.toLocal().toIsoString(); }

    // A team space where the signed-in account has the role given.
    void addTeam(const QString &id, const QString &role)
    {
        Space team;
        team.id = id;
        team.name = id;
        // The member carries the e-mail that signIn() sets. The role takes effect through that
        // match, so a test that depends on a role needs both calls.
        team.members = {SpaceMember {"u1", "Ann", "ann@x.org", role, false, std::nullopt}};
        stores().spaceRepository().put(team);
    }
    void signIn() { stores().setCurrentAccountEmail(QStringLiteral("ann@x.org")); }
};

// Moves and pastes count calendar days: the start keeps its clock time on the target day, the
// end moves by as many calendar days (a drop) or keeps the source's wall-clock length (a paste).
TEST_F(EventOperationsTest, DstMovesAndPastesKeepTheirClockTimes)
{
    // Wall-clock readings; they become instants only inside the case's zone.
    struct Wall
    {
        int year, month, day, hour, minute;
        DateTime local() const { return DateTime::local(year, month, day, hour, minute); }
    };
    struct Case
    {
        const char *name;
        const char *zone;
        // Chooses between the two rules for the end. In the gap case a drop moves 02:30 and 03:30
        // separately by three days; the start is pushed to 03:30 and the end lands there too, so
        // the event has no length left. A paste measures from the new start: in Sao Paulo 01:00
        // plus two hours gives 03:00.
        bool paste;
        Wall start;
        Wall end;
        QDate target;
        const char *expectedStart;
        const char *expectedEnd;
    };
    const Case cases[] = {
        // 47 hours between the midnights across the spring change.
        {"Berlin spring drop", "Europe/Berlin", false, {2026, 3, 28, 10, 0}, {2026, 3, 28, 11, 0},
            QDate(2026, 3, 30), "2026-03-30T10:00:00.000", "2026-03-30T11:00:00.000"},
        // Backwards across the autumn change.
        {"Berlin autumn drop", "Europe/Berlin", false, {2026, 10, 26, 10, 0}, {2026, 10, 26, 11, 0},
            QDate(2026, 10, 24), "2026-10-24T10:00:00.000", "2026-10-24T11:00:00.000"},
        // Six wall-clock hours over the night the clocks went forward.
        {"Berlin paste over the gap", "Europe/Berlin", true, {2026, 3, 28, 22, 0},
            {2026, 3, 29, 4, 0}, QDate(2026, 4, 3), "2026-04-03T22:00:00.000",
            "2026-04-04T04:00:00.000"},
        // 02:30 does not exist on 29 March: after the gap, same day.
        {"Berlin start in the gap", "Europe/Berlin", false, {2026, 3, 26, 2, 30},
            {2026, 3, 26, 3, 30}, QDate(2026, 3, 29), "2026-03-29T03:30:00.000",
            "2026-03-29T03:30:00.000"},
        {"Sao Paulo drop on a day without midnight", "America/Sao_Paulo", false,
            {2018, 11, 1, 0, 0}, {2018, 11, 1, 0, 0}, QDate(2018, 11, 4), "2018-11-04T01:00:00.000",
            "2018-11-04T01:00:00.000"},
        {"Sao Paulo paste onto a day without midnight", "America/Sao_Paulo", true,
            {2018, 11, 1, 0, 0}, {2018, 11, 1, 2, 0}, QDate(2018, 11, 4), "2018-11-04T01:00:00.000",
            "2018-11-04T03:00:00.000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to stand before the calls to local() below, which read the zone, and it stays in
        // force until the end of this pass.
        const tav::testing::ZoneGuard zone(c.zone);
        clearEvents();
        Event e = event("e", c.start.local(), c.end.local());
        // The same text is used whatever the real start is. It must come through a move unchanged,
        // even when the start itself is pushed out of a gap.
        e.startTime = QStringLiteral("10:00");
        put({e});
        build();
        QString id = "e";
        if (c.paste) {
            // The function names the target day for each source event. The new ids are returned in
            // the order of the sources, and later tests index into them on that basis.
            const QStringList made
                = stores().events().pasteEvents({e}, [&](const Event &) { return c.target; });
            ASSERT_EQ(made.size(), 1);
            id = made[0];
        } else {
            stores().events().dropEventsOnDay({"e"}, c.target, 0);
        }
        const Event after = stored(id);
        EXPECT_EQ(wall(after.startDate), std::string(c.expectedStart));
        EXPECT_EQ(wall(after.endDate), std::string(c.expectedEnd));
        // Guards the day on its own: a start computed by adding hours could slip to the day before
        // or after when a day is not 24 hours long.
        EXPECT_EQ(localDay(after.startDate), c.target);
        EXPECT_EQ(after.startTime, QString("10:00"));
    }
}

// Copies are numbered upwards from the highest order on the target day. That day holds 0, 1 and
// the timed event's 4, so three copies get 5, 6 and 7; on an empty day numbering starts at 0.
TEST_F(EventOperationsTest, PasteNumbersAfterTheDaysHighestOrder)
{
    const QDate day(2026, 12, 14);
    const QDate empty(2026, 12, 15);
    Event timed = event("t", localDateTime(day, 9), localDateTime(day, 10), 4);
    timed.startTime = QStringLiteral("09:00");
    // Pinned to the same weekday as the target day but dated a week earlier. Its order 50 does not
    // count, since the highest order is taken from events whose start lies on the day.
    Event pinned = untimed("p", day.addDays(-7), 50);
    pinned.isPinned = true;
    pinned.pinnedWeekday = 1;
    pinned.tags = {"l"};
    put({untimed("a", day, 0), untimed("b", day, 1), timed, pinned});
    build();
    const QList<Event> sources = {stores().eventRepository().find("a").value(), timed, pinned};

    struct Case
    {
        const char *name;
        QDate target;
        QList<double> orders;
    };
    // The cases share one set of events. That works because the second pastes onto a different
    // day, which the first leaves empty.
    for (const Case &c :
        {Case {"onto 0, 1, 4", day, {5, 6, 7}}, Case {"onto an empty day", empty, {0, 1, 2}}}) {
        SCOPED_TRACE(c.name);
        const QStringList made
            = stores().events().pasteEvents(sources, [&](const Event &) { return c.target; });
        ASSERT_EQ(made.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const Event copy = stored(made[i]);
            EXPECT_EQ(copy.sortOrder, c.orders[i]);
            EXPECT_EQ(localDay(copy.startDate), c.target);
            // Copies keep the content but neither the pin nor the labels. A copy that stayed
            // pinned would carry a weekday that need not match its new day.
            EXPECT_FALSE(copy.isPinned);
            EXPECT_FALSE(copy.pinnedWeekday.has_value());
            EXPECT_TRUE(copy.tags.isEmpty());
            EXPECT_EQ(copy.title, sources[i].title);
        }
        // The copies are shown at once, after one reload.
        for (const QString &id : made)
            EXPECT_TRUE(ids(stores().events().value()).contains(id));
    }
}

TEST_F(EventOperationsTest, DuplicateKeepsEachCopyOnItsOwnDayWithOrdersAcrossTheList)
{
    const QDate mon(2026, 12, 14);
    put({untimed("a", mon, 3), untimed("b", mon.addDays(2), 0)});
    build();
    // With no day function each copy stays on its source's day. Its order is then the source's
    // order plus one plus its index in the list, counted over the whole list and not for each day.
    const QStringList made = stores().events().pasteEvents(stores().events().value());
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(localDay(stored(made[0]).startDate), mon);
    EXPECT_EQ(stored(made[0]).sortOrder, 4); // 3 + 1 + 0
    EXPECT_EQ(localDay(stored(made[1]).startDate), mon.addDays(2));
    EXPECT_EQ(stored(made[1]).sortOrder, 2); // 0 + 1 + 1
}

// The dropped event is inserted at the index among the day's untimed events, and the day is
// renumbered from 0. For index 1 that gives A 0, m 1, B 2 and C 3; m's old order 7 is lost. An
// index past the end means last.
TEST_F(EventOperationsTest, DropRenumbersTheDaysUntimedEvents)
{
    const QDate wed(2026, 12, 16);
    const QDate thu(2026, 12, 17);
    struct Case
    {
        const char *name;
        qsizetype index;
        QStringList order; // of the untimed events on Wednesday, by sort order
    };
    for (const Case &c :
        {Case {"index 1", 1, {"A", "m", "B", "C"}}, Case {"index 99", 99, {"A", "B", "C", "m"}}}) {
        SCOPED_TRACE(c.name);
        // The previous pass left m on Wednesday and changed the orders, so both have to be reset.
        clearEvents();
        put({untimed("A", wed, 0), untimed("B", wed, 1), untimed("C", wed, 2),
            untimed("m", wed.addDays(-2), 7)});
        build();
        stores().events().dropEventsOnDay({"m"}, wed, c.index);
        for (int p = 0; p < c.order.size(); ++p) {
            EXPECT_EQ(stored(c.order[p]).sortOrder, p) << c.order[p].toStdString();
            EXPECT_EQ(localDay(stored(c.order[p]).startDate), wed);
        }
    }

    // A timed event keeps every order; a pinned one takes the weekday of the day it lands on.
    clearEvents();
    Event timed = event("t", localDateTime(wed, 9), localDateTime(wed, 10), 9);
    timed.startTime = QStringLiteral("09:00");
    Event pinned = untimed("p", wed, 5);
    pinned.isPinned = true;
    pinned.pinnedWeekday = 3;
    put({timed, pinned, untimed("A", thu, 3), untimed("B", thu, 8)});
    build();
    // Both events go to index 0, yet neither takes a place in the untimed order, because one has a
    // time and the other is pinned.
    stores().events().dropEventsOnDay({"t", "p"}, thu, 0);
    EXPECT_EQ(stored("t").sortOrder, 9);
    EXPECT_EQ(stored("p").sortOrder, 5);
    // The gap between 3 and 8 stays. Renumbering this day to 0 and 1 would mean writing events the
    // drop does not touch.
    EXPECT_EQ(stored("A").sortOrder, 3);
    EXPECT_EQ(stored("B").sortOrder, 8);
    // Weekdays count from Monday as 1, so the move from Wednesday to Thursday turns 3 into 4.
    EXPECT_EQ(stored("p").pinnedWeekday, 4);
    EXPECT_EQ(localDay(stored("p").startDate), thu);
    EXPECT_EQ(localDay(stored("t").startDate), thu);
}

TEST_F(EventOperationsTest, PinThenUnpinAndReportedWrites)
{
    const QDate wed(2026, 12, 16);
    put({untimed("e", wed, 0)});
    build();
    QSignalSpy written(&stores().events(), &EventListNotifier::eventsWritten);
    stores().events().toggleEventPin("e");
    EXPECT_TRUE(stored("e").isPinned);
    // The weekday comes from the event's start date, here a Wednesday. Unpinning has to clear it
    // again, so that no weekday remains on an unpinned event.
    EXPECT_EQ(stored("e").pinnedWeekday, 3);
    stores().events().toggleEventPin("e");
    EXPECT_FALSE(stored("e").isPinned);
    EXPECT_FALSE(stored("e").pinnedWeekday.has_value());
    stores().events().deleteEvent("e");
    EXPECT_FALSE(stores().eventRepository().find("e").has_value());
    ASSERT_EQ(written.size(), 3);
    // Each operation reports exactly once and names the event it touched, the deletion included,
    // although the record is gone by then.
    for (const auto &args : written)
        EXPECT_EQ(args[0].value<QSet<QString>>(), QSet<QString>({"e"}));
}

// Copies belong to the space they are pasted into, where the right was checked and where they
// are seen; an event of another space is never deleted from here.
TEST_F(EventOperationsTest, PasteSpaceCopiesLandInTheCurrentSpace)
{
    addTeam("B", "editor");
    signIn();
    const QDate day(2026, 12, 16);
    put({untimed("a", day, 0, "personal")});
    build();
    // Taken while the personal space is shown, so these events still carry that space when they
    // are pasted into B.
    const QList<Event> clipboard = stores().events().value();
    stores().setCurrentSpace("B");
    const QStringList made
        = stores().events().pasteEvents(clipboard, [&](const Event &) { return day; });
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(stored(made[0]).spaceId, QString("B"));
    // The list is limited to the space shown. A copy that had kept its source's space would be
    // stored but missing here.
    EXPECT_EQ(ids(stores().events().value()), made);

    // The id exists, but its event belongs to the personal space while B is shown, so the call
    // passes over it.
    stores().events().deleteEvents({"a"});
    EXPECT_TRUE(stores().eventRepository().find("a").has_value());
}

TEST_F(EventOperationsTest, PasteSpaceAViewerWritesNothing)
{
    addTeam("B", "viewer");
    signIn();
    const QDate day(2026, 12, 16);
    put({untimed("v", day, 0, "B"), untimed("x", day, 1, "B")});
    stores().categoryRepository().put(EventCategory {"c", "C", 1});
    build();
    stores().setCurrentSpace("B");
    // Stops the test if the role did not take effect; otherwise the refusals below would prove
    // nothing.
    ASSERT_FALSE(stores().canEdit());
    // Measured after the set-up and the change of space, so any growth comes from the operations
    // under test.
    const auto before = fileLengths();
    QSignalSpy written(&stores().events(), &EventListNotifier::eventsWritten);
    EventListNotifier &events = stores().events();
    EXPECT_TRUE(events.pasteEvents(events.value(), [&](const Event &) { return day; }).isEmpty());
    events.dropEventsOnDay({"v"}, day.addDays(1), 0);
    events.toggleEventPin("v");
    events.deleteEvents({"v"});
    events.updateEvent("v", EventEdit {.title = "changed"});
    events.createEvent(untimed("n", day, 0));
    // Categories are held back by the same right as events: creating returns an empty result, and
    // the update and deletion below end without a write.
    EXPECT_FALSE(stores().categories().createCategory("new", 2).has_value());
    stores().categories().updateCategory(EventCategory {"c", "C", 7});
    stores().categories().deleteCategory("c");
    EXPECT_EQ(fileLengths(), before);
    EXPECT_EQ(written.size(), 0);
}

TEST_F(EventOperationsTest, PasteSpaceAFailingWriteKeepsEarlierCopiesWhole)
{
    addTeam("B", "editor");
    signIn();
    const QDate day(2026, 12, 16);
    put({untimed("a", day, 0), untimed("b", day, 1), untimed("c", day, 2)});
    build();
    const QList<Event> clipboard = stores().events().value();
    stores().setCurrentSpace("B");
    // The box goes away while the second copy is being made.
    int made = 0;
    // A new id is requested once for each copy, just before that copy is written. Closing the box
    // on the second request therefore lets the first copy through and makes the second write fail.
    stores().setIdGenerator([&] {
        if (++made == 2)
            m_engine.findOpenBox("events")->close();
        return QStringLiteral("copy-%1").arg(made);
    });
    QSignalSpy written(&stores().events(), &EventListNotifier::eventsWritten);
    // The exception reaches the caller, which has to be told that the paste is incomplete.
    EXPECT_ANY_THROW(stores().events().pasteEvents(clipboard, [&](const Event &) { return day; }));
    ASSERT_EQ(written.size(), 1);
    // The finished copy is reported despite the exception. Without the signal, whoever follows the
    // written ids would not learn of an event that is on disk.
    EXPECT_EQ(written[0][0].value<QSet<QString>>(), QSet<QString>({"copy-1"}));

    // The events box is closed by now, so the profile is opened again. The checks below therefore
    // see what really reached the disk.
    m_profiles->close();
    m_profiles->open(QStringLiteral("1000"));
    const Event first = stored("copy-1");
    // The space is already right in the first record written. If it were set in a later step, the
    // failure would have left this copy in the source's space.
    EXPECT_EQ(first.spaceId, QString("B"));
    EXPECT_EQ(first.sortOrder, 0); // B had nothing on the day
    EXPECT_EQ(first.title, QString("a"));
    EXPECT_FALSE(stores().eventRepository().find("copy-2").has_value());
}

TEST_F(EventOperationsTest, UpdateLandsOnTheEventAsStoredNow)
{
    const QDate day(2026, 12, 16);
    Event e = untimed("e", day, 4);
    e.description = QStringLiteral("old");
    put({e});
    build();
    // Sync changes the description and labels while the editor is open.
    Event synced = e;
    synced.description = QStringLiteral("from sync");
    synced.tags = {"l"};
    // Put past the notifier, so its list still holds the old description. An update built on the
    // list would undo the synced changes.
    put({synced});
    const DateTime start = localDateTime(day.addDays(1), 9);
    // An edit carries just the fields the editor changed; those left unset, here the description,
    // keep their stored value.
    stores().events().updateEvent("e",
        EventEdit {.title = "new",
            .startDate = start,
            .endDate = start,
            .category = "k",
            .colorIndex = 3,
            .isPinned = true,
            .pinnedWeekday = 4});
    const Event after = stored("e");
    EXPECT_EQ(after.title, QString("new"));
    EXPECT_EQ(after.description, QString("from sync"));
    EXPECT_EQ(after.tags, QStringList({"l"}));
    EXPECT_EQ(after.sortOrder, 4);
    EXPECT_EQ(after.startDate, start);
    EXPECT_EQ(after.category, QString("k"));
    EXPECT_EQ(after.pinnedWeekday, 4);

    // Deleted meanwhile: the save does not bring it back.
    stores().eventRepository().remove("e");
    // An edit needs a stored event to land on. With none there the call does nothing, so a
    // deletion made elsewhere wins over a late save.
    stores().events().updateEvent("e", EventEdit {.title = "again"});
    EXPECT_FALSE(stores().eventRepository().find("e").has_value());
}

TEST_F(EventOperationsTest, RestorePutsBackOnlyWhatIsStillAsTheStepLeftIt)
{
    const QDate day(2026, 12, 16);
    put({untimed("a", day, 0), untimed("b", day, 1)});
    build();
    const QList<Event> snapshot = stores().events().value();
    // This client changed a and b and made c; then someone else changed b.
    Event a2 = stored("a");
    a2.title = "a2";
    Event b2 = stored("b");
    b2.title = "b2";
    const Event c = untimed("c", day, 2);
    put({a2, b2, c});
    // Holds each event as the step left it. Restoring compares this with what is stored now, and
    // just a match may be taken back.
    QHash<QString, std::optional<Event>> expected {{"a", a2}, {"b", b2}, {"c", c}};
    Event b3 = b2;
    b3.title = "theirs";
    put({b3});
    // The three outcomes: a still matches and returns to its snapshot; b was changed to "theirs"
    // since then and is left alone; c matches but is not in the snapshot, so it was made by the
    // step and is deleted.
    stores().events().restoreEvents(snapshot, expected);
    EXPECT_EQ(stored("a").title, QString("a"));
    EXPECT_EQ(stored("b").title, QString("theirs"));
    EXPECT_FALSE(stores().eventRepository().find("c").has_value());
}

TEST_F(EventOperationsTest, CreateEventWritesOnceAndReportsTheId)
{
    build();
    QSignalSpy written(&stores().events(), &EventListNotifier::eventsWritten);
    const auto before = stores().eventRepository().box()->fileLength();
    // The test does not rely on the id given here and reads the real one from the list afterwards.
    Event fields = untimed("ignored", QDate(2026, 12, 16), 0);
    fields.isPinned = true;
    fields.pinnedWeekday = 3;
    stores().events().createEvent(fields);
    ASSERT_EQ(stores().events().value().size(), 1);
    const Event made = stores().events().value()[0];
    // One signal for the whole creation, with the id that was stored, so a listener can act on it
    // directly.
    EXPECT_EQ(written.size(), 1);
    EXPECT_EQ(written[0][0].value<QSet<QString>>(), QSet<QString>({made.id}));
    EXPECT_TRUE(made.isPinned);
    // One record frame, not an insert and a second write.
    const auto oneWrite = stores().eventRepository().box()->fileLength() - before;
    // Putting the same record once more serves as the measure. If creating had written two frames,
    // this single put would add less than the creation did and the doubled length would not be
    // reached.
    stores().eventRepository().put(made);
    EXPECT_EQ(stores().eventRepository().box()->fileLength() - before, 2 * oneWrite);
}

// Adds nothing of its own; the category tests get their own suite name and share the event
// helpers.
class CategoryOperationsTest : public EventOperationsTest
{
};

// Deleting a category reaches events in all spaces, not just the one shown, but the right to edit
// is decided for each event's own space. The three events sit in the personal space, in one where
// the user is an editor and in one where the user is a viewer.
TEST_F(CategoryOperationsTest, DeletionClearsEventsOnlyWhereTheUserMayEdit)
{
    addTeam("ed", "editor");
    addTeam("vw", "viewer");
    signIn();
    const QDate day(2026, 12, 16);
    stores().categoryRepository().put(EventCategory {"c", "C", 1});
    stores().categoryRepository().put(EventCategory {"k", "K", 2});
    put({untimed("mine", day, 0, "personal"), untimed("edited", day, 0, "ed"),
        untimed("viewed", day, 0, "vw")});
    build();
    stores().categories().deleteCategory("c");
    EXPECT_EQ(stored("mine").category, QString());
    // The colour is reset together with the category, so the event keeps no trace of the deleted
    // one.
    EXPECT_EQ(stored("mine").colorIndex, -1);
    EXPECT_EQ(stored("edited").category, QString());
    EXPECT_EQ(stored("viewed").category, QString("c"));
    EXPECT_EQ(ids(stores().categories().value()), QStringList({"k"}));

    // The same rule at load: the viewer's event keeps its unknown id.
    build();
    // Loading also clears unknown category ids, and without the check on the space it would write
    // into one the user may only view.
    EXPECT_EQ(stored("viewed").category, QString("c"));
}

TEST_F(CategoryOperationsTest, CreateAndRecolour)
{
    build();
    const auto made = stores().categories().createCategory("Team", 4);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->name, QString("Team"));
    EXPECT_TRUE(stores().categories().value().contains(*made));
    // An update replaces the stored category with the same id, so it starts from a full copy and
    // changes one field.
    EventCategory recoloured = *made;
    recoloured.colorIndex = 9;
    stores().categories().updateCategory(recoloured);
    EXPECT_EQ(stores().categoryRepository().find(made->id)->colorIndex, 9);
}

} // namespace
} // namespace tav::model::testing
