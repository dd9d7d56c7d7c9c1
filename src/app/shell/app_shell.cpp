#include "app/shell/app_shell.h"

#include "accounts/auth_controller.h"
#include "app/app_state.h"
#include "app/file_exchange_services.h"
#include "app/presence/board_live_presence.h"
#include "app/presence/canvas_presence.h"
#include "app/presence/co_viewer_badges.h"
#include "app/presence/shell_presence.h"
#include "app/shell/app_router.h"
#include "app/shell/placeholder_page.h"
#include "app/shell/sidebar.h"
#include "app/shell/sidebar_state.h"
#include "app/shell/top_bar.h"
#include "boards/board_screen.h"
#include "brainstorm/canvas/brainstorm_canvas.h"
#include "model/records/enums.h"
#include "services/sync/sync_controller.h"
#include "settings/window/settings_dialog.h"
#include "ui/notices/snack_bar.h"
#include "ui/shortcuts/shortcut_matcher.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/shadows.h"
#include "ui/theme/view_context.h"
#include "week/page/week_plan_page.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tav::app {

namespace {

constexpr int kShadowMargin = 48;

// The sidebar frame's shadows on light palettes, painted under the frame.
class SidebarShadow : public QWidget
{
public:
    explicit SidebarShadow(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void follow(const QRect &frame)
    {
        setGeometry(frame.adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        const QList<ui::BoxShadow> shadows = theme.cardShadows();
        if (shadows.isEmpty())
            return;
        QPainter painter(this);
        const QRectF box
            = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
        ui::paintBoxShadows(painter, box, 14, shadows);
    }
};

} // namespace

AppShell::AppShell(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_topBar(new TopBar(state, this, [this] { focusPage(); }))
    , m_pageArea(new QWidget(this))
    , m_stack(new QStackedWidget(m_pageArea))
{
    setObjectName(QStringLiteral("appShell"));
    // The keyboard stays with the page (or the field) that has it when the top bar, the sidebar
    // or any other part that takes no keys is clicked.
    setFocusPolicy(Qt::NoFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_topBar);
    // The update banner takes its row here (setUpdateViews).
    column->addWidget(m_pageArea, 1);

    auto *weekPage = new week::WeekPlanPage(state.weekPlanner(), state.shortcutBindings(), m_stack);
    m_pages[static_cast<size_t>(Page::week)] = weekPage;
    // Co-workers see where the user is: the route's area and document, or the open task.
    auto *presence = new ShellPresence(state, this);
    auto *boardScreen = new boards::BoardScreen(
        state.stores(), state.selectedBoardId(),
        [&state](std::optional<QString> id) { state.setSelectedBoardId(std::move(id)); }, m_stack);
    // The task dialog's comments are by the signed-in account.
    boards::TaskDetailHooks taskHooks;
    taskHooks.account = [&state]() -> std::optional<boards::CommentAccount> {
        const std::optional<accounts::Account> account = state.auth().currentAccount().value();
        if (!account)
            return std::nullopt;
        return boards::CommentAccount {account->id, account->name, account->email};
    };
    boardScreen->setTaskDetailHooks(taskHooks);
    new BoardLivePresence(state, *presence, *boardScreen);
    m_pages[static_cast<size_t>(Page::boards)] = boardScreen;
    auto *canvas = new brainstorm::BrainstormCanvas(state.stores(), m_stack);
    // Pictures on the canvas lie in the image store and travel through the team space's server.
    canvas->setImageServices(&state.fileExchange().spaceImages());
    canvas->setTheme(state.theme().value());
    connect(&state.theme(), &NotifierBase::changed, canvas,
        [canvas, &state] { canvas->setTheme(state.theme().value()); });
    // The canvas's toolbars keep clear of the expanded sidebar.
    canvas->setSidebarExpanded(state.sidebar().expanded());
    connect(&state.sidebar(), &SidebarState::changed, canvas,
        [canvas, &state] { canvas->setSidebarExpanded(state.sidebar().expanded()); });
    m_pages[static_cast<size_t>(Page::brainstorm)] = canvas;
    new CanvasPresence(state, *canvas);
    m_pages[static_cast<size_t>(Page::settings)]
        = new settings::SettingsRoutePage(state.settingsServices(), m_stack);
    for (QWidget *page : m_pages)
        m_stack->addWidget(page);

    m_sidebarShadow = new SidebarShadow(m_pageArea);
    m_sidebar = new Sidebar(state, m_pageArea);
    connect(m_sidebar, &Sidebar::frameMoved, this,
        [this] { static_cast<SidebarShadow *>(m_sidebarShadow)->follow(m_sidebar->geometry()); });
    new SidebarDismisser(state, m_pageArea, m_sidebar);
    new CoViewerBadges(state, *m_sidebar->areaList(), *weekPage);
    m_pageArea->installEventFilter(this);

    m_sidebarExpanded = state.sidebar().expanded();
    connect(&state.sidebar(), &SidebarState::changed, this, &AppShell::onSidebarChanged);
    connect(&state.router(), &AppRouter::pathChanged, this, &AppShell::showCurrentPage);
    // What the page shows comes first among the quick switcher's recent items.
    connect(
        &state.router(), &AppRouter::pathChanged, this, [&state] { state.rememberShownItem(); });
    connect(&state.selectedBoardId(), &NotifierBase::changed, this,
        [&state] { state.rememberShownItem(); });
    connect(&state.stores().selectedBrainstormId(), &NotifierBase::changed, this,
        [&state] { state.rememberShownItem(); });
    connect(&state.theme(), &NotifierBase::changed, this, [this] { update(); });
    // Records too large to sync: the person who has them is told (the log keeps it too).
    connect(&state.syncController().unsyncedNotice(), &NotifierBase::changed, this,
        &AppShell::showUnsyncedNotice);
    showCurrentPage();
}

void AppShell::showUnsyncedNotice()
{
    Notifier<std::optional<QString>> &notice = m_state.syncController().unsyncedNotice();
    const std::optional<QString> text = notice.value();
    if (!text || !isVisible())
        return;
    notice.set(std::nullopt);
    ui::showSnackBar(this, *text, kUnsyncedNoticeMs, kUnsyncedNoticeWidth);
}

QWidget *AppShell::currentPage() const
{
    return m_stack->currentWidget();
}

void AppShell::showCurrentPage()
{
    QWidget *next = m_pages[static_cast<size_t>(m_state.router().currentPage())];
    if (next == m_stack->currentWidget())
        return;
    QWidget *focus = QApplication::focusWidget();
    const bool onPage = !focus || focus == this || m_stack->isAncestorOf(focus);
    // The settings page starts again at Appearance each time it is shown.
    if (auto *settingsPage = qobject_cast<settings::SettingsRoutePage *>(next))
        settingsPage->restart();
    m_stack->setCurrentWidget(next);
    // The keys that went to the page left go to the page shown now.
    if (onPage || keyboardLeftThePage())
        focusPage();
}

void AppShell::focusPage()
{
    if (QWidget *page = currentPage())
        page->setFocus(Qt::OtherFocusReason);
}

bool AppShell::keyboardLeftThePage() const
{
    const QWidget *focus = QApplication::focusWidget();
    return !focus || !focus->isVisible() || focus == this || m_sidebar->isAncestorOf(focus);
}

void AppShell::onSidebarChanged()
{
    const bool expanded = m_state.sidebar().expanded();
    const bool folded = m_sidebarExpanded && !expanded;
    m_sidebarExpanded = expanded;
    // The panel folded away (an item opened, Collapse, Escape, a click beside it): what was
    // typed into it is done, and the keys go to the page again.
    if (folded && isVisible() && keyboardLeftThePage())
        focusPage();
}

void AppShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_counted) {
        m_counted = true;
        m_state.router().countCurrentView();
        focusPage();
        // Found before the shell was shown.
        showUnsyncedNotice();
    }
}

bool AppShell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pageArea && event->type() == QEvent::Resize) {
        m_stack->setGeometry(m_pageArea->rect());
        m_sidebar->placeIn(m_pageArea->size());
        m_sidebarShadow->stackUnder(m_sidebar);
        placeCornerCards();
    }
    if ((event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        && m_cornerCards.contains(qobject_cast<QWidget *>(watched)))
        placeCornerCards();
    return QWidget::eventFilter(watched, event);
}

void AppShell::setUpdateViews(QWidget *bannerSlot, const QList<QWidget *> &cornerCards)
{
    if (bannerSlot)
        static_cast<QVBoxLayout *>(layout())->insertWidget(1, bannerSlot);
    m_cornerCards = cornerCards;
    for (QWidget *card : cornerCards) {
        card->setParent(m_pageArea);
        card->installEventFilter(this);
    }
    placeCornerCards();
    // A button of the banner or a card that had the keyboard goes away when it is answered (the
    // card rebuilds, the banner or prompt hides); Qt would hand the keys to the next widget in
    // the chain, the top bar's search field. They go back to the page instead.
    QList<QWidget *> views = cornerCards;
    if (bannerSlot)
        views << bannerSlot;
    m_updateViewsFocus
        = connect(qApp, &QApplication::focusChanged, this, [this, views](QWidget *old, QWidget *) {
              if (!old || old->isVisible() || !isVisible())
                  return;
              for (QWidget *view : views) {
                  if (view == old || view->isAncestorOf(old)) {
                      focusPage();
                      return;
                  }
              }
          });
}

AppShell::~AppShell()
{
    // The views go with the shell's children; their keyboard needs no new home then.
    disconnect(m_updateViewsFocus);
}

void AppShell::placeCornerCards()
{
    // 20 points from the page area's right and bottom edges, over the page.
    for (QWidget *card : std::as_const(m_cornerCards)) {
        if (card->isHidden())
            continue;
        const QSize size = card->sizeHint();
        card->setGeometry(m_pageArea->width() - 20 - size.width(),
            m_pageArea->height() - 20 - size.height(), size.width(), size.height());
        card->raise();
    }
}

bool AppShell::handleGlobalShortcut(const QKeyEvent &event)
{
    const std::optional<QString> id = ui::matchShortcut(
        m_state.shortcutBindings().value(), model::ShortcutScope::global, event);
    if (!id)
        return false;
    if (*id == QLatin1String("global.sidebarToggle")) {
        m_state.sidebar().toggleExpanded();
        return true;
    }
    if (*id == QLatin1String("global.search")) {
        m_state.requestSearchFocus();
        return true;
    }
    return false;
}

void AppShell::keyPressEvent(QKeyEvent *event)
{
    if (handleGlobalShortcut(*event)) {
        event->accept();
        return;
    }
    // An Escape that the control with the keyboard left (the canvas after ending a label edit
    // or the pen, a field, a row of the sidebar) folds the open sidebar away. A menu, popover or
    // prompt that is open takes its Escape itself and never lets it come here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier
        && m_state.sidebar().expanded()) {
        m_state.sidebar().setExpanded(false);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::appThemeOf(this).palette.page);
}

} // namespace tav::app
