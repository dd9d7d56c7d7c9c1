#pragma once

// What the sign-in, registration and e-mail code screens decide without a window.

#include <QString>

#include <optional>

namespace tav::accounts::ui {

enum class SignInMode { signUp, signIn };

// The mode the screen shows: the user's choice when there is one, else sign-up on a computer
// without local accounts and sign-in otherwise.
SignInMode signInModeFor(std::optional<SignInMode> choice, qsizetype localAccountCount);
SignInMode otherMode(SignInMode mode);

// The screen's own checks before anything is sent, in their order; none when it may go on.
std::optional<QString> signInLocalError(
    SignInMode mode, bool termsAccepted, const QString &password, const QString &repeated);

// The field of the form that an error is about; the form puts the keyboard there.
enum class SignInField { none, name, email, password, repeat };
SignInField fieldOfSignInError(const QString &error);

QString signInTitle(SignInMode mode);
QString signInPrimaryLabel(SignInMode mode);
QString signInSwitchPrompt(SignInMode mode);
QString signInSwitchLink(SignInMode mode);

// The code field keeps the digits 0 to 9 of what was typed or pasted, at most six of them.
constexpr int kCodeLength = 6;
QString filterCodeInput(const QString &text);
// The code to confirm: the digits of the text when there are exactly six, else none.
std::optional<QString> confirmableCode(const QString &text);

// The line under the code screen's title.
QString codeSentText(const QString &email);

} // namespace tav::accounts::ui
