/*
 * Builds one form that holds the fields of both modes and shows or hides them as the mode and the
 * controller's state change. Input goes from submit through the local checks to the controller's
 * signIn or createAccount; the outcome comes back through the authState notifier, which runs
 * refresh. That method derives texts, visibility, busy state and error from m_choice, m_localError
 * and the controller's state, so code that changes one of the two members has to call it
 * afterwards. The password field serves both modes, while each mode has its own e-mail field.
 */
#include "accounts/ui/sign_in/sign_in_screen.h"

#include "accounts/ui/account/auth_actions.h"
#include "accounts/ui/sign_in/account_glyphs.h"
#include "accounts/ui/sign_in/stay_signed_in_row.h"
#include "accounts/ui/sign_in/terms_consent_line.h"
#include "ui/buttons/glyph_button.h"
#include "ui/buttons/primary_button.h"
#include "ui/buttons/text_link_button.h"
#include "ui/inputs/auth_text_field.h"
#include "ui/layout/centred_column.h"
#include "ui/notices/notice_line.h"
#include "ui/text/text_block.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tav::accounts::ui {

namespace {

constexpr int kColumnWidth = 360;

// The part in a holder with the gap below it, so that a hidden part takes its gap along.
QWidget *spaced(QWidget *part, int gap)
{
    // Callers hide the holder, which they reach through the part's parentWidget(); hiding the part
    // alone would leave the margin standing. The holder is made without a parent and belongs to
    // the widget whose layout takes it in.
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, gap);
    layout->addWidget(part);
    return holder;
}

QColor errorRed(const tav::ui::AppTheme &)
{
    return tav::ui::argb(0xFFEF4444);
}

} // namespace

SignInScreen::SignInScreen(AuthActions &auth, QWidget *parent)
    : QWidget(parent)
    , m_auth(auth)
{
    using tav::ui::AuthTextField;
    // The text passed in is ignored, because submit reads all the fields itself.
    const auto submitOnEnter = [this](const QString &) { submit(); };

    QVBoxLayout *layout = tav::ui::centredColumn(this, kColumnWidth, 24);

    auto *wordmark = new tav::ui::TextBlock(
        QStringLiteral("tavrino"), tav::ui::headingFont(22, 700), 1.2,
        [](const tav::ui::AppTheme &theme) { return theme.palette.text; }, Qt::AlignHCenter);
    layout->addWidget(wordmark);
    layout->addSpacing(8);
    m_title = new tav::ui::TextBlock(
        QString(), tav::ui::bodyFont(18, 700), 1.3,
        [](const tav::ui::AppTheme &theme) { return theme.palette.text; }, Qt::AlignHCenter);
    layout->addWidget(m_title);
    layout->addSpacing(28);

    // Every field gets its own holder, which refresh relies on when it hides parentWidget(). The
    // calls add to the layout at once, so their order is the order on screen.
    auto field = [&](const QString &hint, char32_t icon, bool obscure, Qt::InputMethodHints keys,
                     QWidget *trailing = nullptr) {
        AuthTextField::Options options;
        options.hint = hint;
        options.icon = icon;
        options.obscure = obscure;
        options.keyboardType = keys;
        options.onSubmitted = submitOnEnter;
        options.trailing = trailing;
        auto *made = new AuthTextField(options);
        layout->addWidget(spaced(made, 12));
        return made;
    };
    m_name = field(QStringLiteral("Name"), kUserGlyph, false, Qt::ImhNone);
    m_signUpEmail = field(QStringLiteral("Email"), kMailGlyph, false, Qt::ImhEmailCharactersOnly);
    m_signInEmail = field(QStringLiteral("Email"), kMailGlyph, false, Qt::ImhEmailCharactersOnly);
    // Made before the password field, which takes it as its trailing part.
    m_visibility = new tav::ui::GlyphButton(
        kEyeGlyph, 16, [this] { setPasswordVisible(!m_passwordVisible); });
    // A pointer switch: Tab goes from the password straight on to its repetition.
    m_visibility->setFocusPolicy(Qt::NoFocus);
    m_password
        = field(QStringLiteral("Password"), kLockGlyph, true, Qt::ImhHiddenText, m_visibility);
    m_repeat = field(QStringLiteral("Repeat password"), kLockGlyph, true, Qt::ImhHiddenText);

    // The row only reports the wanted value; the tick changes through the setValue call made here.
    m_stay = new StaySignedInRow(true, [this](bool value) {
        m_staySignedIn = value;
        m_stay->setValue(value);
    });
    layout->addSpacing(2);
    layout->addWidget(m_stay);
    layout->addSpacing(12);
    // A change of consent drops the local error, which may have been about the consent. refresh
    // then shows the controller's error if there still is one.
    m_terms = new TermsConsentLine(false, [this](bool value) {
        m_termsAccepted = value;
        m_terms->setAccepted(value);
        m_localError.reset();
        refresh();
    });
    layout->addWidget(spaced(m_terms, 12));
    m_error = new tav::ui::NoticeLine(QString(), errorRed, kAlertGlyph);
    layout->addWidget(spaced(m_error, 12));
    m_primary = new tav::ui::PrimaryButton(QString(), [this] { submit(); });
    layout->addWidget(m_primary);
    layout->addSpacing(20);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addStretch(1);
    m_switchPrompt = new tav::ui::TextBlock(QString(), tav::ui::bodyFont(12), 1.3,
        [](const tav::ui::AppTheme &theme) { return theme.palette.textMuted; });
    m_switchPrompt->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bottom->addWidget(m_switchPrompt, 0, Qt::AlignVCenter);
    m_switchLink = new tav::ui::TextLinkButton(QString(), {});
    bottom->addWidget(m_switchLink, 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    layout->addLayout(bottom);

    // With this as the context the connection ends together with the screen. The refresh that
    // follows fills the texts left empty above and hides the fields of the other mode.
    connect(&m_auth.authState(), &NotifierBase::changed, this, [this] { refresh(); });
    refresh();
}

SignInMode SignInScreen::mode() const
{
    // Until the user picks a mode it follows the account list: 0 accounts give sign-up, and a
    // first account that appears while the form is open turns it into sign-in.
    return signInModeFor(m_choice, m_auth.authState().value().accounts.size());
}

void SignInScreen::setPasswordVisible(bool visible)
{
    m_passwordVisible = visible;
    // One switch drives both fields, so the password and its repetition are hidden or readable
    // together.
    m_password->setObscure(!visible);
    m_repeat->setObscure(!visible);
    m_visibility->setGlyph(visible ? kEyeOffGlyph : kEyeGlyph);
}

void SignInScreen::refresh()
{
    const AuthState &state = m_auth.authState().value();
    const SignInMode shown = mode();
    const bool signUp = shown == SignInMode::signUp;
    m_title->setText(signInTitle(shown));
    m_name->parentWidget()->setVisible(signUp);
    m_signUpEmail->parentWidget()->setVisible(signUp);
    m_signInEmail->parentWidget()->setVisible(!signUp);
    m_repeat->parentWidget()->setVisible(signUp);
    m_terms->parentWidget()->setVisible(signUp);

    // A local error covers the controller's error until it is reset.
    const std::optional<QString> error = m_localError ? m_localError : state.error;
    m_error->parentWidget()->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));

    m_primary->setLabel(signInPrimaryLabel(shown));
    m_primary->setBusy(state.busy);
    m_switchPrompt->setText(signInSwitchPrompt(shown));
    // The prompt has a fixed size policy, so its size must follow each new text; "Already have an
    // account?" needs more room than "New to Tavrino?".
    m_switchPrompt->setFixedSize(m_switchPrompt->sizeHint());
    m_switchLink->setLabel(signInSwitchLink(shown));
    // While a request runs the link has an empty handler, so a tap cannot change the mode under
    // it.
    m_switchLink->setHandler(state.busy ? std::function<void()>() : [this] { switchMode(); });

    // A form no longer on screen (the code screen has taken its place) leaves the keyboard to
    // what is shown.
    if (m_shownMode != shown) {
        // m_shownMode starts empty, so the first refresh, called from the constructor, only
        // records the mode; showEvent places the keyboard later.
        m_shownMode = shown;
        if (isVisible())
            focusFirstField();
    }
    // Acts only on a change of error, so a refresh for another reason, such as busy ending, does
    // not pull the keyboard away from where the user is typing. It comes after the mode block so
    // that the field of a new error wins over the first field.
    if (error != m_markedError) {
        m_markedError = error;
        if (error && isVisible())
            markFieldOf(*error);
    }
}

void SignInScreen::markFieldOf(const QString &error)
{
    tav::ui::AuthTextField *field = nullptr;
    switch (fieldOfSignInError(error)) {
    case SignInField::none:
        return;
    case SignInField::name:
        field = m_name;
        break;
    case SignInField::email:
        field = mode() == SignInMode::signUp ? m_signUpEmail : m_signInEmail;
        break;
    case SignInField::password:
        field = m_password;
        break;
    case SignInField::repeat:
        field = m_repeat;
        break;
    }
    // The error may be about a field the current mode hides, such as the repetition during
    // sign-in. isVisibleTo looks at the parents up to this screen only, so the hidden holder
    // counts.
    if (!field->isVisibleTo(this))
        return;
    field->lineEdit()->setFocus(Qt::OtherFocusReason);
    field->lineEdit()->selectAll();
}

void SignInScreen::focusFirstField()
{
    // The form's first field takes the keyboard, as when the form is first shown.
    (mode() == SignInMode::signUp ? m_name : m_signInEmail)
        ->lineEdit()
        ->setFocus(Qt::OtherFocusReason);
}

void SignInScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on each showing, so a form that comes back starts at its first field, even if an error
    // had marked another one.
    focusFirstField();
}

void SignInScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), tav::ui::appThemeOf(this).palette.page);
}

void SignInScreen::submit()
{
    const SignInMode shown = mode();
    const QString password = m_password->text();
    // Assigned even when there is no error, which clears the message of an earlier try before
    // refresh draws the form.
    m_localError = signInLocalError(shown, m_termsAccepted, password, m_repeat->text());
    refresh();
    if (m_localError)
        return;
    // The outcome is not read here; refresh picks it up from authState.
    if (shown == SignInMode::signIn)
        m_auth.signIn(m_signInEmail->text(), password, m_staySignedIn);
    else
        m_auth.createAccount(m_signUpEmail->text(), m_name->text(), password, m_staySignedIn);
}

void SignInScreen::switchMode()
{
    // Takes the opposite of the mode on screen, even if that came from the account count, and
    // keeps it as the choice: with 0 accounts the first switch stores signIn.
    m_choice = otherMode(mode());
    m_localError.reset();
    m_termsAccepted = false;
    m_terms->setAccepted(false);
    // Passwords and consent do not carry over to the other mode; the name and both e-mails stay in
    // their fields.
    m_password->lineEdit()->clear();
    m_repeat->lineEdit()->clear();
    // Comes after the local values are reset, so a refresh set off by it already sees the new
    // mode. The call below updates the form even when the controller had nothing to clear.
    m_auth.clearAuthError();
    refresh();
}

} // namespace tav::accounts::ui
