#include "app/shell/app_root.h"

#include "accounts/auth_controller.h"
#include "accounts/ui/session/session_notice_listener.h"
#include "app/app_state.h"
#include "app/shell/app_shell.h"
#include "app/startup/startup_failure_screen.h"
#include "app/startup/startup_screens.h"
#include "base/clock.h"
#include "base/paths.h"
#include "services/sync/client/service_endpoints.h"
#include "services/update/ui/feedback_prompt.h"
#include "services/update/ui/update_banner_slot.h"
#include "services/update/ui/update_card.h"
#include "services/update/ui/update_required_screen.h"
#include "services/update/update_controller.h"
#include "ui/placeholders/app_skeleton.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/view_context.h"

#include <QPainter>
#include <QStackedLayout>

namespace tav::app {

AppRoot::AppRoot(AppState &state, VersionLockStatus startupLock, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_startupLock(startupLock)
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("appRoot"));
    setWindowTitle(QStringLiteral("Tavrino"));
    connect(&m_state.auth().state(), &NotifierBase::changed, this, &AppRoot::choose);
    choose();
}

QWidget *AppRoot::currentScreen() const
{
    return m_stack->currentWidget();
}

void AppRoot::setReportedLock(VersionLockStatus status)
{
    m_reportedLock = status;
    choose();
}

void AppRoot::choose()
{
    const RootView view
        = chooseRootView(m_startupLock, m_reportedLock, m_state.auth().state().value().status);
    if (m_chosen && view == m_view)
        return;
    m_chosen = true;
    m_view = view;
    if (m_screen) {
        // The screen that leaves still hears the change that replaced it; disabled, it can no
        // longer take the keyboard from the one that comes. The routed application goes with
        // everything it held for the account (the sidebar's search text, the canvas's
        // selection, undo steps and copied nodes); the router keeps the page for the next one.
        m_screen->setEnabled(false);
        m_stack->removeWidget(m_screen);
        m_screen->deleteLater();
        if (m_screen == m_shellHost) {
            m_shell = nullptr;
            m_shellHost = nullptr;
        }
    }
    if (view == RootView::application) {
        m_shell = new AppShell(m_state);
        if (m_updates) {
            // The prompt asks of the profile just opened; the card and it share the corner, and
            // the prompt shows only while no update is offered.
            model::Stores *stores = &m_state.stores();
            update::UiStateAccess uiState {
                [stores] { return stores->isUiStateOpen(); },
                [stores](const QString &key) { return stores->uiStateGet(key); },
                [stores](const QString &key, const store::Value &value) {
                    stores->uiStatePut(key, value);
                },
            };
            AppState *state = &m_state;
            m_shell->setUpdateViews(
                new update::ui::UpdateBannerSlot(*m_updates, sync::vendorSiteUrl()),
                {new update::ui::UpdateCard(*m_updates),
                    new update::ui::FeedbackPrompt(*m_updates, std::move(uiState), systemClock(),
                        [state](QWidget *context) { state->openFeedbackDialog(context); })});
        }
        m_shellHost = new accounts::ui::SessionNoticeListener(
            m_shell, m_state.removedSpaceName(), m_state.sessionRejectedFlag(), this);
        m_stack->addWidget(m_shellHost);
        m_screen = m_shellHost;
    } else {
        m_screen = buildScreen(view);
        m_stack->addWidget(m_screen);
    }
    m_stack->setCurrentWidget(m_screen);
    if (view == RootView::application)
        m_shell->focusPage();
}

QWidget *AppRoot::buildScreen(RootView view)
{
    switch (view) {
    case RootView::updateRequired: {
        // The lock found at start names the minimum; else the one the updater found.
        const QString minimum
            = m_startupLock.isLocked() ? m_startupLock.minimum : m_reportedLock.minimum;
        return new update::ui::UpdateRequiredScreen(
            minimum, m_state.accounts().dataDirectory(), sync::vendorSiteUrl(), this);
    }
    case RootView::skeleton:
        return new ui::AppSkeleton(this);
    case RootView::startupFailure:
        return new StartupFailureScreen(m_state, this);
    case RootView::emailCode:
        return makeEmailCodeScreen(m_state, this);
    case RootView::signIn:
    case RootView::application:
        break;
    }
    return makeSignInScreen(m_state, this);
}

void AppRoot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::appThemeOf(this).palette.page);
}

} // namespace tav::app
