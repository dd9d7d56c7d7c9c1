#pragma once

#include "app/shell/routes.h"

#include <QWidget>

#include <array>

class QKeyEvent;
class QStackedWidget;

namespace tav::app {

class AppState;
class Sidebar;
class TopBar;

// The frame around the page of the current route: the top bar, the page area with the page
// and, floating over it, the sidebar. Keys that no control inside handled reach the global
// shortcuts here, and Escape folds the open sidebar. The shell never takes the keyboard from the
// page itself: a click on its bare parts leaves it where it is, and when the sidebar folds or
// the page changes the keyboard goes back to the page.
class AppShell : public QWidget
{
    Q_OBJECT
public:
    // How long and how wide the notice of records too large to sync is shown.
    static constexpr int kUnsyncedNoticeMs = 10'000;
    static constexpr int kUnsyncedNoticeWidth = 440;

    AppShell(AppState &state, QWidget *parent = nullptr);
    ~AppShell() override;

    TopBar *topBar() const { return m_topBar; }
    Sidebar *sidebar() const { return m_sidebar; }
    QWidget *pageArea() const { return m_pageArea; }
    QWidget *currentPage() const;
    QWidget *page(Page page) const { return m_pages[static_cast<size_t>(page)]; }

    // Handles a key of the global scope; false when it is not one.
    bool handleGlobalShortcut(const QKeyEvent &event);
    // The update banner slot (across the full width, below the top bar) and the cards of the
    // page area's lower right corner (the update card, the feedback prompt).
    void setUpdateViews(QWidget *bannerSlot, const QList<QWidget *> &cornerCards);

    // Gives the keyboard to the current page (the canvas: its view), where the page's keys are
    // handled; keys it leaves reach the shell's global shortcuts.
    void focusPage();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showCurrentPage();
    // Shows, once, what the sync says of records too large to send.
    void showUnsyncedNotice();
    void placeCornerCards();
    void onSidebarChanged();
    // Whether the keyboard is nowhere a person could type: on no widget, a hidden one, the
    // shell itself, or inside the sidebar.
    bool keyboardLeftThePage() const;

    AppState &m_state;
    TopBar *m_topBar;
    QWidget *m_pageArea;
    QStackedWidget *m_stack;
    std::array<QWidget *, 4> m_pages {};
    Sidebar *m_sidebar;
    QWidget *m_sidebarShadow;
    bool m_counted = false;
    bool m_sidebarExpanded = false;
    QList<QWidget *> m_cornerCards;
    QMetaObject::Connection m_updateViewsFocus;
};

} // namespace tav::app
