#include "app/startup_screens.h"

#include "accounts/ui/action_button.h"
#include "accounts/ui/email_code_screen.h"
#include "accounts/ui/sign_in_screen.h"
#include "app/app_state.h"
#include "ui/app_theme.h"
#include "ui/colors.h"
#include "ui/tap_target.h"
#include "ui/typography.h"
#include "ui/view_context.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tav::app {

QWidget *makeAuthActionButton(const QString &label, char32_t icon, bool primary, bool danger,
    std::function<void()> onTap, QWidget *parent)
{
    return new accounts::ui::ActionButton({label, icon, primary, danger, std::move(onTap)}, parent);
}

UpdateRequiredScreen::UpdateRequiredScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    auto *label
        = new QLabel(QStringLiteral("This version of Tavrino is no longer supported."), this);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ui::bodyFont(13));
    column->addWidget(label);
}

void UpdateRequiredScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::appThemeOf(this).palette.page);
}

AppSkeletonScreen::AppSkeletonScreen(QWidget *parent)
    : QWidget(parent)
{ }

void AppSkeletonScreen::paintEvent(QPaintEvent *)
{
    const ui::AppTheme theme = ui::appThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), theme.palette.page);
    painter.fillRect(QRectF(0, 0, width(), 52), theme.palette.bar);
    painter.fillRect(QRectF(0, 51, width(), 1), theme.palette.border);
    QPainterPath rail;
    rail.addRoundedRect(QRectF(12, 64, 56, 203), 14, 14);
    painter.fillPath(rail, theme.palette.raised);
    QPainterPath field;
    const double fieldWidth = std::clamp(width() - 32 - 600.0, 200.0, 620.0);
    field.addRoundedRect(QRectF((width() - fieldWidth) / 2, 9, fieldWidth, 34), 8, 8);
    painter.fillPath(field, theme.palette.raised);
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
