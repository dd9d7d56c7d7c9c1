/*
 * Builds a card with one password field, hands the password to connectProfileToServer and ends
 * with true or false. The answer travels from the card's close callback to the presenter, which
 * passes it as a QVariant to the result handler in open and from there to the caller's done. A
 * failure keeps the card open, shows the text and gives the field back for another try.
 */
#include "accounts/ui/account/connect_server_dialog.h"

#include "accounts/ui/account/account_dialog_rules.h"
#include "accounts/ui/account/auth_actions.h"
#include "ui/buttons/text_link_button.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/dialogs/dialog_main_button.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/dialog_password_field.h"
#include "ui/text/text_block.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tav::accounts::ui {

ConnectServerDialog::ConnectServerDialog(
    AuthActions &auth, const QString &email, Close close, QWidget *parent)
    : tav::ui::DialogCard(380, 24, parent)
    , m_auth(auth)
    , m_close(std::move(close))
{
    QVBoxLayout *layout = column();
    layout->addWidget(tav::ui::dialogTitle(QStringLiteral("Connect to the server")));
    layout->addSpacing(6);
    m_text = tav::ui::dialogExplanation(connectDialogText(email));
    layout->addWidget(m_text);
    layout->addSpacing(16);
    m_password
        = new tav::ui::DialogPasswordField(QStringLiteral("Password"), true, [this] { submit(); });
    layout->addWidget(m_password);
    layout->addSpacing(12);
    m_error = tav::ui::dialogErrorText();
    layout->addWidget(m_error);
    layout->addSpacing(8);
    m_cancel = tav::ui::dialogCancelButton([this] { cancel(); });
    m_main = new tav::ui::DialogMainButton(QStringLiteral("Connect"), false, [this] { submit(); });
    tav::ui::addDialogButtons(layout, m_cancel, m_main);
    // The presenter focuses the content: the first field takes it.
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_password);
}

tav::ui::BlurredDialog *ConnectServerDialog::open(
    QWidget *context, AuthActions &auth, std::function<void(bool)> done)
{
    const auto account = auth.authState().value().account;
    // With nobody signed in the dialog still opens, with an empty e-mail in its text.
    const QString email = account ? account->email : QString();
    // The card holds auth by reference, so auth must outlive it; the e-mail is copied and stays as
    // it was on opening.
    return tav::ui::showBlurredDialog(
        context,
        [&auth, email](tav::ui::BlurredDialog &dialog) {
            // The presenter may be gone when the card reports back; the guarded pointer then makes
            // the close do nothing.
            QPointer<tav::ui::BlurredDialog> presenter(&dialog);
            return new ConnectServerDialog(auth, email, [presenter](bool connected) {
                if (presenter)
                    presenter->close(connected);
            });
        },
        [done](std::optional<QVariant> result) {
            // A dismissed dialog counts as cancelled.
            if (done)
                done(result && result->toBool());
        });
}

void ConnectServerDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_main->setBusy(busy);
    m_password->setEnabled(!busy);
    // The empty handler makes clicks on Cancel do nothing until the answer is there.
    m_cancel->setHandler(busy ? std::function<void()>() : [this] { cancel(); });
}

void ConnectServerDialog::cancel()
{
    if (!m_busy && m_close)
        m_close(false);
}

void ConnectServerDialog::submit()
{
    if (m_busy)
        return;
    // Must precede the call, since done may be called before connectProfileToServer returns, and
    // its setBusy(false) has to come last.
    setBusy(true);
    m_error->hide();
    QPointer<ConnectServerDialog> self(this);
    m_auth.connectProfileToServer(
        m_password->text(), [self](const std::optional<QString> &failure) {
            if (!self)
                return;
            // The card stays busy on success, so a second Enter during closing sends nothing.
            if (!failure) {
                if (self->m_close)
                    self->m_close(true);
                return;
            }
            // Enables the field again, which has to happen before setFocus below: a disabled
            // widget does not take the focus.
            self->setBusy(false);
            self->m_error->setText(*failure);
            self->m_error->show();
            self->updateGeometry();
            self->m_password->setFocus(Qt::OtherFocusReason);
        });
}

} // namespace tav::accounts::ui
