#include "app/startup/startup_screens.h"

#include "accounts/ui/sign_in/email_code_screen.h"
#include "accounts/ui/sign_in/sign_in_screen.h"
#include "app/app_state.h"
#include "ui/buttons/action_button.h"
#include "ui/buttons/tap_target.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tav::app {

QWidget *makeAuthActionButton(const QString &label, char32_t icon, bool primary, bool danger,
    std::function<void()> onTap, QWidget *parent)
{
    return new ui::ActionButton({label, icon, primary, danger, std::move(onTap)}, parent);
}

QWidget *makeSignInScreen(AppState &state, QWidget *parent)
{
    return new accounts::ui::SignInScreen(state.authActions(), parent);
}

QWidget *makeEmailCodeScreen(AppState &state, QWidget *parent)
{
    return new accounts::ui::EmailCodeScreen(state.authActions(), parent);
}

} // namespace tav::app
