/*
 * Lays out the e-mail code screen and connects it to AuthActions. An edit goes through
 * codeEdited() to confirm(), which sends a complete code; errors and the busy state come back
 * through the shared auth state, whose changes run refresh(). The resend message and its progress
 * are kept in the screen itself, so sendAgain() has to call refresh() on its own.
 */
#include "accounts/ui/sign_in/email_code_screen.h"

#include "accounts/ui/account/auth_actions.h"
#include "accounts/ui/sign_in/account_glyphs.h"
#include "accounts/ui/sign_in/sign_in_rules.h"
#include "ui/buttons/primary_button.h"
#include "ui/buttons/text_link_button.h"
#include "ui/layout/centred_column.h"
#include "ui/notices/notice_line.h"
#include "ui/text/text_block.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tav::accounts::ui {

namespace {

constexpr int kColumnWidth = 380;

// The mail icon above the title, in the accent colour.
class AccentGlyph : public QWidget
{
public:
    AccentGlyph(char32_t glyph, int size)
        : m_glyph(glyph)
        , m_size(size)
    {
        // Only the height is fixed, 36 for a glyph of 28; the width is left to the column.
        setFixedHeight(size + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        tav::ui::drawGlyph(painter, QRectF(rect()), m_glyph, m_size,
            tav::ui::effectiveAccentColor(tav::ui::appThemeOf(this)));
    }

private:
    char32_t m_glyph;
    int m_size;
};

// The code field: its own rounded box on the card colour, the outline in the accent while it
// has the keyboard.
class CodeField : public QLineEdit
{
public:
    CodeField()
    {
        // The native frame and the macOS focus ring are turned off because paintEvent draws its
        // own outline.
        setFrame(false);
        setAttribute(Qt::WA_MacShowFocusRect, false);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const tav::ui::AppTheme theme = tav::ui::appThemeOf(this);
        QPalette colors = palette();
        // The base class paints after the box below, so its background must be transparent or it
        // would cover the box.
        colors.setColor(QPalette::Base, Qt::transparent);
        colors.setColor(QPalette::Text, theme.palette.text);
        colors.setColor(QPalette::PlaceholderText, theme.palette.textMuted);
        // Setting a palette can itself cause a repaint, so it is set only when a colour differs;
        // otherwise painting could keep triggering itself.
        if (colors != palette())
            setPalette(colors);
        {
            // The inner scope ends this painter before QLineEdit opens its own, since a widget can
            // have only one active painter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // The box is inset by half the pen width, 0.75 with focus and 0.5 without, so that the
            // outline is not cut off at the edges.
            const double width = hasFocus() ? 1.5 : 1.0;
            painter.setPen(QPen(
                hasFocus() ? tav::ui::effectiveAccentColor(theme) : theme.palette.border, width));
            painter.setBrush(theme.palette.card);
            painter.drawRoundedRect(
                QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 8, 8);
        }
        QLineEdit::paintEvent(event);
    }
};

} // namespace

EmailCodeScreen::EmailCodeScreen(AuthActions &auth, QWidget *parent)
    : QWidget(parent)
    , m_auth(auth)
{
    QVBoxLayout *layout = tav::ui::centredColumn(this, kColumnWidth, 24);
    layout->addWidget(new AccentGlyph(kMailGlyph, 28));
    layout->addSpacing(10);
    layout->addWidget(new tav::ui::TextBlock(
        QStringLiteral("Check your email"), tav::ui::bodyFont(18, 700), 1.3,
        [](const tav::ui::AppTheme &theme) { return theme.palette.text; }, Qt::AlignHCenter));
    layout->addSpacing(8);
    // Read once, while the screen is built; refresh() does not update the address. Without an
    // account the text is made with an empty one.
    const auto account = m_auth.authState().value().account;
    m_sent = new tav::ui::TextBlock(
        codeSentText(account ? account->email : QString()), tav::ui::bodyFont(12), 1.6,
        [](const tav::ui::AppTheme &theme) { return theme.palette.textSecondary; },
        Qt::AlignHCenter);
    layout->addWidget(m_sent);
    layout->addSpacing(24);

    m_code = new CodeField;
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setPlaceholderText(QStringLiteral("······"));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    // With a limit of 6, a pasted "123 456" would be cut to "123 45" before the filter saw it.
    m_code->setMaxLength(64); // pasted text is filtered down to six digits
    // The toolkit's style sheet sets the fields' font; this field's own rule wins over it.
    m_code->setStyleSheet(QStringLiteral(
        "QLineEdit { background: transparent; border: none; font-family: \"JetBrains Mono\";"
        " font-size: 26px; font-weight: 700; letter-spacing: 12px; }"));
    m_code->setFixedHeight(64);
    m_code->setObjectName(QStringLiteral("codeField"));
    layout->addWidget(m_code);
    // textEdited fires for the user's edits but not for setText() or clear(), so the corrections
    // made in code do not call codeEdited() again.
    connect(m_code, &QLineEdit::textEdited, this, &EmailCodeScreen::codeEdited);
    connect(m_code, &QLineEdit::returnPressed, this, &EmailCodeScreen::confirm);
    layout->addSpacing(14);

    m_error = new tav::ui::NoticeLine(
        QString(), [](const tav::ui::AppTheme &) { return tav::ui::argb(0xFFEF4444); },
        kAlertGlyph);
    layout->addWidget(m_error);
    m_notice = new tav::ui::NoticeLine(
        QString(), [](const tav::ui::AppTheme &theme) { return theme.palette.textMuted; },
        kInfoGlyph);
    layout->addSpacing(8);
    layout->addWidget(m_notice);
    layout->addSpacing(14);

    m_confirm = new tav::ui::PrimaryButton(QStringLiteral("Confirm"), [this] { confirm(); });
    m_confirm->setBusyLabel(QStringLiteral("Checking…"));
    layout->addWidget(m_confirm);
    layout->addSpacing(16);

    auto *links = new QHBoxLayout;
    links->setSpacing(8);
    links->addStretch(1);
    // The handler is empty here because refresh(), called at the end of the constructor, installs
    // the real one.
    m_sendAgain = new tav::ui::TextLinkButton(QStringLiteral("Send again"), {});
    links->addWidget(m_sendAgain);
    auto *dot = new tav::ui::TextBlock(QStringLiteral("·"), tav::ui::bodyFont(12), 1.2,
        [](const tav::ui::AppTheme &theme) { return theme.palette.textMuted; });
    // Fixed to its own size so that the dot does not take up spare width between the two links.
    dot->setFixedSize(dot->sizeHint());
    links->addWidget(dot, 0, Qt::AlignVCenter);
    m_otherAccount = new tav::ui::TextLinkButton(
        QStringLiteral("Use a different account"), [this] { m_auth.signOut(); });
    links->addWidget(m_otherAccount);
    links->addStretch(1);
    layout->addLayout(links);

    connect(&m_auth.authState(), &NotifierBase::changed, this, [this] { refresh(); });
    // Shows what the auth state already holds, as the connection reports only later changes.
    refresh();
}

void EmailCodeScreen::refresh()
{
    const AuthState &state = m_auth.authState().value();
    m_error->setVisible(state.error.has_value());
    m_error->setText(state.error.value_or(QString()));
    m_notice->setVisible(m_noticeText.has_value());
    m_notice->setText(m_noticeText.value_or(QString()));
    m_confirm->setBusy(state.busy);
    m_sendAgain->setLabel(m_sending ? QStringLiteral("Sending…") : QStringLiteral("Send again"));
    // While a request is under way the link has no handler, so a second tap does not send another.
    m_sendAgain->setHandler(m_sending ? std::function<void()>() : [this] { sendAgain(); });
}

void EmailCodeScreen::codeEdited(const QString &text)
{
    const QString digits = filterCodeInput(text);
    // The field is corrected before confirm() runs, because confirm() reads the code from the
    // field and not from this argument.
    if (digits != text)
        m_code->setText(digits);
    if (digits.size() == kCodeLength)
        confirm();
}

void EmailCodeScreen::confirm()
{
    const auto code = confirmableCode(m_code->text());
    // One check at a time: the field's text reaching six digits and Enter do not both send.
    if (!code || m_confirming)
        return;
    // Set before the call: if the answer came at once, setting it afterwards would undo the
    // callback's reset and block every later check.
    m_confirming = true;
    // The answer may come after the screen is destroyed; the guarded pointer then turns it into a
    // no-op.
    QPointer<EmailCodeScreen> self(this);
    m_auth.confirmEmailCode(*code, [self](const std::optional<QString> &) {
        if (!self)
            return;
        self->m_confirming = false;
        // The callback's own argument is ignored and the shared state decides, so the error must
        // be in that state before the callback runs. On success the field keeps its text.
        if (self->m_auth.authState().value().error) {
            self->m_code->clear();
            self->m_code->setFocus(Qt::OtherFocusReason);
        }
    });
}

void EmailCodeScreen::sendAgain()
{
    // The flag is set and the old message dropped before the request goes out, so that an answer
    // arriving at once is not overwritten.
    m_sending = true;
    m_noticeText.reset();
    refresh();
    QPointer<EmailCodeScreen> self(this);
    m_auth.resendEmailCode([self](const std::optional<QString> &failure) {
        if (!self)
            return;
        self->m_sending = false;
        // No value means success. A failure text takes the same muted notice line, not the red
        // error line, which belongs to the auth state.
        self->m_noticeText = failure.value_or(QStringLiteral("Sent. Check your inbox again."));
        self->refresh();
    });
}

void EmailCodeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on each show, so returning to the screen puts the keyboard back in the code field.
    m_code->setFocus(Qt::OtherFocusReason);
}

void EmailCodeScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), tav::ui::appThemeOf(this).palette.page);
}

} // namespace tav::accounts::ui
