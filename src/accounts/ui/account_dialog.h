#pragma once

#include "accounts/ui/account_dialog_rules.h"
#include "accounts/ui/dialog_card.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace tav::ui {
class BlurredDialog;
}

namespace tav::accounts::ui {

class AuthActions;
class DialogMainButton;
class DialogPasswordField;
class TextBlock;
class TextLinkButton;

// The change-password and delete-account dialog of the profile page. It checks the repeated
// password itself, then calls the operation; a failure stays in the dialog as red text with the
// fields as typed, success closes it.
class AccountDialog : public DialogCard
{
    Q_OBJECT
public:
    // close: ends the dialog (the blurred presenter's close); may be empty.
    AccountDialog(AuthActions &auth, AccountDialogMode mode, std::function<void()> close,
        QWidget *parent = nullptr);

    // Opens the dialog over the window of the context view.
    static tav::ui::BlurredDialog *open(
        QWidget *context, AuthActions &auth, AccountDialogMode mode);

    void submit();
    void cancel();

    AccountDialogMode mode() const { return m_mode; }
    bool isBusy() const { return m_busy; }
    DialogPasswordField *firstField() const { return m_first; }
    DialogPasswordField *newField() const { return m_new; }
    DialogPasswordField *repeatField() const { return m_repeat; }
    TextBlock *errorText() const { return m_error; }
    TextLinkButton *cancelButton() const { return m_cancel; }
    DialogMainButton *mainButton() const { return m_main; }
    // For the gallery: the dialog as it looks with a failure shown.
    void showError(const QString &text);

private:
    void setBusy(bool busy);

    AuthActions &m_auth;
    AccountDialogMode m_mode;
    std::function<void()> m_close;
    bool m_busy = false;
    DialogPasswordField *m_first;
    DialogPasswordField *m_new = nullptr;
    DialogPasswordField *m_repeat = nullptr;
    TextBlock *m_error;
    TextLinkButton *m_cancel;
    DialogMainButton *m_main;
};

} // namespace tav::accounts::ui
