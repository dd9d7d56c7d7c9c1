#pragma once

#include <QWidget>

#include <optional>

class QLineEdit;

namespace tav::accounts::ui {

class AuthActions;
class NoticeLine;
class PrimaryButton;
class TextBlock;
class TextLinkButton;

// The screen that asks for the six-digit code sent to the new account's e-mail. Six digits
// typed or pasted confirm at once; a wrong code empties the field and gives it the keyboard
// again. It asks for no code itself: "Send again" does.
class EmailCodeScreen : public QWidget
{
    Q_OBJECT
public:
    explicit EmailCodeScreen(AuthActions &auth, QWidget *parent = nullptr);

    // Confirms the field's code when it has exactly six digits.
    void confirm();
    void sendAgain();

    QLineEdit *codeField() const { return m_code; }
    TextBlock *sentText() const { return m_sent; }
    NoticeLine *errorLine() const { return m_error; }
    NoticeLine *noticeLine() const { return m_notice; }
    PrimaryButton *confirmButton() const { return m_confirm; }
    TextLinkButton *sendAgainButton() const { return m_sendAgain; }
    TextLinkButton *otherAccountButton() const { return m_otherAccount; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void codeEdited(const QString &text);

    AuthActions &m_auth;
    bool m_sending = false;
    bool m_confirming = false;
    std::optional<QString> m_noticeText;

    TextBlock *m_sent;
    QLineEdit *m_code;
    NoticeLine *m_error;
    NoticeLine *m_notice;
    PrimaryButton *m_confirm;
    TextLinkButton *m_sendAgain;
    TextLinkButton *m_otherAccount;
};

} // namespace tav::accounts::ui
