#pragma once

#include "app/startup/root_view_choice.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace tav::update {
class UpdateController;
}

namespace tav::app {

class AppShell;
class AppState;

// The window's content: the update-required screen, a screen of the sign-in flow, or the
// routed application, chosen anew whenever the version lock or the sign-in state changes. Each
// sign-in gets a new shell, so that nothing of one account reaches the next; the router lives in
// the state, so the page shown survives signing out and in again.
class AppRoot : public QWidget
{
    Q_OBJECT
public:
    AppRoot(AppState &state, VersionLockStatus startupLock, QWidget *parent = nullptr);

    RootView currentView() const { return m_view; }
    QWidget *currentScreen() const;
    // The shell while the routed application is shown, else none.
    AppShell *shell() const { return m_shell; }
    // The shell inside the notice listener that shows the session notices over it.
    QWidget *shellHost() const { return m_shellHost; }

    // The lock status the updater reports while the application runs.
    void setReportedLock(VersionLockStatus status);
    // The updater of the run, whose banners and card the shell shows.
    void setUpdateController(update::UpdateController *controller) { m_updates = controller; }
    update::UpdateController *updateController() const { return m_updates; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void choose();
    QWidget *buildScreen(RootView view);

    AppState &m_state;
    VersionLockStatus m_startupLock;
    VersionLockStatus m_reportedLock = VersionLockStatus::ok();
    RootView m_view = RootView::skeleton;
    bool m_chosen = false;
    QStackedLayout *m_stack;
    QPointer<QWidget> m_screen;
    AppShell *m_shell = nullptr;
    QWidget *m_shellHost = nullptr;
    update::UpdateController *m_updates = nullptr;
};

} // namespace tav::app
