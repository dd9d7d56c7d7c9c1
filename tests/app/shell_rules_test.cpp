/*
 * Pins the shell's rules at the level of values, without showing a window: which root view
 * appears, which route counts as a screen view, and how the top bar, sidebar frame, logo and
 * breadcrumb are sized or worded. Most tests feed a table of inputs to a function and compare its
 * result, so their rows do not depend on each other. The sidebar state is the exception: one
 * object is carried through a series of clicks, and each expectation depends on the calls before
 * it.
 */
#include "app/shell/routes.h"
#include "app/shell/sidebar_state.h"
#include "app/shell/top_bar_layout.h"
#include "app/startup/root_view_choice.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tav::app {
namespace {

using model::AuthStatus;
using model::SidebarArea;

// A lock from either source comes before the sign-in state, so both lock rows use signedIn to show
// that it cannot win. A warning does not block: warning(3) with signedIn still gives the
// application.
TEST(RootViewChoice, LockWinsThenSignInStateDecides)
{
    struct Case
    {
        VersionLockStatus atStartup;
        VersionLockStatus reported;
        AuthStatus auth;
        RootView expected;
    };
    const Case cases[] = {
        // A lock found at start stays even when the updater later reports ok.
        {VersionLockStatus::locked(QStringLiteral("2.0")), VersionLockStatus::ok(),
            AuthStatus::signedIn, RootView::updateRequired},
        // A lock reported at run time replaces the application at once.
        {VersionLockStatus::ok(), VersionLockStatus::locked(QStringLiteral("2.0")),
            AuthStatus::signedIn, RootView::updateRequired},
        {VersionLockStatus::warning(3), VersionLockStatus::warning(3), AuthStatus::signedIn,
            RootView::application},
        {VersionLockStatus::ok(), VersionLockStatus::ok(), AuthStatus::checking,
            RootView::skeleton},
        {VersionLockStatus::ok(), VersionLockStatus::ok(), AuthStatus::failed,
            RootView::startupFailure},
        {VersionLockStatus::ok(), VersionLockStatus::ok(), AuthStatus::needsEmailConfirmation,
            RootView::emailCode},
        {VersionLockStatus::ok(), VersionLockStatus::ok(), AuthStatus::signedOut, RootView::signIn},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseRootView(c.atStartup, c.reported, c.auth), c.expected)
            << static_cast<int>(c.auth);
}

// Push and replace count the new route, pop counts the route it uncovers, and remove counts
// nothing. For example, popping /tasks off /settings gives screen.settings.
TEST(Routes, NavigationCountsTheRouteThatBecomesVisible)
{
    struct Case
    {
        NavigationChange change;
        std::optional<QString> newRoute;
        // Also filled in for replace and remove, to show that it is ignored there: replacing with
        // /brainstorm while /home is given still counts screen.brainstorm.
        std::optional<QString> visibleAfterPop;
        std::optional<QString> event;
    };
    const Case cases[] = {
        {NavigationChange::push, QStringLiteral("/tasks"), std::nullopt,
            QStringLiteral("screen.boards")},
        {NavigationChange::push, QStringLiteral("/home"), std::nullopt,
            QStringLiteral("screen.week")},
        {NavigationChange::replace, QStringLiteral("/brainstorm"), QStringLiteral("/home"),
            QStringLiteral("screen.brainstorm")},
        {NavigationChange::pop, QStringLiteral("/tasks"), QStringLiteral("/settings"),
            QStringLiteral("screen.settings")},
        {NavigationChange::remove, QStringLiteral("/tasks"), QStringLiteral("/home"), std::nullopt},
        // Routes without a name or outside the table count nothing.
        {NavigationChange::push, std::nullopt, std::nullopt, std::nullopt},
        {NavigationChange::push, QStringLiteral("/elsewhere"), std::nullopt, std::nullopt},
        {NavigationChange::push, QStringLiteral("/"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            screenViewEvent(countedRouteName(c.change, c.newRoute, c.visibleAfterPop)), c.event)
            << c.newRoute.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(Routes, TableOrderAndPaths)
{
    // Paths and event names do not always match the page names: week lives at /home and boards at
    // /tasks. Code that builds a path from a page's name would miss these two.
    EXPECT_EQ(pathOf(Page::week), QStringLiteral("/home"));
    EXPECT_EQ(pathOf(Page::boards), QStringLiteral("/tasks"));
    EXPECT_EQ(pathOf(Page::brainstorm), QStringLiteral("/brainstorm"));
    EXPECT_EQ(pathOf(Page::settings), QStringLiteral("/settings"));
    // The start location has to equal a path of the table, here the brainstorm page's.
    EXPECT_EQ(QString::fromLatin1(kInitialLocation), QStringLiteral("/brainstorm"));
}

TEST(TopBarLayout, WidthRules)
{
    struct Case
    {
        double width;
        double switcher;
        bool label;
        double padding;
        bool wordmark;
    };
    // The expected switcher width is the bar's width less 600, held between 200 and 620: 700 gives
    // 200, 819 gives 219, 1000 gives 400 and 2000 gives 620. The pairs 699/700 and 819/820 pin the
    // limits as inclusive, the first for the label and the wider padding, the second for the
    // wordmark.
    const Case cases[] = {
        {300, 200, false, 9, false},
        {699, 200, false, 9, false},
        {700, 200, true, 14, false},
        {800, 200, true, 14, false},
        {819, 219, true, 14, false},
        {820, 220, true, 14, true},
        {1000, 400, true, 14, true},
        {1220, 620, true, 14, true},
        {2000, 620, true, 14, true},
    };
    for (const Case &c : cases) {
        const TopBarLayout layout = topBarLayout(c.width);
        EXPECT_DOUBLE_EQ(layout.quickSwitcherWidth, c.switcher) << c.width;
        EXPECT_EQ(layout.showNewLabel, c.label) << c.width;
        EXPECT_DOUBLE_EQ(layout.newButtonPadding, c.padding) << c.width;
        EXPECT_EQ(layout.showWordmark, c.wordmark) << c.width;
    }
}

TEST(SidebarState, AreaClicksOpenSwitchAndFold)
{
    SidebarState state;
    // Connected before the first click, so that the count at the end covers the whole series.
    QSignalSpy changed(&state, &SidebarState::changed);
    EXPECT_FALSE(state.expanded());
    EXPECT_EQ(state.area(), SidebarArea::brainstorm);

    // A rail button opens the panel at its area.
    state.selectArea(SidebarArea::boards);
    EXPECT_TRUE(state.expanded());
    EXPECT_EQ(state.area(), SidebarArea::boards);
    // The header button of the area shown folds the panel away and keeps the area.
    state.selectArea(SidebarArea::boards);
    EXPECT_FALSE(state.expanded());
    EXPECT_EQ(state.area(), SidebarArea::boards);
    // Another area switches the list and keeps the panel open.
    state.selectArea(SidebarArea::brainstorm);
    // The call before found the panel folded and opened it again. Only this one meets an open
    // panel with a different area, so it is the step that proves switching does not fold.
    state.selectArea(SidebarArea::weekplan);
    EXPECT_TRUE(state.expanded());
    EXPECT_EQ(state.area(), SidebarArea::weekplan);
    // The toggle shortcut twice leaves it as it was.
    state.toggleExpanded();
    state.toggleExpanded();
    EXPECT_TRUE(state.expanded());
    // A lower bound, because a click that changes both the area and the form may signal more than
    // once.
    EXPECT_GE(changed.count(), 5);
}

TEST(SidebarState, RailSelectionFollowsTheRouteAndFrameSizes)
{
    // The selection is worked out from the route alone, with no sidebar state passed in. Settings
    // belongs to no area, so no button is selected there.
    EXPECT_TRUE(railButtonSelected(SidebarArea::boards, QStringLiteral("/tasks")));
    EXPECT_FALSE(railButtonSelected(SidebarArea::boards, QStringLiteral("/home")));
    for (const SidebarAreaInfo &info : sidebarAreas())
        EXPECT_FALSE(railButtonSelected(info.area, QStringLiteral("/settings")));

    // The second argument is the height available. Folded, the frame is 203 high or less if there
    // is no room (150 gives 150); expanded, it takes the full height.
    EXPECT_DOUBLE_EQ(sidebarFrameSize(false, 600).width, 56);
    EXPECT_DOUBLE_EQ(sidebarFrameSize(false, 600).height, 203);
    EXPECT_DOUBLE_EQ(sidebarFrameSize(false, 150).height, 150);
    EXPECT_DOUBLE_EQ(sidebarFrameSize(true, 600).width, 280);
    EXPECT_DOUBLE_EQ(sidebarFrameSize(true, 600).height, 600);
}

} // namespace
} // namespace tav::app

#include "ui/navigation/logo_mark.h"
#include "ui/navigation/page_breadcrumb.h"

namespace tav::app {
namespace {

TEST(LogoMarkGeometry, FollowsTheDesignGridWithMinimumWidths)
{
    // At 426 px one design unit is one pixel.
    const ui::LogoMarkGeometry big = ui::logoMarkGeometry(QRectF(0, 0, 426, 426));
    EXPECT_DOUBLE_EQ(big.lineWidth, 10.5);
    EXPECT_DOUBLE_EQ(big.squareWidth, 15);
    EXPECT_DOUBLE_EQ(big.cornerRadius, 13);
    // Top, left, bottom, right squares of side 77 around centres 167 from the middle.
    EXPECT_EQ(big.squares[0], QRectF(213 - 38.5, 46 - 38.5, 77, 77));
    // Centres lie at 213 - 167 = 46 and 213 + 167 = 380, and 38.5 is half a side. The index order
    // matters, since the lines are checked against the squares they join.
    EXPECT_EQ(big.squares[1], QRectF(46 - 38.5, 213 - 38.5, 77, 77));
    EXPECT_EQ(big.squares[2], QRectF(213 - 38.5, 380 - 38.5, 77, 77));
    EXPECT_EQ(big.squares[3], QRectF(380 - 38.5, 213 - 38.5, 77, 77));
    // The first line runs from the top square's lower left to the left square's upper right.
    EXPECT_EQ(big.lines[0], QLineF(QPointF(174.5, 84.5), QPointF(84.5, 174.5)));

    // At 20 px both minimums apply; squares are about 3.6 px. A wide area fits the shorter side.
    const ui::LogoMarkGeometry small = ui::logoMarkGeometry(QRectF(10, 0, 60, 20));
    // Scaled by 20/426, the line would be about 0.49 and the square's outline about 0.70, so the
    // minimums of 1.2 and 1.6 take over.
    EXPECT_DOUBLE_EQ(small.lineWidth, 1.2);
    EXPECT_DOUBLE_EQ(small.squareWidth, 1.6);
    EXPECT_NEAR(small.squares[0].width(), 3.615, 0.001);
    // The mark is centred in the area: x is 10 + 60/2 = 40, and the top square's centre is about
    // 7.84 above the middle at 10.
    EXPECT_EQ(small.squares[0].center(), QPointF(40, 10 - 167.0 / 426 * 20));
}

TEST(PageBreadcrumb, Texts)
{
    struct Case
    {
        const char *key;
        // No value and an empty string differ: only the first leaves out the separator.
        std::optional<QString> title;
        const char *path;
        const char *titleText;
    };
    const Case cases[] = {
        {"brainstorm", std::nullopt, "yourtavrino/brainstorm", ""},
        {"weekplan/month", QStringLiteral("December 2026"), "yourtavrino/weekplan/month",
            "/December 2026"},
        // An empty title still adds the "/".
        {"brainstorm", QString(), "yourtavrino/brainstorm", "/"},
    };
    for (const Case &c : cases) {
        const ui::BreadcrumbText text = ui::breadcrumbText(QString::fromLatin1(c.key), c.title);
        EXPECT_EQ(text.path, QString::fromLatin1(c.path));
        // QString treats null and empty as equal, so the row without a title passes with either.
        EXPECT_EQ(text.title, QString::fromUtf8(c.titleText));
    }
}

} // namespace
} // namespace tav::app
