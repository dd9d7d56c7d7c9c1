#pragma once

#include "accounts/ui/account/account_dialog_rules.h"
#include "ui/dialogs/dialog_card.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace tav::ui {
class BlurredDialog;
class DialogMainButton;
class DialogPasswordField;
class TextBlock;
class TextLinkButton;
} // namespace tav::ui

namespace tav::accounts::ui {

class AuthActions;

// The change-password and delete-account dialog of the profile page. It checks the repeated
// password itself, then calls the operation; a failure stays in the dialog as red text with the
// fields as typed, success closes it.
class AccountDialog : public tav::ui::DialogCard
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
    tav::ui::DialogPasswordField *firstField() const { return m_first; }
    tav::ui::DialogPasswordField *newField() const { return m_new; }
    tav::ui::DialogPasswordField *repeatField() const { return m_repeat; }
    tav::ui::TextBlock *errorText() const { return m_error; }
    tav::ui::TextLinkButton *cancelButton() const { return m_cancel; }
    tav::ui::DialogMainButton *mainButton() const { return m_main; }
    // For the gallery: the dialog as it looks with a failure shown.
    void showError(const QString &text);

private:
    void setBusy(bool busy);

    AuthActions &m_auth;
    AccountDialogMode m_mode;
    std::function<void()> m_close;
    bool m_busy = false;
    tav::ui::DialogPasswordField *m_first;
    tav::ui::DialogPasswordField *m_new = nullptr;
    tav::ui::DialogPasswordField *m_repeat = nullptr;
    tav::ui::TextBlock *m_error;
    tav::ui::TextLinkButton *m_cancel;
    tav::ui::DialogMainButton *m_main;
};

} // namespace tav::accounts::ui
