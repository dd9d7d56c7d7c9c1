#pragma once

#include "accounts/ui/dialog_card.h"

#include <functional>

namespace tav::ui {
class BlurredDialog;
}

namespace tav::accounts::ui {

class AuthActions;
class DialogMainButton;
class DialogPasswordField;
class TextBlock;
class TextLinkButton;

// Asks for the password of the signed-in profile to connect it to the sync server, so that
// team spaces can sync. Closes with true when connected, false when cancelled.
class ConnectServerDialog : public DialogCard
{
    Q_OBJECT
public:
    using Close = std::function<void(bool connected)>;

    ConnectServerDialog(
        AuthActions &auth, const QString &email, Close close, QWidget *parent = nullptr);

    // Opens the dialog over the window of the context view; done gets true when connected,
    // false when cancelled or dismissed.
    static tav::ui::BlurredDialog *open(
        QWidget *context, AuthActions &auth, std::function<void(bool)> done);

    void submit();
    void cancel();

    bool isBusy() const { return m_busy; }
    DialogPasswordField *passwordField() const { return m_password; }
    TextBlock *explanation() const { return m_text; }
    TextBlock *errorText() const { return m_error; }
    TextLinkButton *cancelButton() const { return m_cancel; }
    DialogMainButton *connectButton() const { return m_main; }

private:
    void setBusy(bool busy);

    AuthActions &m_auth;
    Close m_close;
    bool m_busy = false;
    TextBlock *m_text;
    DialogPasswordField *m_password;
    TextBlock *m_error;
    TextLinkButton *m_cancel;
    DialogMainButton *m_main;
};

} // namespace tav::accounts::ui
