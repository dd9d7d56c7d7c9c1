/*
 * Runs the sign-in form and the email code screen against the fake operations, using key and mouse
 * events. The state goes in through the fake's notifier: a test sets it before it builds the
 * screen, and sets it again to play the controller's part. What the screen sends comes out as
 * recorded text. Tests that depend on focus put the screen in a shown, active window. The code
 * screen's calls also carry completions, which the test has to answer, oldest first.
 */
#include "accounts/ui/sign_in/email_code_screen.h"
#include "accounts/ui/sign_in/sign_in_screen.h"
#include "accounts/ui/sign_in/stay_signed_in_row.h"
#include "accounts/ui/sign_in/terms_consent_line.h"
#include "fake_auth_actions.h"
#include "ui/buttons/glyph_button.h"
#include "ui/buttons/primary_button.h"
#include "ui/buttons/text_link_button.h"
#include "ui/inputs/auth_text_field.h"
#include "ui/inputs/small_checkbox.h"
#include "ui/notices/notice_line.h"
#include "ui/text/external_links.h"
#include "ui/text/text_block.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace tav::accounts::ui::test {
namespace {

const QString kTermsError
    = QStringLiteral("Please accept the Terms of Service and the Privacy Policy.");
const QString kMismatch = QStringLiteral("The two passwords do not match.");

// A window that holds one screen, shown and active so that focus and keys behave.
template <typename Screen> struct Shown
{
    // The window owns the screen and deletes it. The tests declare the fake before this object, so
    // that it outlives the screen that refers to it.
    explicit Shown(FakeAuthActions &auth)
    {
        window.resize(800, 700);
        screen = new Screen(auth, &window);
        // There is no layout, so the screen is sized by hand to fill the window.
        screen->resize(window.size());
        window.show();
        QApplication::setActiveWindow(&window);
        // An EXPECT, because gtest's fatal assertions return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    Screen *screen = nullptr;
};

// Types with key events, so the line edit handles the text as user input, which setText() would
// not do. The focus stays in the field afterwards, and some tests build on that.
void typeInto(tav::ui::AuthTextField *field, const QString &text)
{
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), text);
}

TEST(SignInScreen, OpensInTheModeOfTheAccountListWithTheFirstFieldFocused)
{
    // No account opens sign-up; one or several open sign-in.
    for (int accounts : {0, 1, 3}) {
        SCOPED_TRACE(accounts);
        FakeAuthActions auth;
        auth.setState(AuthStatus::signedOut, accounts);
        Shown<SignInScreen> shown(auth);
        SignInScreen &screen = *shown.screen;
        const bool signUp = accounts == 0;
        EXPECT_EQ(screen.mode(), signUp ? SignInMode::signUp : SignInMode::signIn);
        EXPECT_EQ(screen.titleText()->text(),
            signUp ? QStringLiteral("Create your account") : QStringLiteral("Sign in to Tavrino"));
        // The two modes share one screen and swap fields by visibility. Each has its own email
        // field, while the password field serves both.
        EXPECT_EQ(screen.nameField()->isVisible(), signUp);
        EXPECT_EQ(screen.repeatField()->isVisible(), signUp);
        EXPECT_EQ(screen.termsLine()->isVisible(), signUp);
        EXPECT_EQ(screen.signInEmailField()->isVisible(), !signUp);
        // The first field differs by mode: the name for sign-up, the email for sign-in.
        EXPECT_TRUE((signUp ? screen.nameField() : screen.signInEmailField())->hasFieldFocus());
        EXPECT_EQ(screen.primaryButton()->label(),
            signUp ? QStringLiteral("Create account") : QStringLiteral("Sign in"));
        // Staying signed in is on from the start, whereas the consent has to be given by the user.
        EXPECT_TRUE(screen.staySignedInRow()->value());
        EXPECT_FALSE(screen.termsLine()->isAccepted());
        EXPECT_FALSE(screen.errorLine()->isVisible());
    }
}

TEST(SignInScreen, ChecksTheTermsBeforeThePasswordsAndSendsNothingUntilBothPass)
{
    FakeAuthActions auth;
    auth.setState(AuthStatus::signedOut, 0);
    Shown<SignInScreen> shown(auth);
    SignInScreen &screen = *shown.screen;
    // The form is filled in with two things wrong at once, no consent and differing passwords, so
    // the message shows which check comes first.
    typeInto(screen.nameField(), QStringLiteral("Ann"));
    typeInto(screen.signUpEmailField(), QStringLiteral("ann@example.com"));
    typeInto(screen.passwordField(), QStringLiteral("password-1"));
    typeInto(screen.repeatField(), QStringLiteral("password-2"));

    QTest::keyClick(screen.repeatField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(screen.errorLine()->isVisible());
    EXPECT_EQ(screen.errorLine()->text(), kTermsError);

    // Ticking the box takes the message away at once.
    QTest::mouseClick(screen.termsLine(), Qt::LeftButton, {}, QPoint(7, 7));
    EXPECT_TRUE(screen.termsLine()->isAccepted());
    EXPECT_FALSE(screen.errorLine()->isVisible());

    // With the consent given, the second check gets its turn.
    QTest::mouseClick(screen.primaryButton(), Qt::LeftButton);
    EXPECT_EQ(screen.errorLine()->text(), kMismatch);
    // Two attempts so far, and neither has reached the operations.
    EXPECT_TRUE(auth.calls.isEmpty());

    screen.repeatField()->lineEdit()->setText(QStringLiteral("password-1"));
    QTest::mouseClick(screen.primaryButton(), Qt::LeftButton);
    EXPECT_FALSE(screen.errorLine()->isVisible());
    // The fake writes the email before the name, unlike the order of the fields on the form. The
    // word stay comes from the row that is on by default.
    EXPECT_EQ(auth.calls,
        QStringList {QStringLiteral("createAccount ann@example.com Ann password-1 stay")});

    // The consent text toggles too; its links open the vendor's pages instead.
    QList<QUrl> opened;
    // Catches the links so that the test can read them. The lambda refers to a local list, so it
    // has to be removed again before the test ends.
    tav::ui::setUrlOpenerForTesting([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    tav::ui::TextBlock *text = screen.termsLine()->textBlock();
    // Finds a point over a given character by scanning the text block, every column and every
    // second row. That keeps the clicks independent of font and line breaks. A character that is
    // not found is reported as a failure.
    auto pointAt = [&](int character) {
        for (int x = 0; x < text->width(); ++x) {
            for (int y = 0; y < text->height(); y += 2) {
                if (text->characterAt(QPointF(x, y)) == character)
                    return QPoint(x, y);
            }
        }
        ADD_FAILURE() << "character " << character << " not found";
        return QPoint();
    };
    QTest::mouseClick(text, Qt::LeftButton, {}, pointAt(18)); // in "Terms of Service"
    QTest::mouseClick(text, Qt::LeftButton, {}, pointAt(45)); // in "Privacy Policy"
    tav::ui::setUrlOpenerForTesting({});
    // An ASSERT, because both entries are read below.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].path().endsWith(QLatin1String("/terms.php")));
    EXPECT_TRUE(opened[1].path().endsWith(QLatin1String("/privacy.php")));
    // The two clicks on links left the consent as it was; the click on plain text that follows
    // takes it away.
    EXPECT_TRUE(screen.termsLine()->isAccepted());
    QTest::mouseClick(text, Qt::LeftButton, {}, pointAt(2)); // "I agree"
    EXPECT_FALSE(screen.termsLine()->isAccepted());
}

TEST(SignInScreen, SwitchingModesEmptiesThePasswordsAndTheErrorButKeepsTheAddresses)
{
    FakeAuthActions auth;
    // The error is already in the state when the screen is built and must show without any further
    // change.
    auth.setState(AuthStatus::signedOut, 2, false, QStringLiteral("Wrong email or password."));
    Shown<SignInScreen> shown(auth);
    SignInScreen &screen = *shown.screen;
    EXPECT_EQ(screen.errorLine()->text(), QStringLiteral("Wrong email or password."));
    typeInto(screen.signInEmailField(), QStringLiteral("ann@example.com"));
    typeInto(screen.passwordField(), QStringLiteral("secret-password"));

    QTest::mouseClick(screen.switchLink(), Qt::LeftButton);
    EXPECT_EQ(screen.mode(), SignInMode::signUp);
    // The request goes through the operations, and the fake then drops the error from its state,
    // so that it cannot come back with the next update.
    EXPECT_TRUE(auth.calls.contains(QStringLiteral("clearAuthError")));
    EXPECT_FALSE(screen.errorLine()->isVisible());
    EXPECT_TRUE(screen.passwordField()->text().isEmpty());
    // The keyboard moves to the first field of the new mode.
    EXPECT_TRUE(screen.nameField()->hasFieldFocus());
    typeInto(screen.nameField(), QStringLiteral("Ann"));
    typeInto(screen.signUpEmailField(), QStringLiteral("new@example.com"));
    // The repetition and the consent are filled in only so that the next switches have something
    // to clear.
    typeInto(screen.repeatField(), QStringLiteral("typed"));
    QTest::mouseClick(screen.termsLine(), Qt::LeftButton, {}, QPoint(7, 7));
    ASSERT_TRUE(screen.termsLine()->isAccepted());

    // Back to sign-in: its address was typed before the first switch and is still there, since the
    // modes do not share the email field.
    QTest::mouseClick(screen.switchLink(), Qt::LeftButton);
    EXPECT_EQ(screen.mode(), SignInMode::signIn);
    EXPECT_EQ(screen.signInEmailField()->text(), QStringLiteral("ann@example.com"));
    // The third switch returns to sign-up. The name and address are kept, while the repetition and
    // the consent have to be given again.
    QTest::mouseClick(screen.switchLink(), Qt::LeftButton);
    EXPECT_EQ(screen.signUpEmailField()->text(), QStringLiteral("new@example.com"));
    EXPECT_EQ(screen.nameField()->text(), QStringLiteral("Ann"));
    EXPECT_TRUE(screen.repeatField()->text().isEmpty());
    EXPECT_FALSE(screen.termsLine()->isAccepted());
}

TEST(SignInScreen, WhileBusyOnlyEnterSubmits)
{
    FakeAuthActions auth;
    // The screen is built while an operation is already running, so the busy look must come from
    // the first state and not only from a change.
    auth.setState(AuthStatus::signedOut, 1, true);
    Shown<SignInScreen> shown(auth);
    SignInScreen &screen = *shown.screen;
    EXPECT_TRUE(screen.primaryButton()->isBusy());
    // The link loses its handler while busy, which is why the click on it below leaves the mode
    // alone.
    EXPECT_FALSE(screen.switchLink()->hasHandler());
    typeInto(screen.signInEmailField(), QStringLiteral("ann@example.com"));
    typeInto(screen.passwordField(), QStringLiteral("pw"));
    QTest::mouseClick(screen.primaryButton(), Qt::LeftButton);
    QTest::mouseClick(screen.switchLink(), Qt::LeftButton);
    EXPECT_EQ(screen.mode(), SignInMode::signIn);
    // Neither the button nor the link got anything through.
    EXPECT_TRUE(auth.calls.isEmpty());

    // Stay signed in off reaches the controller; Enter goes through while busy (the controller
    // ignores a second sign-in).
    QTest::mouseClick(screen.staySignedInRow(), Qt::LeftButton);
    QTest::keyClick(screen.passwordField()->lineEdit(), Qt::Key_Return);
    // The fake writes once when staying signed in is off. The list has a single entry, so the two
    // clicks above sent nothing either.
    EXPECT_EQ(auth.calls, QStringList {QStringLiteral("signIn ann@example.com pw once")});

    // The password switch shows both fields in clear.
    QTest::mouseClick(screen.visibilityButton(), Qt::LeftButton);
    EXPECT_EQ(screen.passwordField()->lineEdit()->echoMode(), QLineEdit::Normal);
    // The repeated password is hidden in this mode but follows the switch too, so both fields
    // agree after a change of mode.
    EXPECT_EQ(screen.repeatField()->lineEdit()->echoMode(), QLineEdit::Normal);

    // The same state without the busy flag gives the button and the link back.
    auth.setState(AuthStatus::signedOut, 1, false);
    EXPECT_FALSE(screen.primaryButton()->isBusy());
    EXPECT_TRUE(screen.switchLink()->hasHandler());
}

TEST(SignInScreen, TabGoesFromFieldToFieldPastThePasswordSwitch)
{
    FakeAuthActions auth;
    auth.setState(AuthStatus::signedOut, 0);
    Shown<SignInScreen> shown(auth);
    SignInScreen &screen = *shown.screen;
    ASSERT_TRUE(screen.nameField()->hasFieldFocus());
    // Keys sent to the native window are routed by Qt to the focused widget, as in real use. Sent
    // to a widget they would reach it whether or not it had the focus. The handle exists because
    // the window has been shown.
    QWindow *window = shown.window.windowHandle();
    // The fields in Tab order, starting after the name, which has the focus from the start.
    for (tav::ui::AuthTextField *next :
        {screen.signUpEmailField(), screen.passwordField(), screen.repeatField()}) {
        QTest::keyClick(window, Qt::Key_Tab);
        EXPECT_TRUE(next->hasFieldFocus()) << next->lineEdit()->placeholderText().toStdString();
    }
    // What is typed after the Tab lands in the repeated password.
    for (const char key : {'s', 'e', 'c', 'r', 'e', 't'})
        QTest::keyClick(window, key);
    EXPECT_EQ(screen.repeatField()->text(), QStringLiteral("secret"));
    // This is what keeps the button out of the Tab order; it can still be clicked.
    EXPECT_EQ(screen.visibilityButton()->focusPolicy(), Qt::NoFocus);
}

TEST(SignInScreen, TheTwoCheckBoxesAreReachedByTabAndTickedBySpace)
{
    FakeAuthActions auth;
    auth.setState(AuthStatus::signedOut, 0);
    Shown<SignInScreen> shown(auth);
    SignInScreen &screen = *shown.screen;
    // Starts in the last text field, so that the next Tab leads to the check boxes.
    screen.repeatField()->lineEdit()->setFocus();
    QWindow *window = shown.window.windowHandle();
    // Remembered instead of assumed, so the check below tests the toggling and not the default.
    const bool stayBefore = screen.staySignedInRow()->value();

    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(screen.staySignedInRow()->hasFocus());
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_NE(screen.staySignedInRow()->value(), stayBefore);

    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(screen.termsLine()->hasFocus());
    // The box shows where the keyboard is.
    EXPECT_TRUE(screen.termsLine()->box()->isFocusShown());
    // Reaching the box with Tab must not tick it.
    EXPECT_FALSE(screen.termsLine()->isAccepted());
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(screen.termsLine()->isAccepted());
    // Space works both ways: a second press takes the consent back.
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_FALSE(screen.termsLine()->isAccepted());

    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(screen.primaryButton()->hasFocus());
    // The focus mark leaves the box together with the keyboard.
    EXPECT_FALSE(screen.termsLine()->box()->isFocusShown());
}

TEST(SignInScreen, AnErrorPutsTheKeyboardInTheFieldItIsAbout)
{
    using Field = std::function<tav::ui::AuthTextField *(SignInScreen &)>;
    // Functions instead of pointers, because each case builds a screen of its own and the fields
    // do not exist yet.
    const Field name = [](SignInScreen &s) { return s.nameField(); };
    const Field email = [](SignInScreen &s) { return s.signUpEmailField(); };
    const Field password = [](SignInScreen &s) { return s.passwordField(); };
    // An error about no field leaves the keyboard where it was (the repeated password here).
    const Field unchanged = [](SignInScreen &s) { return s.repeatField(); };
    struct Case
    {
        // Selects the mode: 0 opens sign-up, 1 opens sign-in.
        int accounts;
        const char *error;
        Field field;
    };
    // The state carries an error only as text, so the field has to follow from the wording.
    const Case cases[] = {
        {0, "Please enter a name.", name},
        {0, "Please enter a valid email address.", email},
        {0, "That email address does not look right.", email},
        {0, "Use at least 8 characters for your password.", password},
        {1, "Wrong email or password.", password},
        {0, "No connection. Signing in needs the internet.", unchanged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        FakeAuthActions auth;
        auth.setState(AuthStatus::signedOut, c.accounts);
        Shown<SignInScreen> shown(auth);
        SignInScreen &screen = *shown.screen;
        typeInto(screen.passwordField(), QStringLiteral("password-1"));
        // In the sign-up cases the keyboard now starts in the repeated password, which only the
        // last case expects to keep it. The others pass only if the screen moves the focus.
        screen.repeatField()->lineEdit()->setFocus();
        // The error comes as a change to a screen already in use, as it would after a refused
        // attempt.
        auth.setState(AuthStatus::signedOut, c.accounts, false, QString::fromUtf8(c.error));
        // In the last case this is the repeated password, which is empty, so its empty selection
        // also equals its text.
        tav::ui::AuthTextField *field = c.field(screen);
        EXPECT_TRUE(field->hasFieldFocus());
        // The marked field's text is selected, so that typing replaces it.
        EXPECT_EQ(field->lineEdit()->selectedText(), field->text());
    }

    // The screen's own check of the repetition marks the repeated password.
    FakeAuthActions auth;
    // A local error never passes through the state, so it is tested separately, on a new screen.
    auth.setState(AuthStatus::signedOut, 0);
    Shown<SignInScreen> shown(auth);
    SignInScreen &screen = *shown.screen;
    QTest::mouseClick(screen.termsLine(), Qt::LeftButton, {}, QPoint(7, 7));
    typeInto(screen.passwordField(), QStringLiteral("password-1"));
    typeInto(screen.repeatField(), QStringLiteral("password-2"));
    // Moves the focus away from the repeated password, so that finding it there afterwards is the
    // screen's doing.
    screen.passwordField()->lineEdit()->setFocus();
    QTest::keyClick(screen.passwordField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(screen.errorLine()->text(), kMismatch);
    EXPECT_TRUE(screen.repeatField()->hasFieldFocus());
    EXPECT_EQ(screen.repeatField()->lineEdit()->selectedText(), QStringLiteral("password-2"));
}

TEST(SignInScreen, AScreenNoLongerShownLeavesTheKeyboardAlone)
{
    // The root view hides the form when the code screen takes its place; the account the
    // sign-up made changes the form's mode after that, and must not pull the keyboard back.
    FakeAuthActions auth;
    auth.setState(AuthStatus::signedOut, 0);
    Shown<SignInScreen> shown(auth);
    // A plain line edit in the same window takes the place of the code screen.
    auto *next = new QLineEdit(&shown.window);
    next->show();
    // Hidden before the other field gets the focus. From here on a state change must not make the
    // form ask for it.
    shown.screen->hide();
    next->setFocus();
    // One account instead of none turns the form from sign-up to sign-in, a change that would
    // focus the email field if the form were visible.
    auth.setState(AuthStatus::needsEmailConfirmation, 1);
    EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST(EmailCodeScreen, Texts)
{
    for (const QString &email : {QStringLiteral("ann@example.com"), QString()}) {
        FakeAuthActions auth;
        auth.setState(AuthStatus::needsEmailConfirmation, 1, false, std::nullopt, email);
        // Only texts are read here, so the screen needs no window and is never shown.
        EmailCodeScreen screen(auth);
        EXPECT_EQ(screen.sentText()->text(),
            email.isEmpty() ? QStringLiteral("We sent you a six-digit code.")
                            : QStringLiteral("We sent a six-digit code to\nann@example.com"));
        EXPECT_EQ(screen.codeField()->placeholderText(), QStringLiteral("······"));
        EXPECT_EQ(screen.confirmButton()->shownLabel(), QStringLiteral("Confirm"));
        // Only the busy flag differs from the state before, and it alone changes the button's
        // label.
        auth.setState(AuthStatus::needsEmailConfirmation, 1, true, std::nullopt, email);
        EXPECT_EQ(screen.confirmButton()->shownLabel(), QStringLiteral("Checking…"));
    }
}

TEST(EmailCodeScreen, PastedCodeKeepsItsDigitsAndConfirmsOnce)
{
    FakeAuthActions auth;
    auth.setState(AuthStatus::needsEmailConfirmation, 1, false, std::nullopt,
        QStringLiteral("ann@example.com"));
    Shown<EmailCodeScreen> shown(auth);
    EmailCodeScreen &screen = *shown.screen;
    QLineEdit *field = screen.codeField();
    EXPECT_TRUE(field->hasFocus());

    // The letter is dropped as it is typed, and the digits around it stay.
    QTest::keyClicks(field, QStringLiteral("1a2"));
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    field->clear();
    QApplication::clipboard()->setText(QStringLiteral("12 34 56"));
    // The pasted text is eight characters long. The spaces have to go before the length is limited
    // to six; cut first, it would leave only 1234.
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("123456"));
    // Enter while the check runs sends nothing more.
    QTest::keyClick(field, Qt::Key_Return);
    // The sixth digit already confirms by itself, so the paste and the Return together must add up
    // to one call.
    EXPECT_EQ(auth.calls, QStringList {QStringLiteral("confirmEmailCode 123456")});

    // A wrong code: the controller's text, the field emptied and focused again.
    screen.confirmButton()->setFocus();
    // A failure reaches the screen twice: as the error in the state and as the answer to the call.
    // The focus was moved to the button beforehand, so its return to the field is the screen's
    // work.
    auth.setState(AuthStatus::needsEmailConfirmation, 1, false,
        QStringLiteral("That code is not right."), QStringLiteral("ann@example.com"));
    auth.answer(QStringLiteral("That code is not right."));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(screen.errorLine()->isVisible());
    EXPECT_EQ(screen.errorLine()->text(), QStringLiteral("That code is not right."));

    // Fewer than six digits: Enter does nothing.
    QTest::keyClicks(field, QStringLiteral("12345"));
    // Five digits are not a complete code, so the number of calls stays at one.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(auth.calls.size(), 1);
    // No Return this time: completing the code is enough to send it, and the earlier failure does
    // not block a second try.
    QTest::keyClicks(field, QStringLiteral("6"));
    EXPECT_EQ(auth.calls.last(), QStringLiteral("confirmEmailCode 123456"));
}

TEST(EmailCodeScreen, SendAgainShowsItsOutcomeInTheMutedLine)
{
    FakeAuthActions auth;
    auth.setState(AuthStatus::needsEmailConfirmation, 1, false, std::nullopt,
        QStringLiteral("ann@example.com"));
    Shown<EmailCodeScreen> shown(auth);
    EmailCodeScreen &screen = *shown.screen;
    QTest::mouseClick(screen.sendAgainButton(), Qt::LeftButton);
    EXPECT_EQ(screen.sendAgainButton()->label(), QStringLiteral("Sending…"));
    // A second click while sending is ignored, as the single entry below shows.
    QTest::mouseClick(screen.sendAgainButton(), Qt::LeftButton);
    EXPECT_EQ(auth.calls, QStringList {QStringLiteral("resendEmailCode")});
    // No failure text means that the code was sent. The label goes back and the outcome appears in
    // the notice line, not in the error line.
    auth.answer(std::nullopt);
    EXPECT_EQ(screen.sendAgainButton()->label(), QStringLiteral("Send again"));
    EXPECT_EQ(screen.noticeLine()->text(), QStringLiteral("Sent. Check your inbox again."));
    EXPECT_FALSE(screen.errorLine()->isVisible());

    QTest::mouseClick(screen.sendAgainButton(), Qt::LeftButton);
    // A new attempt hides the old outcome at once, so an earlier success is not taken for the new
    // one.
    EXPECT_FALSE(screen.noticeLine()->isVisible());
    auth.answer(QStringLiteral("No connection. Please try again."));
    EXPECT_EQ(screen.noticeLine()->text(), QStringLiteral("No connection. Please try again."));
    // Even a failed resend is not shown in the red used for errors.
    EXPECT_NE(screen.noticeLine()->color(), QColor::fromRgba(0xFFEF4444));

    QTest::mouseClick(screen.otherAccountButton(), Qt::LeftButton);
    // Choosing another account simply signs the current one out.
    EXPECT_EQ(auth.calls.last(), QStringLiteral("signOut"));
}

TEST(EmailCodeScreen, AnAnswerAfterTheScreenWentChangesNothing)
{
    FakeAuthActions auth;
    auth.setState(AuthStatus::needsEmailConfirmation, 1);
    // Held by pointer, so that the test can destroy the screen while its calls are still open.
    auto screen = std::make_unique<EmailCodeScreen>(auth);
    screen->codeField()->setText(QStringLiteral("654321"));
    // Leaves two completions in the queue, first the one for the code and then the one for sending
    // again.
    screen->confirm();
    screen->sendAgain();
    screen.reset();
    // The answers go out in the same order, a failure for the code and a success for the resend,
    // so both outcomes are tried after the screen is gone.
    auth.answer(QStringLiteral("That code is not right."));
    auth.answer(std::nullopt);
    // There is nothing left to compare: what counts is that both completions could run without the
    // screen.
    SUCCEED();
}

} // namespace
} // namespace tav::accounts::ui::test
