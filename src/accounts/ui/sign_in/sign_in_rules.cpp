/*
 * Pure functions that turn the sign-in state into decisions and texts: which mode to show, what
 * blocks a submit, which field an error belongs to and which digits of an input count as a code.
 * No result is remembered between calls, so an answer depends on the arguments alone. Both code
 * functions share one digit filter, and the error lookup works on the exact wording of messages,
 * one of which is produced here.
 */
#include "accounts/ui/sign_in/sign_in_rules.h"

namespace tav::accounts::ui {

namespace {

// Compares with the ASCII range, since QChar::isDigit would also accept the digits of other
// scripts.
QString digitsOf(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

} // namespace

SignInMode signInModeFor(std::optional<SignInMode> choice, qsizetype localAccountCount)
{
    // A choice wins over the count, so accounts that appear later do not flip a form the user
    // picked.
    if (choice)
        return *choice;
    return localAccountCount == 0 ? SignInMode::signUp : SignInMode::signIn;
}

SignInMode otherMode(SignInMode mode)
{
    return mode == SignInMode::signUp ? SignInMode::signIn : SignInMode::signUp;
}

std::optional<QString> signInLocalError(
    SignInMode mode, bool termsAccepted, const QString &password, const QString &repeated)
{
    if (mode != SignInMode::signUp)
        return std::nullopt;
    // With both problems present only the consent message is returned; the passwords are compared
    // on the next try.
    if (!termsAccepted)
        return QStringLiteral("Please accept the Terms of Service and the Privacy Policy.");
    if (password != repeated)
        return QStringLiteral("The two passwords do not match.");
    return std::nullopt;
}

SignInField fieldOfSignInError(const QString &error)
{
    static const struct
    {
        const char *text;
        SignInField field;
    } known[] = {
        {"Please enter a name.", SignInField::name},
        {"Please enter a valid email address.", SignInField::email},
        {"That email address does not look right.", SignInField::email},
        {"We could not find that email domain.", SignInField::email},
        {"That name or email is already in use.", SignInField::email},
        {"Use at least 8 characters for your password.", SignInField::password},
        {"Wrong email or password.", SignInField::password},
        {"The two passwords do not match.", SignInField::repeat},
    };
    // Whole strings are compared, case included: a message reworded by a single full stop falls
    // through to none, and so does the consent message, which is not in the table.
    for (const auto &entry : known) {
        if (error == QLatin1String(entry.text))
            return entry.field;
    }
    return SignInField::none;
}

QString signInTitle(SignInMode mode)
{
    return mode == SignInMode::signUp ? QStringLiteral("Create your account")
                                      : QStringLiteral("Sign in to Tavrino");
}

QString signInPrimaryLabel(SignInMode mode)
{
    return mode == SignInMode::signUp ? QStringLiteral("Create account")
                                      : QStringLiteral("Sign in");
}

QString signInSwitchPrompt(SignInMode mode)
{
    return mode == SignInMode::signUp ? QStringLiteral("Already have an account?")
                                      : QStringLiteral("New to Tavrino?");
}

QString signInSwitchLink(SignInMode mode)
{
    return mode == SignInMode::signUp ? QStringLiteral("Sign in")
                                      : QStringLiteral("Create account");
}

QString filterCodeInput(const QString &text)
{
    // "12a 34567" becomes "1234567" and is then cut to "123456".
    return digitsOf(text).left(kCodeLength);
}

std::optional<QString> confirmableCode(const QString &text)
{
    // Counted without cutting: "123-456" gives "123456", but seven digits give none, although
    // filterCodeInput would shorten them to six.
    const QString digits = digitsOf(text);
    if (digits.size() != kCodeLength)
        return std::nullopt;
    return digits;
}

QString codeSentText(const QString &email)
{
    if (email.isEmpty())
        return QStringLiteral("We sent you a six-digit code.");
    return QStringLiteral("We sent a six-digit code to\n") + email;
}

} // namespace tav::accounts::ui
