/*
 * Drives a real quick switcher in a shown window with simulated keys and clicks, and checks what
 * the user would see and what gets opened. The fixture feeds it an in-memory index and in-memory
 * recent items, and its callbacks write into members that the tests read back. Raising m_requests
 * stands for pressing the global shortcut. Typing then goes to the search field, and the callbacks
 * append to m_opened or count a write. Because the checks depend on keyboard focus, the window has
 * to be exposed and active before a test body starts.
 */
#include "model/records/user_settings.h"
#include "settings/logic/quick_search_state.h"
#include "settings/logic/switcher_rules.h"
#include "settings/switcher/quick_switcher.h"
#include "settings/switcher/search_results_panel.h"
#include "ui/inputs/search_field.h"
#include "ui/shortcuts/shortcut_registry.h"
#include "ui/theme/view_context.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tav::settings {
namespace {

using model::HitKind;

// Only the id "personal" makes a personal space; the name plays no part in it.
model::Space space(const QString &id, const QString &name)
{
    model::Space s;
    s.id = id;
    s.name = name;
    s.isPersonal = id == QLatin1String("personal");
    return s;
}

// The names are picked for the queries below: "road" hits both brainstorms, "re" only "Release
// plan", and "xyz" or "Moon base" nothing. Renaming a record or adding one changes the result
// counts those tests assert.
SearchSources sources()
{
    SearchSources s;
    s.spaces = {space(QStringLiteral("personal"), QStringLiteral("Personal")),
        space(QStringLiteral("team"), QStringLiteral("Team"))};
    const auto brainstorm = [](const QString &id, const QString &name, const QString &spaceId) {
        model::Brainstorm b;
        b.id = id;
        b.name = name;
        b.spaceId = spaceId;
        return b;
    };
    s.brainstorms = {
        brainstorm(QStringLiteral("b1"), QStringLiteral("Roadmap ideas"), QStringLiteral("team")),
        brainstorm(QStringLiteral("b2"), QStringLiteral("Road trip"), QStringLiteral("personal"))};
    model::Board board;
    board.id = QStringLiteral("k1");
    board.name = QStringLiteral("Release plan");
    s.boards = {board};
    return s;
}

// The switcher in a window above a field of its own, over an index of three records and the
// recent items kept in memory.
class QuickSwitcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recents load from m_stored and save back to it, so a test sees the remembered items
        // without any settings store. Each save also raises m_writes, which shows when a save was
        // skipped.
        m_state = new QuickSearchState(new SearchIndexNotifier([] { return sources(); }),
            new RecentsNotifier({[this] { return m_stored; },
                [this](const QString &text) {
                    ++m_writes;
                    m_stored = text;
                }}),
            &m_window);
        SwitcherActions actions;
        // Asked through the member at call time, so a test can change m_canCreate after the
        // switcher is built.
        actions.canCreate = [this] { return m_canCreate; };
        // Plays the application's part: it notes the id, and remembers boards and brainstorms as
        // recent. The switcher is not expected to remember anything by itself, so without the call
        // here the RECENT list would stay empty.
        actions.openItem = [this](const SearchItem &item) {
            m_opened << item.id;
            if (item.kind == HitKind::board || item.kind == HitKind::brainstorm)
                m_state->recents().rememberRecent(item.kind, item.id);
        };
        // The prefix tells the two create rows apart in m_opened, and what follows it is the name
        // exactly as the switcher passed it.
        actions.newBrainstorm = [this](const QString &name, QWidget *) {
            m_opened << QStringLiteral("new brainstorm ") + name;
        };
        actions.newBoard = [this](const QString &name, QWidget *) {
            m_opened << QStringLiteral("new board ") + name;
        };
        // m_below does not exist yet when this lambda is made. It captures this and reads the
        // member when called, so the line edit only has to be there before the switcher first
        // gives focus back.
        actions.releaseFocus = [this] { m_below->setFocus(); };
        m_window.resize(900, 600);
        m_switcher = new QuickSwitcher(*m_state, m_requests, actions, &m_window);
        // The field spans y 10 to 44 and starts at x 200. The first test derives the panel's place
        // from these numbers: 10 + 34 + 6 = 50.
        m_switcher->setGeometry(200, 10, 480, 34);
        m_below = new QLineEdit(&m_window);
        // Clicks without a position land in a widget's centre, here (120, 315). That is left of x
        // 200, where the panel begins, so the click falls beside the panel.
        m_below->setGeometry(20, 300, 200, 30);
        m_window.show();
        // A fatal failure in SetUp makes gtest skip the test body, so no test sends keys to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // window is activated before focus is set. Focus starts on the field below, which lets a
        // test see the switcher take it.
        m_window.activateWindow();
        m_below->setFocus();
    }

    QLineEdit *edit() const { return m_switcher->field()->lineEdit(); }
    // Sends to whatever has focus, not to the search field, so a test also fails when focus has
    // gone astray. Some widget must have focus.
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    QWidget m_window;
    QLineEdit *m_below = nullptr;
    // Counts shortcut presses. The tests set a value other than the current one each time, so each
    // set is a change.
    Notifier<int> m_requests {0};
    QuickSearchState *m_state = nullptr;
    QuickSwitcher *m_switcher = nullptr;
    // Empty at first: nothing has been stored, so the panel has no recent items to show.
    std::optional<QString> m_stored;
    int m_writes = 0;
    bool m_canCreate = true;
    QStringList m_opened;
};

TEST_F(QuickSwitcherTest, TheShortcutFocusesTheFieldAndOpensThePanel)
{
    EXPECT_FALSE(m_switcher->isPanelOpen());
    // Stands for one press of the shortcut, from 0 to 1. Focus and panel are checked right after
    // it, with no event loop run between, so the switcher has to react within the call.
    m_requests.set(1);
    EXPECT_EQ(QApplication::focusWidget(), edit());
    ASSERT_TRUE(m_switcher->isPanelOpen());
    // No text and no recent items gives the empty content, which has no selectable row.
    EXPECT_EQ(m_switcher->panel()->kind(), SwitcherPanelContent::empty);
    // The panel hangs 6 under the field, as wide as it.
    EXPECT_EQ(m_switcher->panel()->geometry().topLeft(), QPoint(200, 10 + 34 + 6));
    EXPECT_EQ(m_switcher->panel()->width(), 480);
    // Nothing to select: the keys change nothing.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(m_switcher->selection(), 0);
    EXPECT_TRUE(m_opened.isEmpty());
    // A click beside the panel closes it and reaches the field below.
    QTest::mouseClick(m_below, Qt::LeftButton);
    EXPECT_FALSE(m_switcher->isPanelOpen());
    EXPECT_EQ(QApplication::focusWidget(), m_below);
    // Pressing the shortcut again opens it again.
    m_requests.set(2);
    EXPECT_TRUE(m_switcher->isPanelOpen());
    EXPECT_EQ(QApplication::focusWidget(), edit());
}

TEST_F(QuickSwitcherTest, TypingDownEnterOpensTheSecondResultAndRemembersIt)
{
    m_requests.set(1);
    // Typed only after the request has opened the switcher. Both brainstorms match, so the two
    // rows have indexes 0 and 1.
    QTest::keyClicks(edit(), QStringLiteral("road"));
    ASSERT_EQ(m_switcher->panel()->kind(), SwitcherPanelContent::results);
    ASSERT_EQ(m_switcher->currentSearchResults().size(), 2);
    // "Road trip" is shorter than "Roadmap ideas".
    EXPECT_EQ(m_switcher->currentSearchResults().at(0).id, QStringLiteral("b2"));
    key(Qt::Key_Down);
    key(Qt::Key_Down); // stays on the last row
    EXPECT_EQ(m_switcher->selection(), 1);
    key(Qt::Key_Up);
    key(Qt::Key_Up); // stays on the first
    EXPECT_EQ(m_switcher->selection(), 0);
    // From row 0 down to row 1, which is "Roadmap ideas", so Return has to open b1 and not the
    // first hit.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(m_opened, QStringList {QStringLiteral("b1")});
    // Closed, emptied, and the keyboard back where the application puts it.
    EXPECT_FALSE(m_switcher->isPanelOpen());
    EXPECT_TRUE(m_switcher->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), m_below);
    // Opening b1 remembered it, which is the one write so far.
    EXPECT_EQ(m_writes, 1);
    // The empty field now shows it under "RECENT"; opening it again writes nothing.
    m_requests.set(1 + m_requests.value());
    // b1 is the only recent item and therefore row 0, so Return opens it without an arrow key.
    // m_opened grows to 2, while m_writes stays 1 because the list would not change.
    ASSERT_EQ(m_switcher->panel()->kind(), SwitcherPanelContent::recent);
    key(Qt::Key_Return);
    EXPECT_EQ(m_opened.size(), 2);
    EXPECT_EQ(m_writes, 1);
}

TEST_F(QuickSwitcherTest, EscapeEmptiesTheFieldThenCloses)
{
    m_requests.set(1);
    QTest::keyClicks(edit(), QStringLiteral("xyz"));
    // The first Escape only clears the query: panel and focus stay, ready for another one. The
    // second finds the field empty, closes the panel and gives focus back through releaseFocus.
    key(Qt::Key_Escape);
    EXPECT_TRUE(m_switcher->text().isEmpty());
    EXPECT_TRUE(m_switcher->isPanelOpen());
    EXPECT_EQ(QApplication::focusWidget(), edit());
    key(Qt::Key_Escape);
    EXPECT_FALSE(m_switcher->isPanelOpen());
    EXPECT_EQ(QApplication::focusWidget(), m_below);
}

TEST_F(QuickSwitcherTest, AQueryWithoutResultsOffersToCreateUnlessViewing)
{
    const struct
    {
        bool canCreate;
        // How often Down is pressed before Return. Row 0 creates a brainstorm and row 1 a board,
        // so 5 presses still end on the board because the selection stops at the last row.
        int downs;
        QStringList opened;
    } cases[] = {
        {true, 0, {QStringLiteral("new brainstorm Moon base")}},
        {true, 1, {QStringLiteral("new board Moon base")}},
        {true, 5, {QStringLiteral("new board Moon base")}},
        {false, 1, {}},
    };
    // All cases share one switcher, so each round must leave it closed and empty. Text left over
    // would join the next query and change the name in m_opened.
    for (const auto &c : cases) {
        m_opened.clear();
        m_canCreate = c.canCreate;
        m_requests.set(1 + m_requests.value());
        // Spaces around the query are dropped and the one inside is kept, so the new item is named
        // "Moon base".
        QTest::keyClicks(edit(), QStringLiteral("  Moon base "));
        ASSERT_EQ(m_switcher->panel()->kind(), SwitcherPanelContent::noResults);
        EXPECT_EQ(m_switcher->selectableRowCount(), c.canCreate ? 2 : 0);
        for (int i = 0; i < c.downs; ++i)
            key(Qt::Key_Down);
        key(Qt::Key_Return);
        EXPECT_EQ(m_opened, c.opened);
        if (!c.canCreate) {
            // Nothing to open: the field stays as it is.
            EXPECT_TRUE(m_switcher->isPanelOpen());
            // Return did nothing in this case, so the switcher is closed by hand to end the round
            // like the others.
            m_switcher->closeQuickSwitcher();
        }
    }
}

TEST_F(QuickSwitcherTest, TheMouseSelectsAndOpensARow)
{
    m_requests.set(1);
    QTest::keyClicks(edit(), QStringLiteral("re"));
    SearchResultsPanel *panel = m_switcher->panel();
    // Fatal, since rowRect is called on the panel below.
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(m_switcher->currentSearchResults().size(), 1);
    // The row's rectangle is in panel coordinates, as the mouse calls expect. The move comes
    // first, as with a real pointer, which is over a row before it presses.
    QTest::mouseMove(panel, panel->rowRect(0).center());
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->rowRect(0).center());
    EXPECT_EQ(m_opened, QStringList {QStringLiteral("k1")});
    EXPECT_FALSE(m_switcher->isPanelOpen());
}

TEST_F(QuickSwitcherTest, TheSearchShortcutInTheFieldOpensThePanelAndKeepsTheText)
{
    // In a text field Ctrl+K would delete to the end of the line.
    ui::ShortcutBindingsNotifier bindings(ui::effectiveShortcutBindings(model::UserSettings {}));
    ui::setShortcutBindingsContext(&m_window, &bindings);
    m_requests.set(1);
    QTest::keyClicks(edit(), QStringLiteral("road"));
    // Makes a deletion visible: with the cursor after "r", deleting to the end of the line would
    // leave "r" instead of "road".
    edit()->setCursorPosition(1);
    // Hidden first, so that the open panel checked below can only come from the key press.
    m_switcher->hideSearchResults();
    QTest::keyClick(edit(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(m_switcher->isPanelOpen());
    EXPECT_EQ(m_switcher->text(), QStringLiteral("road"));
    EXPECT_EQ(QApplication::focusWidget(), edit());
    // bindings is local and goes before the fixture's window does, so the window must not keep
    // pointing to it.
    ui::setShortcutBindingsContext(&m_window, nullptr);
}

TEST_F(QuickSwitcherTest, TheBadgeAndTheClearButton)
{
    EXPECT_EQ(m_switcher->field()->trailing()->objectName(), QStringLiteral("shortcutBadge"));
    m_requests.set(1);
    QTest::keyClicks(edit(), QStringLiteral("ro"));
    // The trailing widget is swapped as the text changes, so it is fetched again after each
    // change; this pointer is not used once the click has been handled.
    QWidget *clear = m_switcher->field()->trailing();
    ASSERT_EQ(clear->objectName(), QStringLiteral("clearQueryButton"));
    QTest::mouseClick(clear, Qt::LeftButton);
    // Objects given to deleteLater go only when control returns to the event loop, which does not
    // happen inside a test body. Sending those events by hand finishes the swap before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_switcher->text().isEmpty());
    EXPECT_TRUE(m_switcher->isPanelOpen());
    EXPECT_EQ(QApplication::focusWidget(), edit());
    EXPECT_EQ(m_switcher->field()->trailing()->objectName(), QStringLiteral("shortcutBadge"));
}

// The badge names the search shortcut as bound: at the start with a stored rebinding (as after
// a restart), and at once when it is bound again.
TEST_F(QuickSwitcherTest, TheBadgeFollowsTheSearchShortcutsBinding)
{
    model::UserSettings settings;
    // Stored as text under the action's id, the form in which user settings keep an override.
    settings.shortcutOverrides.insert(QStringLiteral("global.search"),
        ui::bindingText(ui::defaultBinding(0x7000D, ui::ModifierFlags {.meta = true}))); // J
    ui::ShortcutBindingsNotifier bindings(ui::effectiveShortcutBindings(settings));
    // Declared after bindings, so it is destroyed first and takes the switcher with it. The
    // bindings outlive both, and the context needs no reset.
    QWidget host;
    // Set before the switcher is built, so its very first badge already has to show the stored
    // rebinding.
    ui::setShortcutBindingsContext(&host, &bindings);
    auto *switcher = new QuickSwitcher(*m_state, m_requests, SwitcherActions {}, &host);
    switcher->setGeometry(0, 0, 480, 34);
    host.show();
    // The expected text comes from the same rule in its default style, so the check does not
    // depend on how modifiers are written on the platform. The last letter is then checked on its
    // own.
    EXPECT_EQ(switcher->shownBadgeText(), switcherBadgeText(bindings.value()));
    EXPECT_TRUE(switcher->shownBadgeText().endsWith(QLatin1Char('J')))
        << switcher->shownBadgeText().toStdString();

    settings.shortcutOverrides.insert(QStringLiteral("global.search"),
        ui::bindingText(ui::defaultBinding(0x7000F, ui::ModifierFlags {.meta = true}))); // L
    // The switcher stays as it is; only the notifier's value changes, and the badge has to follow.
    bindings.set(ui::effectiveShortcutBindings(settings));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(switcher->shownBadgeText().endsWith(QLatin1Char('L')))
        << switcher->shownBadgeText().toStdString();
    EXPECT_EQ(switcher->field()->trailing()->objectName(), QStringLiteral("shortcutBadge"));
    // Wider than the old badge when the label is: laid out anew.
    EXPECT_EQ(
        switcher->field()->trailing()->width(), switcher->field()->trailing()->sizeHint().width());
}

} // namespace
} // namespace tav::settings
