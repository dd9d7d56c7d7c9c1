/*
 * Lays out a password card for one of two jobs and drives its submit cycle: a local check, then
 * the busy state, one call on AuthActions, and at the end the close callback or the red error
 * text. The mode given at construction picks the texts, decides whether the two extra fields exist
 * and selects the operation. Enter in a field and the main button both end in submit, where m_busy
 * turns away a second request.
 */
#include "accounts/ui/account/account_dialog.h"

#include "accounts/ui/account/auth_actions.h"
#include "ui/buttons/text_link_button.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/dialogs/dialog_main_button.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/dialog_password_field.h"
#include "ui/text/text_block.h"

#include <QVBoxLayout>

namespace tav::accounts::ui {

AccountDialog::AccountDialog(
    AuthActions &auth, AccountDialogMode mode, std::function<void()> close, QWidget *parent)
    : tav::ui::DialogCard(380, 24, parent)
    , m_auth(auth)
    , m_mode(mode)
    , m_close(std::move(close))
{
    QVBoxLayout *layout = column();
    layout->addWidget(tav::ui::dialogTitle(accountDialogTitle(mode)));
    layout->addSpacing(6);
    layout->addWidget(tav::ui::dialogExplanation(accountDialogExplanation(mode)));
    layout->addSpacing(16);
    const auto submitOnEnter = [this] { submit(); };
    m_first = new tav::ui::DialogPasswordField(
        accountDialogFirstPlaceholder(mode), true, submitOnEnter);
    layout->addWidget(m_first);
    // In delete mode m_new and m_repeat stay null, so code that reads them has to test them first,
    // as submit does.
    if (mode == AccountDialogMode::changePassword) {
        m_new = new tav::ui::DialogPasswordField(
            QStringLiteral("New password"), false, submitOnEnter);
        m_repeat = new tav::ui::DialogPasswordField(
            QStringLiteral("Repeat new password"), false, submitOnEnter);
        layout->addSpacing(10);
        layout->addWidget(m_new);
        layout->addSpacing(10);
        layout->addWidget(m_repeat);
    }
    layout->addSpacing(12);
    m_error = tav::ui::dialogErrorText();
    layout->addWidget(m_error);
    layout->addSpacing(8);
    m_cancel = tav::ui::dialogCancelButton([this] { cancel(); });
    m_main = new tav::ui::DialogMainButton(accountDialogMainLabel(mode),
        mode == AccountDialogMode::deleteAccount, [this] { submit(); });
    tav::ui::addDialogButtons(layout, m_cancel, m_main);
    // The presenter focuses the content: the first field takes it.
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_first);
}

tav::ui::BlurredDialog *AccountDialog::open(
    QWidget *context, AuthActions &auth, AccountDialogMode mode)
{
    // The card keeps auth as a reference, so auth must outlive the dialog.
    return tav::ui::showBlurredDialog(context, [&auth, mode](tav::ui::BlurredDialog &dialog) {
        QPointer<tav::ui::BlurredDialog> presenter(&dialog);
        return new AccountDialog(auth, mode, [presenter] {
            if (presenter)
                presenter->close();
        });
    });
}

void AccountDialog::showError(const QString &text)
{
    m_error->setText(text);
    m_error->show();
    // The text changes the height the card wants, so its layout is told to ask again.
    updateGeometry();
}

void AccountDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_main->setBusy(busy);
    // Cancel loses its handler while a request runs; cancel() tests m_busy as well, for callers
    // that reach it directly.
    m_cancel->setHandler(busy ? std::function<void()>() : [this] { cancel(); });
}

void AccountDialog::cancel()
{
    if (!m_busy && m_close)
        m_close();
}

void AccountDialog::submit()
{
    if (m_busy)
        return;
    const QString next = m_new ? m_new->text() : QString();
    if (auto error
        = accountDialogLocalError(m_mode, next, m_repeat ? m_repeat->text() : QString())) {
        showError(*error);
        return;
    }
    // Set before the call because done may run inside it: AccountOperations answers at once when
    // nobody is signed in.
    setBusy(true);
    m_error->hide();
    QPointer<AccountDialog> self(this);
    auto done = [self](const std::optional<QString> &failure) {
        if (!self)
            return;
        // Success leaves the card busy, so it accepts no further submit while it closes.
        if (!failure) {
            if (self->m_close)
                self->m_close();
            return;
        }
        self->setBusy(false);
        self->showError(*failure);
    };
    if (m_mode == AccountDialogMode::changePassword)
        m_auth.changePassword(m_first->text(), next, done);
    else
        m_auth.deleteAccount(m_first->text(), done);
}

} // namespace tav::accounts::ui
