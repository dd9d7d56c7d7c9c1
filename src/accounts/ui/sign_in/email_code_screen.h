#pragma once

#include <QWidget>

#include <optional>

class QLineEdit;

namespace tav::ui {
class NoticeLine;
class PrimaryButton;
class TextBlock;
class TextLinkButton;
} // namespace tav::ui

namespace tav::accounts::ui {

class AuthActions;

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
    tav::ui::TextBlock *sentText() const { return m_sent; }
    tav::ui::NoticeLine *errorLine() const { return m_error; }
    tav::ui::NoticeLine *noticeLine() const { return m_notice; }
    tav::ui::PrimaryButton *confirmButton() const { return m_confirm; }
    tav::ui::TextLinkButton *sendAgainButton() const { return m_sendAgain; }
    tav::ui::TextLinkButton *otherAccountButton() const { return m_otherAccount; }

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

    tav::ui::TextBlock *m_sent;
    QLineEdit *m_code;
    tav::ui::NoticeLine *m_error;
    tav::ui::NoticeLine *m_notice;
    tav::ui::PrimaryButton *m_confirm;
    tav::ui::TextLinkButton *m_sendAgain;
    tav::ui::TextLinkButton *m_otherAccount;
};

} // namespace tav::accounts::ui
