// The application frame: the shell in its states, the top bar at its width steps, and the
// screens of start-up.

#include "gallery.h"

#include "accounts/auth_controller.h"
#include "app/app_state.h"
#include "app/shell/app_router.h"
#include "app/shell/app_shell.h"
#include "app/shell/sidebar.h"
#include "app/shell/sidebar_state.h"
#include "app/shell/top_bar.h"
#include "app/startup/second_instance_screen.h"
#include "app/startup/startup_failure_screen.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

using tav::app::AppState;

// A state container over an empty data folder; both live as long as the gallery, since every
// page is built before any is drawn.
AppState &newGalleryState()
{
    auto *dir = new QTemporaryDir;
    return *new AppState(dir->path(), false);
}

AppState &galleryState()
{
    static AppState &state = newGalleryState();
    return state;
}

QWidget *shell(bool expanded, tav::model::SidebarArea area, const QString &path)
{
    // Each shell page has a state of its own: the sidebar state is shared by whatever shows it.
    AppState &state = newGalleryState();
    state.sidebar().setArea(area);
    state.sidebar().setExpanded(expanded);
    state.router().go(path);
    auto *shell = new tav::app::AppShell(state);
    shell->resize(1100, 680);
    shell->sidebar()->placeIn(QSize(1100, 628));
    shell->sidebar()->finishAnimation();
    return shell;
}

// The top bar alone at an inner width, above the page colour.
QWidget *topBar(int innerWidth)
{
    auto *host = new QWidget;
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new tav::app::TopBar(galleryState(), host);
    bar->setFixedWidth(innerWidth + 32);
    column->addWidget(bar);
    column->addStretch(1);
    return host;
}

} // namespace

GALLERY_PAGE(shell_collapsed, 1100, 680)
{
    return shell(false, tav::model::SidebarArea::brainstorm, QStringLiteral("/brainstorm"));
}

GALLERY_PAGE(shell_brainstorms, 1100, 680)
{
    return shell(true, tav::model::SidebarArea::brainstorm, QStringLiteral("/brainstorm"));
}

GALLERY_PAGE(shell_boards, 1100, 680)
{
    return shell(true, tav::model::SidebarArea::boards, QStringLiteral("/tasks"));
}

GALLERY_PAGE(shell_calendar, 1100, 680)
{
    return shell(true, tav::model::SidebarArea::weekplan, QStringLiteral("/home"));
}

GALLERY_PAGE(top_bar_699, 731, 60)
{
    return topBar(699);
}

GALLERY_PAGE(top_bar_700, 732, 60)
{
    return topBar(700);
}

GALLERY_PAGE(top_bar_820, 852, 60)
{
    return topBar(820);
}

GALLERY_PAGE(startup_failure, 900, 640)
{
    return new tav::app::StartupFailureScreen(galleryState());
}

GALLERY_PAGE(second_instance, 560, 360)
{
    return new tav::app::SecondInstanceScreen;
}

GALLERY_PAGE(startup_failure_long_error, 480, 240)
{
    // The error box of the failure screen in its 420-unit column, with an error of one long
    // line: eight lines, then an ellipsis.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(30, 20, 30, 20);
    column->addWidget(tav::app::StartupFailureScreen::makeErrorBox(
        QStringLiteral("Could not open the box file of the profile's tasks because the file "
                       "system answered: ")
            .repeated(20)));
    column->addStretch(1);
    page->setAutoFillBackground(true);
    return page;
}
