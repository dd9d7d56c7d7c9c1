#include "accounts/auth_controller.h"
#include "app/app_state.h"
#include "app/shell/app_root.h"
#include "app/shell/app_router.h"
#include "app/shell/app_shell.h"
#include "app/shell/sidebar.h"
#include "app/shell/sidebar_state.h"
#include "app/shell/top_bar.h"
#include "base/log.h"
#include "services/sync/sync_controller.h"
#include "services/update/ui/data_safe_notice.h"
#include "services/update/ui/update_required_screen.h"

#include "test_paths.h"
#include "ui/notices/snack_bar.h"
#include "ui/theme/theme_palette.h"
#include "ui/theme/toolkit_theme.h"
#include "ui/theme/view_context.h"
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tav::app {
namespace {

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_state = std::make_unique<AppState>(m_dir.path(), false);
        ui::setShortcutBindingsContext(qApp, &m_state->shortcutBindings());
        m_state->router().setUsageCounter([this](const QString &e) { m_events << e; });
        m_shell = std::make_unique<AppShell>(*m_state);
        m_shell->resize(1200, 800);
        m_shell->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_shell.get()));
    }
    void TearDown() override
    {
        m_shell.reset();
        ui::setShortcutBindingsContext(qApp, nullptr);
        m_state.reset();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<AppShell> m_shell;
    QStringList m_events;
};

// Records too large to sync: the sync's notice shows once over the window, as plain text, and
// is taken; one found before the shell was shown shows when it is.
TEST_F(ShellTest, TheNoticeOfRecordsTooLargeToSyncShowsOnce)
{
    Notifier<std::optional<QString>> &notice = m_state->syncController().unsyncedNotice();
    const QString text = QStringLiteral(
        "Task \"<b>x</b>\" is too large to sync (5.2 MB). It stays on this computer: your "
        "co-workers do not see it.");
    notice.set(text);
    ui::SnackBar *bar = ui::currentSnackBar(m_shell.get());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), text);
    EXPECT_GE(bar->width(), AppShell::kUnsyncedNoticeWidth);
    EXPECT_EQ(notice.value(), std::nullopt);

    m_shell.reset();
    notice.set(QStringLiteral("A node is too large to sync (4.0 MB)."));
    m_shell = std::make_unique<AppShell>(*m_state);
    EXPECT_EQ(notice.value(), QStringLiteral("A node is too large to sync (4.0 MB)."));
    m_shell->resize(1200, 800);
    m_shell->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_shell.get()));
    ASSERT_TRUE(ui::currentSnackBar(m_shell.get()));
    EXPECT_EQ(ui::currentSnackBar(m_shell.get())->text(),
        QStringLiteral("A node is too large to sync (4.0 MB)."));
    EXPECT_EQ(notice.value(), std::nullopt);
}

TEST_F(ShellTest, TopBarFollowsTheWidthRules)
{
    struct Case
    {
        int inner;
        bool label;
        bool wordmark;
        int switcher;
    };
    for (const Case &c : {Case {699, false, false, 200}, Case {700, true, false, 200},
             Case {820, true, true, 220}, Case {1220, true, true, 620}}) {
        m_shell->resize(c.inner + 32, 700);
        QApplication::processEvents();
        TopBar *bar = m_shell->topBar();
        EXPECT_EQ(bar->newButton()->showsLabel(), c.label) << c.inner;
        EXPECT_EQ(bar->showsWordmark(), c.wordmark) << c.inner;
        EXPECT_EQ(bar->quickSwitcherBox()->width(), c.switcher) << c.inner;
        // The switcher and the button stay centred in the bar as one row.
        const int rowLeft = bar->quickSwitcherBox()->x();
        const int rowRight = bar->newButton()->geometry().right() + 1;
        EXPECT_LE(std::abs((rowLeft + rowRight) - bar->width()), 1) << c.inner;
    }
}

TEST_F(ShellTest, FirstViewCountsAndPagesChangeWithoutCountingTwice)
{
    EXPECT_EQ(m_events, QStringList {QStringLiteral("screen.brainstorm")});
    m_state->router().go(QStringLiteral("/home"));
    m_state->router().go(QStringLiteral("/home"));
    m_state->router().go(QStringLiteral("/tasks"));
    m_state->router().go(QStringLiteral("/nowhere"));
    EXPECT_EQ(m_events,
        (QStringList {QStringLiteral("screen.brainstorm"), QStringLiteral("screen.week"),
            QStringLiteral("screen.boards")}));
    EXPECT_EQ(m_shell->currentPage(), m_shell->page(Page::boards));
}

TEST_F(ShellTest, RailOpensThePanelAndAClickBesideItFoldsItAway)
{
    Sidebar *sidebar = m_shell->sidebar();
    QWidget *rail = sidebar->rail();
    auto buttons = rail->findChildren<SidebarIconButton *>();
    ASSERT_EQ(buttons.size(), 4);
    // The Boards button of the rail.
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_TRUE(m_state->sidebar().expanded());
    EXPECT_EQ(m_state->sidebar().area(), model::SidebarArea::boards);
    sidebar->finishAnimation();
    EXPECT_EQ(sidebar->width(), 280);
    EXPECT_EQ(sidebar->height(), m_shell->pageArea()->height() - 24);

    // A click on the page beside the panel folds it away.
    QWidget *page = m_shell->currentPage();
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(page->width() - 20, page->height() - 20));
    EXPECT_FALSE(m_state->sidebar().expanded());
    sidebar->finishAnimation();
    EXPECT_EQ(sidebar->size(), QSize(56, 203));
}

TEST_F(ShellTest, GlobalShortcutsToggleTheSidebarAndRaiseSearch)
{
    // Stored bindings use the toolkit's Control modifier for the command key.
    QTest::keyClick(m_shell.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(m_state->sidebar().expanded());
    QTest::keyClick(m_shell.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(m_state->sidebar().expanded());
    QTest::keyClick(m_shell.get(), Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(m_shell.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(m_state->searchFocusRequests().value(), 2);
}

// The frame's mask keeps every pixel of its anti-aliased rim (fill and outline), and only the
// corners beyond it let the pointer through to the page.
TEST(SidebarFrame, TheMaskKeepsTheAntiAliasedRimWhole)
{
    for (const QSize size : {QSize(56, 203), QSize(280, 640)}) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            const QPainterPath path = sidebarFramePath(size);
            painter.fillPath(path, Qt::white);
            painter.setPen(QPen(Qt::white, 1));
            painter.drawPath(path);
        }
        const QRegion mask = sidebarFrameMask(size);
        int cut = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0 && !mask.contains(QPoint(x, y)))
                    ++cut;
        EXPECT_EQ(cut, 0) << size.width();
        EXPECT_FALSE(mask.contains(QPoint(0, 0)));
        EXPECT_FALSE(mask.contains(QPoint(size.width() - 1, size.height() - 1)));
        EXPECT_TRUE(mask.contains(QPoint(size.width() / 2, 0)));
    }
}

// A rail button's tooltip waits 400 ms under the pointer (not the toolkit's longer delay) and
// is dropped when the pointer leaves first.
TEST_F(ShellTest, RailTooltipsWaitFourHundredMilliseconds)
{
    SidebarIconButton *button
        = m_shell->sidebar()->rail()->findChildren<SidebarIconButton *>().at(0);
    EXPECT_EQ(button->tooltipDelay(), 400);
    EXPECT_FALSE(button->isTooltipPending());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->isTooltipPending());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->isTooltipPending());
}

TEST_F(ShellTest, SearchTextSurvivesFoldingAndFiltersThePeriods)
{
    m_state->sidebar().selectArea(model::SidebarArea::weekplan);
    Sidebar *sidebar = m_shell->sidebar();
    QTest::keyClicks(sidebar->searchField(), QStringLiteral("MONTH"));
    m_state->sidebar().setExpanded(false);
    m_state->sidebar().selectArea(model::SidebarArea::weekplan);
    EXPECT_EQ(sidebar->searchField()->text(), QStringLiteral("MONTH"));
    QApplication::processEvents();
    QList<ui::TapTarget *> rows;
    for (ui::TapTarget *row : sidebar->areaList()->findChildren<ui::TapTarget *>())
        if (row->isVisibleTo(sidebar->areaList()))
            rows << row;
    ASSERT_EQ(rows.size(), 1);
    // Opening it shows the week planner and folds the panel after the next frame.
    QTest::mouseClick(rows.first(), Qt::LeftButton);
    EXPECT_EQ(m_state->router().currentPath(), QStringLiteral("/home"));
    QApplication::processEvents();
    EXPECT_FALSE(m_state->sidebar().expanded());
}

TEST(AppRootTest, ShowsTheSkeletonWhileCheckingAndSignInWhenSignedOut)
{
    QTemporaryDir dir;
    AppState state(dir.path(), false);
    AppRoot root(state, VersionLockStatus::ok());
    EXPECT_EQ(root.currentView(), RootView::skeleton);
    state.auth().signOut();
    EXPECT_EQ(root.currentView(), RootView::signIn);
    root.setReportedLock(VersionLockStatus::locked(QStringLiteral("2.0")));
    EXPECT_EQ(root.currentView(), RootView::updateRequired);
}

TEST(AppRootTest, AStartUpLockShowsItsScreenWithTheMinimum)
{
    QTemporaryDir dir;
    AppState state(dir.path(), false);
    AppRoot root(state, VersionLockStatus::locked(QStringLiteral("2.4")));
    state.auth().signOut();
    EXPECT_EQ(root.currentView(), RootView::updateRequired);
    auto *screen = qobject_cast<update::ui::UpdateRequiredScreen *>(root.currentScreen());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->message().contains(QStringLiteral("2.4 or newer.")));
    EXPECT_EQ(screen->notice()->rowText(), dir.path());
    // The updater reporting ok later does not lift it.
    root.setReportedLock(VersionLockStatus::ok());
    EXPECT_EQ(root.currentView(), RootView::updateRequired);
}

} // namespace
} // namespace tav::app

#include "app/startup/second_instance_screen.h"
#include "app/startup/startup.h"

#include <QFile>
#include <sys/file.h>

namespace tav::app {
namespace {

TEST(StartupTest, ASecondCopyShowsOnlyTheNoticeAndLogsTheWarning)
{
    QTemporaryDir dir;
    resetLogForTesting();
    openLogFile(dir.path());
    // The running copy: its own open file with the lock held.
    const QByteArray lockPath = QFile::encodeName(dir.path() + QStringLiteral("/tavrino.lock"));
    const int holder = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    Started started = startApplication(*qApp, dir.path());
    EXPECT_TRUE(started.secondInstance);
    EXPECT_EQ(started.state, nullptr);
    EXPECT_NE(dynamic_cast<SecondInstanceScreen *>(started.window.get()), nullptr);
    QFile log(dir.path() + QStringLiteral("/tavrino.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("--- Tavrino gestartet (linux) ---")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("  WARN  Tavrino läuft bereits – zweiter Start abgebrochen")));
    ::close(holder);
    resetLogForTesting();
}

} // namespace
} // namespace tav::app

#include <QMenu>
#include <QWidgetAction>

namespace tav::app {
namespace {

TEST_F(ShellTest, NewMenuShowsItsEntriesPainted)
{
    m_shell->resize(1200, 800);
    QApplication::processEvents();
    m_shell->topBar()->showNewItemMenu();
    QMenu *menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                    menu = m;
            return menu != nullptr;
        },
        2000));
    EXPECT_EQ(menu->actions().size(), 4);
    const QImage image = menu->grab().toImage();
    // The entries' labels are drawn in the text colour over the bar colour: some pixels are
    // much lighter than the darkest.
    int light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            light += qGray(image.pixel(x, y)) > 150;
    EXPECT_GT(light, 20);
    image.save(tav::testing::galleryDir() + QStringLiteral("/new_menu-dark.png"));
    menu->close();
}

TEST_F(ShellTest, AViewerIsOfferedJoiningAndNewSpacesOnly)
{
    // A team space in which the signed-in account only views.
    m_state->profiles().open(QStringLiteral("1000"));
    model::Stores &stores = m_state->stores();
    stores.raiseStorageRevision();
    model::Space space;
    space.id = QStringLiteral("team");
    space.name = QStringLiteral("Crew");
    space.members = {model::SpaceMember {QStringLiteral("u1"), QStringLiteral("Ann"),
        QStringLiteral("ann@example.com"), QStringLiteral("viewer"), false, std::nullopt}};
    stores.spaceRepository().put(space);
    stores.spaces().reloadSpaces();
    stores.setCurrentAccountEmail(QStringLiteral("ann@example.com"));
    stores.setCurrentSpace(space.id);
    ASSERT_FALSE(stores.canEdit());
    m_shell->resize(1200, 800);
    QApplication::processEvents();

    m_shell->topBar()->showNewItemMenu();
    QMenu *menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                    menu = m;
            return menu != nullptr;
        },
        2000));
    // The New button stays for a viewer (else no menu would open), with the two space entries.
    EXPECT_EQ(menu->actions().size(), 2);
    menu->close();

    // "New space…" opens its dialog; a name and Enter make the space here and open it.
    m_state->newItemRequested(QStringLiteral("space"), m_shell.get());
    QLineEdit *field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            field = m_shell->findChild<QLineEdit *>(QStringLiteral("spaceNameField"));
            return field && field->isVisible() && field->hasFocus();
        },
        2000));
    QTest::keyClicks(field, QStringLiteral("  Side project "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return stores.currentSpace().value()
                && stores.currentSpace().value()->name == "Side project";
        },
        2000));
    EXPECT_FALSE(stores.currentSpace().value()->remoteId);
    EXPECT_TRUE(stores.canEdit());
    m_state->profiles().close();
}

} // namespace
} // namespace tav::app

#include "brainstorm/canvas/brainstorm_canvas.h"

namespace tav::app {
namespace {

TEST_F(ShellTest, TheBrainstormPageIsTheCanvas)
{
    EXPECT_NE(
        dynamic_cast<brainstorm::BrainstormCanvas *>(m_shell->page(Page::brainstorm)), nullptr);
    EXPECT_EQ(m_shell->currentPage(), m_shell->page(Page::brainstorm));
}

TEST_F(ShellTest, TheCanvasToolbarsFollowTheSidebarsForm)
{
    auto *canvas = dynamic_cast<brainstorm::BrainstormCanvas *>(m_shell->page(Page::brainstorm));
    ASSERT_TRUE(canvas);
    EXPECT_FALSE(canvas->sidebarExpanded());
    m_state->sidebar().setExpanded(true);
    EXPECT_TRUE(canvas->sidebarExpanded());
    m_state->sidebar().toggleExpanded();
    EXPECT_FALSE(canvas->sidebarExpanded());
}

} // namespace
} // namespace tav::app

#include "brainstorm/library/library_dialogs.h"

namespace tav::app {
namespace {

TEST_F(ShellTest, NewBrainstormFromTheTopBarOpensTheLibrarysDialog)
{
    m_state->newItemRequested(QStringLiteral("brainstorm"), m_shell.get());
    brainstorm::LibraryDialog *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<brainstorm::LibraryDialog *>(w); d && d->isVisible())
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New brainstorm"));
    dialog->close();
}

// The library's dialogs look like the other dialogs: no window frame, a rounded card drawn by
// the dialog itself, and the page under it dimmed while it is open.
TEST_F(ShellTest, TheNewBrainstormDialogDimsThePageAndHasNoWindowFrame)
{
    m_state->newItemRequested(QStringLiteral("brainstorm"), m_shell.get());
    brainstorm::LibraryDialog *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<brainstorm::LibraryDialog *>(w); d && d->isVisible())
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_TranslucentBackground));
    QWidget *dimmed = m_shell->findChild<QWidget *>(QStringLiteral("dimmedPage"));
    ASSERT_NE(dimmed, nullptr);
    EXPECT_TRUE(dimmed->isVisible());
    EXPECT_EQ(dimmed->geometry(), m_shell->rect());
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_shell->findChild<QWidget *>(QStringLiteral("dimmedPage")), nullptr);
}

} // namespace
} // namespace tav::app

#include "ui/navigation/sidebar_rows.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace tav::app {
namespace {

QDialog *openPrompt(
    QWidget *context, const QString &initial, std::optional<std::optional<QString>> &answer)
{
    ui::promptForName(context, QStringLiteral("Save"), QStringLiteral("Rename folder"), initial,
        [&answer](std::optional<QString> text) { answer = text; });
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w);
            d && d->isVisible() && d->windowTitle() == "Rename folder")
            return d;
    return nullptr;
}

TEST_F(ShellTest, NamePromptTrimsOnEnterAndCancelAnswersNone)
{
    std::optional<std::optional<QString>> answer;
    QDialog *dialog = openPrompt(m_shell.get(), QStringLiteral("  Plans  "), answer);
    ASSERT_NE(dialog, nullptr);
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("nameField"));
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("Plans")));

    answer.reset();
    dialog = openPrompt(m_shell.get(), QStringLiteral("kept text"), answer);
    ASSERT_NE(dialog, nullptr);
    QPushButton *cancel = nullptr;
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text() == QLatin1String("Cancel"))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
}

} // namespace
} // namespace tav::app

#include "app/startup/startup_failure_screen.h"
#include "ui/text/text_block.h"

namespace tav::app {
namespace {

TEST(StartupFailureScreenTest, ALongOneLineErrorShowsEightLinesWithAnEllipsis)
{
    const QString error
        = QStringLiteral("Could not open the box file of the profile's tasks because ")
              .repeated(40);
    std::unique_ptr<QWidget> box(StartupFailureScreen::makeErrorBox(error));
    // The column is 420 wide; the text sits inside 12 of padding and the outline.
    box->resize(420, box->heightForWidth(420));
    box->show();
    QApplication::processEvents();
    auto *text = box->findChild<ui::TextBlock *>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->width(), 394);
    const QString shown = text->shownText(text->width());
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
    EXPECT_LT(shown.size(), error.size());
    EXPECT_EQ(text->height(), 132); // eight lines of 11 at line height 1.5
}

} // namespace
} // namespace tav::app

#include "boards/dialogs/new_board_dialog.h"
#include "brainstorm/library/library_rows.h"
#include "brainstorm/scene/node/node_item.h"
#include "model/repositories/profile_storage.h"
#include "settings/switcher/quick_switcher.h"
#include "ui/buttons/tap_target.h"
#include "ui/inputs/search_field.h"

#include <QGraphicsTextItem>
#include <QWindow>

namespace tav::app {
namespace {

// The shell over an open profile with two brainstorms of one node each, shown in an active
// window; keys are typed on the window, so that they go wherever the keyboard is.
class ShellKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The profile's boxes go into the test's own folder.
        qputenv("TAVRINO_DATA_DIR", m_dir.path().toUtf8());
        m_state = std::make_unique<AppState>(m_dir.path(), false);
        ui::setShortcutBindingsContext(qApp, &m_state->shortcutBindings());
        m_state->profiles().open(QStringLiteral("1000"));
        m_state->stores().raiseStorageRevision();
        model::Stores &stores = m_state->stores();
        m_alpha = stores.brainstorms().createBrainstorm(QStringLiteral("Alpha"))->id;
        m_beta = stores.brainstorms().createBrainstorm(QStringLiteral("Beta"))->id;
        m_alphaNode = addNode(m_alpha, QStringLiteral("one"));
        m_betaNode = addNode(m_beta, QStringLiteral("two"));
        stores.setSelectedBrainstormId(m_alpha);
        m_shell = std::make_unique<AppShell>(*m_state);
        m_shell->resize(1200, 800);
        m_shell->show();
        QApplication::setActiveWindow(m_shell.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_shell.get()));
        settle();
    }
    void TearDown() override
    {
        m_shell.reset();
        m_state->profiles().close();
        ui::setShortcutBindingsContext(qApp, nullptr);
        m_state.reset();
        qunsetenv("TAVRINO_DATA_DIR");
    }

    QString addNode(const QString &brainstorm, const QString &label)
    {
        model::NewNode values;
        values.mindmapId = brainstorm;
        values.x = 100;
        values.y = 100;
        values.label = label;
        values.width = 140;
        values.height = 60;
        return m_state->stores().nodes().createMindMapNode(values)->id;
    }
    bool nodeStored(const QString &id) const
    {
        for (const model::BrainstormNode &node : m_state->stores().nodes().value())
            if (node.id == id)
                return true;
        return false;
    }
    brainstorm::BrainstormCanvas &canvas() const
    {
        return *dynamic_cast<brainstorm::BrainstormCanvas *>(m_shell->page(Page::brainstorm));
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        canvas().rebuildNow();
        QApplication::processEvents();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_shell->windowHandle(), static_cast<Qt::Key>(key), modifiers);
        settle();
    }
    // A rail button (0 brainstorms, 1 boards, 2 calendar) or, with the panel open, a header one.
    SidebarIconButton *areaButton(int index) const
    {
        QWidget *form = m_state->sidebar().expanded() ? m_shell->sidebar()->panel()
                                                      : m_shell->sidebar()->rail();
        return form->findChildren<SidebarIconButton *>().at(index);
    }
    void openPanel()
    {
        QTest::mouseClick(areaButton(0), Qt::LeftButton);
        m_shell->sidebar()->finishAnimation();
        settle();
        ASSERT_TRUE(m_state->sidebar().expanded());
    }
    bool keyboardInCanvas() const
    {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == &canvas() || canvas().isAncestorOf(focus));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<AppShell> m_shell;
    QString m_alpha, m_beta, m_alphaNode, m_betaNode;
};

TEST_F(ShellKeysTest, WithThePanelOpenKeysAndEscapeReachTheCanvas)
{
    ASSERT_TRUE(keyboardInCanvas());
    canvas().selection().setIds({m_alphaNode});
    brainstorm::NodeItem *item = canvas().nodeItem(m_alphaNode);
    ASSERT_NE(item, nullptr);
    item->startLabelEdit();
    settle();
    ASSERT_TRUE(canvas().isTextEditing());

    openPanel();
    // Typed keys go on into the label; Escape ends the edit.
    press(Qt::Key_Z);
    EXPECT_EQ(item->editor()->toPlainText(), QStringLiteral("z"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(canvas().isTextEditing());
    EXPECT_FALSE(item->isEditing());

    // Escape leaves the pen mode with the panel open as well.
    if (!m_state->sidebar().expanded())
        openPanel();
    canvas().pen().setMode(true);
    press(Qt::Key_Escape);
    EXPECT_FALSE(canvas().pen().mode());
    // A key the canvas does not take still reaches the shell: the sidebar shortcut.
    const bool expanded = m_state->sidebar().expanded();
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_NE(m_state->sidebar().expanded(), expanded);
}

TEST_F(ShellKeysTest, AfterThePanelClosesKeysReachTheCanvasWithoutAClick)
{
    openPanel();
    // The search field takes the keyboard when clicked, and the panel folds with Collapse.
    QTest::mouseClick(m_shell->sidebar()->searchField(), Qt::LeftButton);
    press(Qt::Key_A);
    EXPECT_EQ(m_shell->sidebar()->searchField()->text(), QStringLiteral("a"));
    SidebarIconButton *collapse = nullptr;
    for (SidebarIconButton *button :
        m_shell->sidebar()->panel()->findChildren<SidebarIconButton *>())
        if (button->toolTip() == QLatin1String("Collapse"))
            collapse = button;
    ASSERT_NE(collapse, nullptr);
    QTest::mouseClick(collapse, Qt::LeftButton);
    settle();
    EXPECT_FALSE(m_state->sidebar().expanded());
    EXPECT_TRUE(keyboardInCanvas());

    canvas().selection().setIds({m_alphaNode});
    settle();
    press(Qt::Key_Delete);
    EXPECT_FALSE(nodeStored(m_alphaNode));
}

TEST_F(ShellKeysTest, AfterChoosingABrainstormInTheLibraryDeleteAndEscapeReachTheCanvas)
{
    openPanel();
    brainstorm::BrainstormRow *beta = nullptr;
    for (auto *row : m_shell->sidebar()->findChildren<brainstorm::BrainstormRow *>())
        if (row->isVisible() && row->row().brainstorm.id == m_beta)
            beta = row;
    ASSERT_NE(beta, nullptr);
    QTest::mouseClick(beta, Qt::LeftButton, {}, QPoint(20, beta->height() / 2));
    settle();
    ASSERT_EQ(canvas().currentBrainstormId(), std::optional<QString>(m_beta));
    EXPECT_FALSE(m_state->sidebar().expanded());
    EXPECT_TRUE(keyboardInCanvas());

    canvas().selection().setIds({m_betaNode});
    canvas().pen().setMode(true);
    settle();
    press(Qt::Key_Escape);
    EXPECT_FALSE(canvas().pen().mode());
    EXPECT_TRUE(canvas().selection().ids().isEmpty());
    canvas().selection().setIds({m_betaNode});
    settle();
    press(Qt::Key_Delete);
    EXPECT_FALSE(nodeStored(m_betaNode));
}

TEST_F(ShellKeysTest, EscapeFoldsThePanelWhenNothingElseTakesIt)
{
    openPanel();
    QTest::mouseClick(m_shell->sidebar()->searchField(), Qt::LeftButton);
    press(Qt::Key_Escape);
    EXPECT_FALSE(m_state->sidebar().expanded());
    EXPECT_TRUE(keyboardInCanvas());
}

// A button of the update banner or a corner card that goes away once answered (the card's
// "When I close Tavrino" rebuilds it, "Not now" hides it) hands the keys back to the page, not to
// the next widget in the chain (the top bar's search field). Tab away from it is left alone.
TEST_F(ShellKeysTest, AnsweredUpdateViewsHandTheKeysBackToThePage)
{
    auto *banner = new QWidget;
    auto *card = new QWidget;
    QList<QPushButton *> buttons;
    for (QWidget *view : {banner, card}) {
        auto *column = new QVBoxLayout(view);
        for (int i = 0; i < 2; ++i)
            column->addWidget(buttons.emplace_back(new QPushButton(QStringLiteral("Answer"))));
    }
    m_shell->setUpdateViews(banner, {card});
    banner->show();
    card->show();
    settle();
    for (QPushButton *button : buttons) {
        button->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), button);
        button->hide();
        settle();
        EXPECT_TRUE(keyboardInCanvas()) << buttons.indexOf(button);
    }
    // A Tab out of a view that stays is the person's own move.
    for (QPushButton *button : buttons)
        button->show();
    buttons[0]->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), buttons[1]);
}

// The first brainstorm of a space, made from the top bar's New menu, is on screen, and the keys
// reach it without a click.
TEST_F(ShellKeysTest, ANewBrainstormFromTheTopBarTakesTheKeys)
{
    for (const QString &id : {m_alpha, m_beta})
        m_state->stores().brainstorms().deleteBrainstorm(id);
    settle();
    ASSERT_FALSE(canvas().currentBrainstormId());
    // The empty state keeps the keyboard on the page.
    EXPECT_TRUE(keyboardInCanvas());
    m_state->newItemRequested(QStringLiteral("brainstorm"), m_shell->topBar());
    brainstorm::LibraryDialog *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<brainstorm::LibraryDialog *>(w); d && d->isVisible())
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    QApplication::setActiveWindow(dialog);
    QTest::keyClicks(dialog->field(), QStringLiteral("Gamma"));
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    // The window system gives the window back its activation when the dialog has gone.
    ASSERT_FALSE(dialog->isVisible());
    m_shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_shell.get()));
    settle();
    const std::optional<QString> gamma = canvas().currentBrainstormId();
    ASSERT_TRUE(gamma && *gamma != m_alpha && *gamma != m_beta);
    EXPECT_TRUE(keyboardInCanvas());

    // The canvas's new-node key makes a node in the new brainstorm.
    const auto nodesIn = [this](const QString &brainstorm) {
        int count = 0;
        for (const model::BrainstormNode &node : m_state->stores().nodes().value())
            count += node.mindmapId == brainstorm ? 1 : 0;
        return count;
    };
    press(Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(nodesIn(*gamma), 1);
}

// Whether the user can see the control that has the keyboard: shown, and not inside the folded
// sidebar's hidden panel.
bool seenByTheUser(QWidget *focus, AppShell &shell, bool expanded)
{
    if (!focus || !focus->isVisible())
        return false;
    QWidget *hidden = expanded ? shell.sidebar()->rail() : shell.sidebar()->panel();
    return !(focus == hidden || hidden->isAncestorOf(focus));
}

// Lets the keyboard come to rest: a control that Tab passes by hands it on in the next turns.
void settleKeys()
{
    for (int i = 0; i < 64; ++i)
        QApplication::processEvents();
}

// Tab on the board page reaches the search field and New of the top bar, and never a control
// of the folded sidebar's hidden panel; the first Tab on the canvas lands on a control one sees.
TEST_F(ShellKeysTest, TabReachesTheTopBarAndOnlyControlsOnScreen)
{
    m_state->router().go(QStringLiteral("/tasks"));
    settle();
    m_shell->focusPage();
    settle();
    QList<QWidget *> reached;
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settleKeys();
        QWidget *focus = QApplication::focusWidget();
        EXPECT_TRUE(seenByTheUser(focus, *m_shell, false))
            << (focus ? focus->metaObject()->className() : "nothing") << " "
            << (focus ? focus->objectName().toStdString() : "");
        reached << focus;
    }
    settings::QuickSwitcher *switcher = m_shell->topBar()->quickSwitcher();
    EXPECT_TRUE(reached.contains(switcher->field()->lineEdit()));
    EXPECT_TRUE(reached.contains(m_shell->topBar()->findChild<QWidget *>("newItemButton")));

    m_state->router().go(QStringLiteral("/brainstorm"));
    settle();
    m_shell->focusPage();
    settle();
    ASSERT_TRUE(keyboardInCanvas());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settleKeys();
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(seenByTheUser(focus, *m_shell, false))
        << (focus ? focus->metaObject()->className() : "nothing");
    // It shows where the keyboard is: a button with its focus ring, or a text field.
    auto *button = qobject_cast<ui::TapTarget *>(focus);
    EXPECT_TRUE((button && button->hasKeyboardFocus()) || qobject_cast<QLineEdit *>(focus))
        << focus->metaObject()->className() << " " << focus->objectName().toStdString();
}

// A query that finds nothing offers "New board": it opens the new-board dialog of the New menu
// with the query as the name, and the board is made with the chosen template's columns.
TEST_F(ShellKeysTest, TheSwitchersNewBoardRowOpensTheNewBoardDialogWithTheQuery)
{
    settings::QuickSwitcher *switcher = m_shell->topBar()->quickSwitcher();
    QTest::mouseClick(switcher->field()->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(switcher->field()->lineEdit(), QStringLiteral("  Roadmap "));
    ASSERT_TRUE(switcher->currentSearchResults().isEmpty());
    QTest::keyClick(switcher->field()->lineEdit(), Qt::Key_Down);
    QTest::keyClick(switcher->field()->lineEdit(), Qt::Key_Return);
    settle();

    boards::NewBoardDialog *dialog = nullptr;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *d = qobject_cast<boards::NewBoardDialog *>(w); d && d->isVisible())
            dialog = d;
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(switcher->isPanelOpen());
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("Roadmap"));
    EXPECT_EQ(dialog->chosenTemplate(), QStringLiteral("kanban"));
    dialog->chooseTemplate(QStringLiteral("simple"));
    dialog->createBoardFromDialog();
    settle();

    const QList<model::Board> boards = m_state->stores().boards().value();
    ASSERT_EQ(boards.size(), 1);
    EXPECT_EQ(boards.first().name, QStringLiteral("Roadmap"));
    ASSERT_EQ(boards.first().columns.size(), 2);
    EXPECT_EQ(boards.first().columns.at(1).name, QStringLiteral("done"));
    bool shown = false;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *d = qobject_cast<boards::NewBoardDialog *>(w); d && d->isVisible())
            shown = true;
    EXPECT_FALSE(shown);
}

} // namespace
} // namespace tav::app

#include "app/startup/exit_hook.h"
#include "ui/color/color_picker_popover.h"
#include "ui/color/color_picker_rules.h"
#include "ui/color/color_tile.h"
#include "ui/color/recent_colors.h"

namespace tav::app {
namespace {

// Ctrl+Q quits as closing the window does, from a text field too: the window hides at once and
// the way out runs (usage sent, then the application ends).
TEST(StartupTest, TheQuitKeysQuitFromAnywhereInTheWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("TAVRINO_DATA_DIR", dir.path().toUtf8());
    Started started = startApplication(*qApp, dir.path());
    ASSERT_TRUE(started.state);
    ASSERT_TRUE(started.exitHook);
    started.window->show();
    QApplication::setActiveWindow(started.window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(started.window.get()));
    // The sign-up screen: its first field has the keys.
    auto *field = started.window->findChild<QLineEdit *>();
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(started.exitHook->quitting());
    EXPECT_TRUE(started.window->isHidden());
    EXPECT_TRUE(field->text().isEmpty());

    started.window.reset();
    started.state.reset();
    ui::setShortcutBindingsContext(qApp, nullptr);
    qunsetenv("TAVRINO_DATA_DIR");
}

TEST(StartupTest, PickersRememberColoursInTheOpenProfile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("TAVRINO_DATA_DIR", dir.path().toUtf8());
    Started started = startApplication(*qApp, dir.path());
    ASSERT_TRUE(started.state);
    AppState &state = *started.state;
    state.profiles().open(QStringLiteral("1000"));
    state.stores().raiseStorageRevision();

    // A picker anywhere in the window picks into the profile's recent colours.
    ui::ColorPickerPopover::Options options;
    options.value = 3;
    auto *picker = new ui::ColorPickerPopover(options, started.window.get());
    ASSERT_EQ(picker->paletteTiles().size(), 8);
    QTest::mouseClick(picker->paletteTiles()[2], Qt::LeftButton);
    EXPECT_EQ(ui::recentColorsFromValue(state.stores().uiStateGet(QStringLiteral("recentColors"))),
        QList<qint64> {4279286145});
    ASSERT_EQ(picker->recentTiles().size(), 1);
    // A picker opened later shows it under "// recent".
    auto *later = new ui::ColorPickerPopover(options, started.window.get());
    EXPECT_EQ(later->recentTiles().size(), 1);

    started.window.reset();
    state.profiles().close();
    started.state.reset();
    ui::setShortcutBindingsContext(qApp, nullptr);
    EXPECT_EQ(ui::recentColorsOf(nullptr), nullptr); // nothing left that points at the state
    qunsetenv("TAVRINO_DATA_DIR");
}

} // namespace
} // namespace tav::app
