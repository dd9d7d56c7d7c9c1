#pragma once

#include "ui/dialogs/dialog_card.h"

#include <functional>

namespace tav::ui {
class BlurredDialog;
class DialogMainButton;
class DialogPasswordField;
class TextBlock;
class TextLinkButton;
} // namespace tav::ui

namespace tav::accounts::ui {

class AuthActions;

// Asks for the password of the signed-in profile to connect it to the sync server, so that
// team spaces can sync. Closes with true when connected, false when cancelled.
class ConnectServerDialog : public tav::ui::DialogCard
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
    tav::ui::DialogPasswordField *passwordField() const { return m_password; }
    tav::ui::TextBlock *explanation() const { return m_text; }
    tav::ui::TextBlock *errorText() const { return m_error; }
    tav::ui::TextLinkButton *cancelButton() const { return m_cancel; }
    tav::ui::DialogMainButton *connectButton() const { return m_main; }

private:
    void setBusy(bool busy);

    AuthActions &m_auth;
    Close m_close;
    bool m_busy = false;
    tav::ui::TextBlock *m_text;
    tav::ui::DialogPasswordField *m_password;
    tav::ui::TextBlock *m_error;
    tav::ui::TextLinkButton *m_cancel;
    tav::ui::DialogMainButton *m_main;
};

} // namespace tav::accounts::ui
