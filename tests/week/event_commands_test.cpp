// The week planner's commands on events with their undo history: steps per space, steps that
// hold only this client's writes, the viewer's guard, and failing writes that the person is
// told about while the program goes on.

#include "model/operations_fixture.h"
#include "model/records/calendar_time.h"
#include "week/logic/event_undo_history.h"
#include "week/logic/week_commands.h"
#include "week/logic/week_planner_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tav::week {
namespace {

// Drives the planner's commands against real stores and checks three outcomes: what the repository
// holds, what the shown event list holds, and how many undo or redo steps a space has. Every test
// writes its events to the repository first and then calls start(), which builds the planner and
// begins recording notices. The current space decides which events are listed and which history
// undo() and redo() work on, so tests switch spaces between commands. Two tests close the events
// box midway to make a write fail, then reopen the profile to see what survived.
class EventCommandsTest : public model::testing::OperationsFixture
{
protected:
    void SetUp() override
    {
        OperationsFixture::SetUp();
        m_clock.set(DateTime::local(2026, 12, 16, 9));
        addTeam("A", "editor");
        addTeam("B", "editor");
        addTeam("V", "viewer");
        // The address matches the one member addTeam() puts in a team, so the role given there is
        // the role the commands meet: editor in A and B, viewer in V.
        stores().setCurrentAccountEmail(QStringLiteral("ann@x.org"));
    }
    // Kept apart from SetUp() so that a test can fill the repository before the planner exists.
    // The spy comes last because commands() dereferences m_planner.
    void start()
    {
        build();
        m_planner = std::make_unique<WeekPlannerState>(stores(), m_clock);
        m_notices = std::make_unique<QSignalSpy>(&commands(), &WeekCommands::notice);
    }
    // Takes things down in reverse order: the spy watches an object reached through the planner,
    // and the planner was built on the fixture's stores and clock, so both go before the fixture.
    void TearDown() override
    {
        m_notices.reset();
        m_planner.reset();
        OperationsFixture::TearDown();
    }
    void addTeam(const QString &id, const QString &role)
    {
        model::Space team;
        team.id = id;
        team.name = id;
        team.members = {model::SpaceMember {"u1", "Ann", "ann@x.org", role, false, std::nullopt}};
        stores().spaceRepository().put(team);
    }
    // Builds an event with no start time that begins and ends on the same local day, so sortOrder
    // is what places it among that day's events. Nothing is stored until the caller puts it in a
    // repository.
    static Event untimed(const QString &id, const QDate &day, double order, const QString &space)
    {
        Event e;
        e.id = id;
        e.title = id;
        e.startDate = model::startOfLocalDay(day);
        e.endDate = e.startDate;
        e.sortOrder = order;
        e.spaceId = space;
        return e;
    }
    WeekCommands &commands() { return m_planner->commands(); }
    EventUndoHistory &history() { return m_planner->undoHistory(); }
    // Reads the list the stores publish, not the repository, so a direct put() may not show here
    // until a reload. The ids are sorted, so comparisons say nothing about display order.
    QStringList shown() const
    {
        QStringList out;
        for (const Event &e : m_stores->events().value())
            out << e.id;
        out.sort();
        return out;
    }
    // Gathers the first argument of each recorded signal. The spy is not cleared between commands,
    // so the list grows from start() on and later checks must count earlier notices too.
    QStringList notices() const
    {
        QStringList out;
        for (const auto &args : *m_notices)
            out << args[0].toString();
        return out;
    }

    // The same day SetUp() gives the clock, so events on m_day are today's events.
    const QDate m_day {2026, 12, 16};
    std::unique_ptr<WeekPlannerState> m_planner;
    std::unique_ptr<QSignalSpy> m_notices;
};

TEST_F(EventCommandsTest, PasteSpaceCopiesBelongToTheSpaceShownAndUndoThere)
{
    stores().eventRepository().put(untimed("a", m_day, 0, "A"));
    stores().eventRepository().put(untimed("b", m_day, 1, "A"));
    start();
    stores().setCurrentSpace("A");
    m_planner->setSelection({"a", "b"});
    commands().copySelectionOrHovered();
    EXPECT_EQ(notices(), QStringList({"2 copied"}));

    stores().setCurrentSpace("B");
    // Switching the space empties the selection, while the clipboard keeps its two events for the
    // paste that follows.
    EXPECT_TRUE(m_planner->selectedEventIds().value().isEmpty());
    const QStringList made = commands().pasteOnDay(m_day.addDays(1));
    ASSERT_EQ(made.size(), 2);
    QStringList sortedMade = made;
    sortedMade.sort();
    // B had no events of its own, so the list must be exactly the two copies; an event of A
    // showing here would break the equality.
    EXPECT_EQ(shown(), sortedMade);
    for (const QString &id : made)
        EXPECT_EQ(stores().eventRepository().find(id)->spaceId, QString("B"));
    EXPECT_EQ(m_planner->selectedEventIds().value(), QSet<QString>(made.begin(), made.end()));
    // Two events were written but one paste is one step, so the single undo below has to remove
    // both.
    EXPECT_EQ(history().undoCount("B"), 1);

    commands().undo();
    EXPECT_TRUE(shown().isEmpty());
    for (const QString &id : made)
        EXPECT_FALSE(stores().eventRepository().find(id).has_value());
    EXPECT_EQ(stores().eventRepository().all().size(), 2); // A's events untouched
}

TEST_F(EventCommandsTest, UndoSpaceHistoriesStayWithTheirSpace)
{
    stores().eventRepository().put(untimed("a", m_day, 0, "A"));
    start();
    stores().setCurrentSpace("A");
    m_planner->setSelection({"a"});
    const QStringList made = commands().duplicateSelection();
    ASSERT_EQ(made.size(), 1);

    stores().setCurrentSpace("B");
    const QStringList before = shown();
    // The duplicate was recorded under A. Undo while B is shown finds no step of B and must leave
    // the copy in the repository.
    commands().undo();
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(stores().eventRepository().find(made[0]).has_value());

    stores().setCurrentSpace("A");
    commands().undo();
    EXPECT_FALSE(stores().eventRepository().find(made[0]).has_value());
    EXPECT_EQ(history().redoCount("A"), 1);
    commands().redo();
    EXPECT_TRUE(stores().eventRepository().find(made[0]).has_value());
}

TEST_F(EventCommandsTest, UndoSpaceKeepsWhatOthersWroteMeanwhile)
{
    stores().eventRepository().put(untimed("a", m_day, 0, "personal"));
    start();
    commands().togglePin("a");
    // Sync or the local API adds an event through the notifier, outside every command.
    Event theirs = untimed("ignored", m_day, 3, "personal");
    theirs.title = "theirs";
    stores().events().createEvent(theirs);
    ASSERT_EQ(shown().size(), 2);
    commands().undo();
    // The step reverts the pin on "a" but leaves the event added since. Putting back the whole
    // earlier list would leave one event instead of two.
    EXPECT_FALSE(stores().eventRepository().find("a")->isPinned);
    EXPECT_EQ(shown().size(), 2);
}

TEST_F(EventCommandsTest, UndoSpaceTheFiftyFirstStepDropsTheOldest)
{
    stores().eventRepository().put(untimed("a", m_day, 0, "personal"));
    start();
    // Toggle 1 starts from unpinned, toggle 2 from pinned, and so on up to 51. With room for 50
    // steps, the first snapshot is dropped, and 50 undos lead back to the pinned state after
    // toggle 1.
    for (int i = 0; i < 51; ++i)
        commands().togglePin("a");
    EXPECT_EQ(history().undoCount("personal"), 50);
    // The oldest kept snapshot is the one taken before the second toggle: pinned.
    EXPECT_TRUE(history().undoSnapshots("personal").first().first().isPinned);
    for (int i = 0; i < 50; ++i)
        commands().undo();
    EXPECT_EQ(history().undoCount("personal"), 0);
    EXPECT_EQ(history().redoCount("personal"), 50);
    // A new step empties the redo list.
    commands().togglePin("a");
    EXPECT_EQ(history().redoCount("personal"), 0);
}

TEST_F(EventCommandsTest, UndoSpaceAViewerRecordsNothing)
{
    stores().eventRepository().put(untimed("v", m_day, 0, "V"));
    start();
    stores().setCurrentSpace("V");
    // The clipboard is filled directly so that the empty paste result comes from the viewer role
    // and not from having nothing to paste.
    m_planner->eventClipboard().set(stores().events().value());
    m_planner->setSelection({"v"});
    EXPECT_TRUE(commands().pasteOnDay(m_day).isEmpty());
    EXPECT_TRUE(commands().duplicateSelection().isEmpty());
    commands().deleteEvents({"v"});
    commands().togglePin("v");
    commands().dropOnDay({"v"}, m_day.addDays(1), 0);
    commands().pasteOnCardDay(stores().events().value()[0]);
    EXPECT_EQ(history().undoCount("V"), 0);
    EXPECT_EQ(shown(), QStringList({"v"}));
    EXPECT_EQ(stores().eventRepository().all().size(), 1);
    // The refused commands are silent. This also means the copy below must produce the first
    // notice in the list.
    EXPECT_TRUE(notices().isEmpty());
    // Selection and copy still work.
    commands().copySelectionOrHovered();
    EXPECT_EQ(notices(), QStringList({"Event copied"}));
}

TEST_F(EventCommandsTest, UndoSpaceAFailingRestoreKeepsTheStep)
{
    stores().eventRepository().put(untimed("a", m_day, 0, "personal"));
    start();
    commands().togglePin("a");
    // Taken after the toggle, so the later comparison shows that the failed undo left the pinned
    // event in the list.
    const QList<Event> listed = stores().events().value();
    // With the box closed, the restore cannot be written. The step must then stay on the undo side
    // and not move to redo, or the person could not try it again.
    m_engine.findOpenBox("events")->close();
    commands().undo();
    EXPECT_EQ(history().undoCount("personal"), 1);
    EXPECT_EQ(history().redoCount("personal"), 0);
    EXPECT_EQ(stores().events().value(), listed);
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].startsWith("Change not saved: ")) << notices()[0].toStdString();
    EXPECT_TRUE(logText().contains("  ERROR  "));

    // Once the box is back, the same step undoes.
    m_profiles->close();
    m_profiles->open(QStringLiteral("1000"));
    // Reads the list afresh from the reopened box before the kept step is tried again.
    stores().events().reloadEvents();
    commands().undo();
    EXPECT_FALSE(stores().eventRepository().find("a")->isPinned);
}

TEST_F(EventCommandsTest, PasteSpaceAFailingPasteIsToldAndItsCopiesUndo)
{
    stores().eventRepository().put(untimed("a", m_day, 0, "personal"));
    stores().eventRepository().put(untimed("b", m_day, 1, "personal"));
    start();
    // Filled while the personal space is shown, since after the switch to B the list no longer
    // holds "a" and "b".
    m_planner->eventClipboard().set(stores().events().value());
    stores().setCurrentSpace("B");
    int made = 0;
    // An id is drawn for each copy in turn. Call 1 returns copy-1, which is written; call 2 closes
    // the box before returning copy-2, so that write fails with one copy already stored.
    stores().setIdGenerator([&] {
        if (++made == 2)
            m_engine.findOpenBox("events")->close();
        return QStringLiteral("copy-%1").arg(made);
    });
    // The card is not in the repository; it is passed as the card to paste on, with its day and
    // space.
    const Event card = untimed("card", m_day, 0, "B");
    commands().pasteOnCardDay(card);
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].startsWith("Change not saved: "));
    EXPECT_FALSE(notices().contains("Event pasted"));
    // The copy written before the failure is this space's step.
    EXPECT_EQ(history().undoCount("B"), 1);

    m_profiles->close();
    m_profiles->open(QStringLiteral("1000"));
    EXPECT_EQ(stores().eventRepository().find("copy-1")->spaceId, QString("B"));
    stores().events().reloadEvents();
    commands().undo();
    EXPECT_FALSE(stores().eventRepository().find("copy-1").has_value());
}

TEST_F(EventCommandsTest, CopyAndCardPasteNotices)
{
    stores().eventRepository().put(untimed("a", m_day, 0, "personal"));
    stores().eventRepository().put(untimed("b", m_day, 1, "personal"));
    start();
    // Nothing selected, nothing hovered: nothing copied, nothing said.
    commands().copySelectionOrHovered();
    EXPECT_TRUE(notices().isEmpty());
    // The selection wins over the hovered card.
    m_planner->setHoveredEvent(stores().events().value()[1]);
    m_planner->setSelection({"a"});
    commands().copySelectionOrHovered();
    ASSERT_EQ(m_planner->eventClipboard().value().size(), 1);
    EXPECT_EQ(m_planner->eventClipboard().value()[0].id, QString("a"));
    commands().pasteOnCardDay(stores().events().value()[1]);
    EXPECT_EQ(notices(), QStringList({"Event copied", "Event pasted"}));
    // The card's paste leaves the selection alone.
    EXPECT_EQ(m_planner->selectedEventIds().value(), QSet<QString>({"a"}));
    EXPECT_EQ(shown().size(), 3);
}

// The views read the day index the planner keeps; it follows every new event list, whether
// written by a command, another client or a space switch.
TEST_F(EventCommandsTest, TheKeptDayIndexFollowsTheEventList)
{
    stores().eventRepository().put(untimed("a", m_day, 0, "personal"));
    stores().eventRepository().put(untimed("t", m_day, 0, "A"));
    start();
    // Keeps the index's own order, unlike shown(), so these checks also cover the order within a
    // day.
    auto ids = [this](const QDate &day) {
        QStringList out;
        for (const Event &e : m_planner->dayIndex().eventsOf(day))
            out << e.id;
        return out;
    };
    EXPECT_EQ(ids(m_day), QStringList({"a"}));
    // Asked again for the same list: the same answer.
    EXPECT_EQ(ids(m_day), QStringList({"a"}));
    stores().eventRepository().put(untimed("b", m_day, 1, "personal"));
    stores().events().reloadEvents();
    EXPECT_EQ(ids(m_day), QStringList({"a", "b"}));
    // Moves "a" through the stores and not through a planner command, so the index has to follow
    // the list itself: "a" leaves m_day and appears one day later.
    stores().events().dropEventsOnDay({"a"}, m_day.addDays(1), 0);
    EXPECT_EQ(ids(m_day), QStringList({"b"}));
    EXPECT_EQ(ids(m_day.addDays(1)), QStringList({"a"}));
    stores().setCurrentSpace(QStringLiteral("A"));
    EXPECT_EQ(ids(m_day), QStringList({"t"}));
    EXPECT_TRUE(ids(m_day.addDays(1)).isEmpty());
}

TEST_F(EventCommandsTest, EditorVisitIsOneStepOnlyWhenSomethingChanged)
{
    stores().eventRepository().put(untimed("a", m_day, 0, "personal"));
    start();
    const Event a = stores().events().value()[0];
    // The values are given by position, so they must stay in the order in which EventEdit declares
    // its fields.
    model::EventEdit same {a.title, a.startDate, a.endDate, a.startTime, a.category, a.colorIndex,
        a.isPinned, a.pinnedWeekday};
    commands().beginEditorVisit();
    EXPECT_TRUE(commands().updateEvent("a", same));
    commands().endEditorVisit();
    // The update succeeded, but its values equal the stored ones, so closing the visit records no
    // step.
    EXPECT_EQ(history().undoCount("personal"), 0);

    // This visit makes a category and then changes the event's title and category, yet it must end
    // as one step.
    commands().beginEditorVisit();
    const auto category = commands().createCategory("Team", 2);
    ASSERT_TRUE(category.has_value());
    model::EventEdit changed = same;
    changed.title = "renamed";
    changed.category = category->id;
    EXPECT_TRUE(commands().updateEvent("a", changed));
    commands().endEditorVisit();
    EXPECT_EQ(history().undoCount("personal"), 1);
    commands().undo();
    EXPECT_EQ(stores().eventRepository().find("a")->title, QString("a"));
    // The category made in the editor stays.
    EXPECT_TRUE(stores().categoryRepository().find(category->id).has_value());

    // A new profile forgets the history and the clipboard.
    m_planner->eventClipboard().set({a});
    // The undo above left a step to redo and the clipboard was just filled, so both have something
    // to lose when the stores are built again under the same planner.
    build();
    EXPECT_EQ(history().redoCount("personal"), 0);
    EXPECT_TRUE(m_planner->eventClipboard().value().isEmpty());
}

} // namespace
} // namespace tav::week
