#pragma once

#include "accounts/ui/sign_in/sign_in_rules.h"

#include <QWidget>

#include <optional>

namespace tav::ui {
class AuthTextField;
class GlyphButton;
class NoticeLine;
class PrimaryButton;
class TextBlock;
class TextLinkButton;
} // namespace tav::ui

namespace tav::accounts::ui {

class AuthActions;
class StaySignedInRow;
class TermsConsentLine;

// The screen before the application for a person who is signed out: the sign-up form on a
// computer without local accounts, the sign-in form otherwise, and a link to switch. It checks
// the consent and the repeated password itself and leaves everything else to the controller,
// whose state (busy, error, accounts) it follows.
class SignInScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SignInScreen(AuthActions &auth, QWidget *parent = nullptr);

    SignInMode mode() const;
    void submit();
    void switchMode();

    // The form's parts, for tests and the gallery.
    tav::ui::AuthTextField *nameField() const { return m_name; }
    tav::ui::AuthTextField *signUpEmailField() const { return m_signUpEmail; }
    tav::ui::AuthTextField *signInEmailField() const { return m_signInEmail; }
    tav::ui::AuthTextField *passwordField() const { return m_password; }
    tav::ui::AuthTextField *repeatField() const { return m_repeat; }
    tav::ui::GlyphButton *visibilityButton() const { return m_visibility; }
    TermsConsentLine *termsLine() const { return m_terms; }
    StaySignedInRow *staySignedInRow() const { return m_stay; }
    tav::ui::NoticeLine *errorLine() const { return m_error; }
    tav::ui::PrimaryButton *primaryButton() const { return m_primary; }
    tav::ui::TextLinkButton *switchLink() const { return m_switchLink; }
    tav::ui::TextBlock *titleText() const { return m_title; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void focusFirstField();
    // Puts the keyboard in the field the error is about, its text selected.
    void markFieldOf(const QString &error);
    void setPasswordVisible(bool visible);

    AuthActions &m_auth;
    std::optional<SignInMode> m_choice;
    bool m_passwordVisible = false;
    bool m_staySignedIn = true;
    bool m_termsAccepted = false;
    std::optional<QString> m_localError;
    std::optional<SignInMode> m_shownMode;
    std::optional<QString> m_markedError;

    tav::ui::TextBlock *m_title;
    tav::ui::AuthTextField *m_name;
    tav::ui::AuthTextField *m_signUpEmail;
    tav::ui::AuthTextField *m_signInEmail;
    tav::ui::AuthTextField *m_password;
    tav::ui::AuthTextField *m_repeat;
    tav::ui::GlyphButton *m_visibility;
    StaySignedInRow *m_stay;
    TermsConsentLine *m_terms;
    tav::ui::NoticeLine *m_error;
    tav::ui::PrimaryButton *m_primary;
    tav::ui::TextBlock *m_switchPrompt;
    tav::ui::TextLinkButton *m_switchLink;
};

} // namespace tav::accounts::ui
