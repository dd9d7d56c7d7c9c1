// Gallery pages of the account screens: sign-up, sign-in, the e-mail code screen, the account
// dialogs and the session notices.

#include "accounts/ui/account/account_dialog.h"
#include "accounts/ui/account/auth_actions.h"
#include "accounts/ui/account/connect_server_dialog.h"
#include "accounts/ui/session/removed_space_badge.h"
#include "accounts/ui/session/session_notice_dialogs.h"
#include "accounts/ui/sign_in/email_code_screen.h"
#include "accounts/ui/sign_in/sign_in_screen.h"
#include "accounts/ui/sign_in/terms_consent_line.h"
#include "gallery.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/dialogs/dialog_password_field.h"
#include "ui/inputs/auth_text_field.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace tav::accounts;
using namespace tav::accounts::ui;

namespace {

// A sign-in side that answers nothing: the pages show states, not flows.
class StillAuth : public AuthActions
{
public:
    // The state is fixed at construction: no override below sets m_state again, so a page keeps
    // the state it was built with however its screen is used.
    explicit StillAuth(AuthState state) { m_state.set(std::move(state)); }
    const tav::Notifier<AuthState> &authState() const override { return m_state; }
    void signIn(const QString &, const QString &, bool) override { }
    void createAccount(const QString &, const QString &, const QString &, bool) override { }
    void clearAuthError() override { }
    // The TextDone argument is dropped here and in the other overrides that take one, so a screen
    // that calls them gets neither success nor an error text back.
    void confirmEmailCode(const QString &, TextDone) override { }
    void resendEmailCode(TextDone) override { }
    void signOut() override { }
    void changePassword(const QString &, const QString &, TextDone) override { }
    void deleteAccount(const QString &, TextDone) override { }
    void connectProfileToServer(const QString &, TextDone) override { }

private:
    tav::Notifier<AuthState> m_state;
};

// Sets the status alone; the other fields keep their defaults. Pages add account, accounts, error
// or busy to the result before handing it to StillAuth, which takes its own copy or moves it in.
AuthState stateOf(AuthStatus status)
{
    AuthState state;
    state.status = status;
    return state;
}

// Pass false for an account whose address still waits for its code, as accounts_email_code does.
// The other values are fixed, so the pages that use Ann agree on her name and address.
Account ann(bool confirmed = true)
{
    return Account {QStringLiteral("1765870000000000"), QStringLiteral("Ann Example"),
        QStringLiteral("ann@example.com"), tav::DateTime(), confirmed, true};
}

// The actions live as long as the page.
StillAuth *authFor(QWidget *page, AuthState state)
{
    auto *auth = new StillAuth(std::move(state));
    // StillAuth is not parented to the page, so this connection is what frees it. The page must
    // not be null, and nothing may use the returned pointer once the page is gone.
    QObject::connect(page, &QObject::destroyed, [auth] { delete auth; });
    return auth;
}

// A window with some application-like content behind a dialog.
class Backdrop : public QWidget
{
protected:
    // The theme is looked up on every paint, so the backdrop follows a theme that is set after the
    // window was created.
    void paintEvent(QPaintEvent *) override
    {
        const tav::ui::AppTheme theme = tav::ui::appThemeOf(this);
        QPainter painter(this);
        painter.fillRect(rect(), theme.palette.page);
        painter.fillRect(QRect(0, 0, 200, height()), theme.palette.panel);
        painter.setPen(theme.palette.text);
        painter.setFont(tav::ui::headingFont(18, 700));
        // Baselines lie 60 units apart: i = 0 gives y 60 and "Board 1", i = 4 gives y 300 and
        // "Board 5". That fits the lowest dialog page, which is 440 high. The x of 230 leaves 30
        // units beside the 200-unit panel.
        for (int i = 0; i < 5; ++i)
            painter.drawText(QPoint(230, 60 + 60 * i), QStringLiteral("Board %1").arg(i + 1));
    }
};

// The window gets its size and is shown before open runs, so the dialog meets a visible window
// with its final geometry. The callback runs before this function returns, which is why lambdas
// passed to it need not outlive the call.
QWidget *withDialog(QSize size, const std::function<void(QWidget *)> &open)
{
    auto *window = new Backdrop;
    window->resize(size);
    window->show();
    open(window);
    return window;
}

} // namespace

GALLERY_PAGE(accounts_sign_up, 520, 760)
{
    // The state lists no accounts here, while both sign-in pages list Ann.
    auto *screen = new SignInScreen(*new StillAuth(stateOf(AuthStatus::signedOut)));
    screen->nameField()->lineEdit()->setText(QStringLiteral("Ann Example"));
    screen->signUpEmailField()->lineEdit()->setText(QStringLiteral("ann@example.com"));
    screen->passwordField()->lineEdit()->setText(QStringLiteral("a password"));
    return screen;
}

GALLERY_PAGE(accounts_sign_in, 520, 620)
{
    AuthState state = stateOf(AuthStatus::signedOut);
    state.accounts = {ann()};
    // The error has to be in the state from the start: signIn does nothing in StillAuth, so no
    // attempt made on the page could produce it.
    state.error = QStringLiteral("Wrong email or password.");
    auto *auth = new StillAuth(state);
    auto *screen = new SignInScreen(*auth);
    screen->signInEmailField()->lineEdit()->setText(QStringLiteral("ann@example.com"));
    return screen;
}

GALLERY_PAGE(accounts_sign_in_busy, 520, 620)
{
    AuthState state = stateOf(AuthStatus::signedOut);
    state.accounts = {ann()};
    // Busy is set by hand for the same reason, and it stays set because no answer ever arrives to
    // clear it.
    state.busy = true;
    auto *screen = new SignInScreen(*new StillAuth(state));
    screen->signInEmailField()->lineEdit()->setText(QStringLiteral("ann@example.com"));
    screen->passwordField()->lineEdit()->setText(QStringLiteral("a password"));
    return screen;
}

GALLERY_PAGE(accounts_email_code, 520, 620)
{
    AuthState state = stateOf(AuthStatus::needsEmailConfirmation);
    // The account and its entry in the list are both unconfirmed, so the two places that describe
    // Ann do not contradict each other.
    state.account = ann(false);
    state.accounts = {ann(false)};
    state.error = QStringLiteral("That code is not right. 2 tries left.");
    auto *screen = new EmailCodeScreen(*new StillAuth(state));
    screen->codeField()->setText(QStringLiteral("1234"));
    return screen;
}

GALLERY_PAGE(accounts_change_password, 720, 520)
{
    return withDialog({720, 520}, [](QWidget *window) {
        AuthState state = stateOf(AuthStatus::signedIn);
        state.account = ann();
        auto *dialog = AccountDialog::open(
            window, *authFor(window, state), AccountDialogMode::changePassword);
        // The cast gives null if the dialog holds content of another type, and the lines below use
        // the pointer unchecked. Keep the type in step with what AccountDialog::open creates.
        auto *content = qobject_cast<AccountDialog *>(dialog->content());
        content->firstField()->setText(QStringLiteral("old password"));
        content->newField()->setText(QStringLiteral("new password"));
        // Differs from the new password in its last letter, t instead of d, so the two entries do
        // not match when the form is submitted.
        content->repeatField()->setText(QStringLiteral("new passwort"));
        // Must come after the three fields are filled, since it works on what they hold at that
        // moment. Even if the request went through, StillAuth::changePassword would leave the
        // state untouched.
        content->submit();
    });
}

GALLERY_PAGE(accounts_delete_account, 720, 480)
{
    return withDialog({720, 480}, [](QWidget *window) {
        AuthState state = stateOf(AuthStatus::signedIn);
        state.account = ann();
        AccountDialog::open(window, *authFor(window, state), AccountDialogMode::deleteAccount);
    });
}

GALLERY_PAGE(accounts_connect_server, 720, 440)
{
    return withDialog({720, 440}, [](QWidget *window) {
        AuthState state = stateOf(AuthStatus::signedIn);
        state.account = ann();
        ConnectServerDialog::open(window, *authFor(window, state), {});
    });
}

GALLERY_PAGE(accounts_session_ended, 720, 440)
{
    return withDialog({720, 440}, [](QWidget *window) {
        tav::ui::showBlurredDialog(
            window,
            [](tav::ui::BlurredDialog &dialog) { return new SessionEndedDialog({}, &dialog); }, {},
            false);
    });
}

GALLERY_PAGE(accounts_removed_from_space, 720, 520)
{
    return withDialog({720, 520}, [](QWidget *window) {
        auto *dialog = tav::ui::showBlurredDialog(
            window,
            [](tav::ui::BlurredDialog &dialog) {
                // The quotes and angle brackets show whether the name is treated as plain text: a
                // label reading it as rich text would take <team> for a tag and not display it.
                return new RemovedFromSpaceDialog(
                    QStringLiteral("Design \"Q3\" <team>"), {}, &dialog);
            },
            {}, false);
        // The badge as it rests after its animation.
        auto *content = qobject_cast<RemovedFromSpaceDialog *>(dialog->content());
        // Jumps straight to 1400 ms instead of waiting; Qt limits the value to the animation's
        // total duration, so a shorter animation lands on its end.
        content->badge()->animation()->setCurrentTime(1400);
    });
}
