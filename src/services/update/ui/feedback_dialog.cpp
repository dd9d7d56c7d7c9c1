/*
 * Shows a feedback form and, once the message has gone out, a short thank-you in its place. Both
 * pages are built at once in the same card, and one refresh step derives everything visible from
 * the status, the reply permission and the typed text. Typing, flipping the permission and each
 * change of status all end in that step. Sending goes through a function handed in by the caller,
 * whose answer may arrive after the dialog is gone. Success closes the dialog after a delay;
 * failure brings back the form with the text intact.
 */
#include "services/update/ui/feedback_dialog.h"

#include "services/update/ui/update_button.h"
#include "services/update/ui/update_view_rules.h"
#include "ui/buttons/tap_target.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/inputs/small_checkbox.h"
#include "ui/text/text_block.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tav::update::ui {

namespace {

constexpr int kWidth = 440;
constexpr int kMinLines = 4;
constexpr int kMaxLines = 6;
constexpr int kFieldPadding = 8;
// One fixed colour, the same in every theme.
const QColor kErrorRed = QColor::fromRgba(0xFFEF4444);

// The message field: text 13, 4 to 6 lines high (growing with the text), at most 4000
// characters; Tab leaves it instead of typing a tab.
class MessageField : public QPlainTextEdit
{
public:
    explicit MessageField(QWidget *parent)
        : QPlainTextEdit(parent)
    {
        setObjectName(QStringLiteral("feedbackText"));
        setPlaceholderText(QStringLiteral("What's on your mind?"));
        setTabChangesFocus(true);
        setFont(::tav::ui::bodyFont(13));
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Connected in the constructor and thus before any outside listener, so the text is cut
        // before others react to the same change.
        connect(this, &QPlainTextEdit::textChanged, this, [this] { keepLimit(); });
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, [this] { fitHeight(); });
        // An empty field has not reported a size change yet, so its first height is set by hand,
        // after the font it depends on.
        fitHeight();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // The theme is looked up at each showing; during construction the field's card is not yet
        // placed in the dialog that presents it.
        applyTheme();
        QPlainTextEdit::showEvent(event);
    }

private:
    // With a limit of 4000, pasting 4100 characters keeps the first 4000. Replacing the text also
    // clears the undo history.
    void keepLimit()
    {
        if (toPlainText().size() <= kFeedbackMaxLength)
            return;
        // What goes past the limit (typed or pasted) is cut off; the cursor stays at the end.
        QSignalBlocker blocker(this);
        setPlainText(toPlainText().left(kFeedbackMaxLength));
        moveCursor(QTextCursor::End);
        blocker.unblock();
        emit textChanged();
    }

    void fitHeight()
    {
        // A plain text document counts its size in lines.
        const double lines = document()->documentLayout()->documentSize().height();
        // One line still gives the height of four; nine lines give that of six, and the scroll bar
        // does the rest.
        const int shown = std::clamp(static_cast<int>(std::ceil(lines)), kMinLines, kMaxLines);
        const double lineHeight = QFontMetricsF(font()).lineSpacing();
        // Five lines of 17 pixels with a document margin of 4 give 85 + 8 + 16 + 2 = 111. The
        // padding must equal the one in the style sheet, or the last line is cut or leaves a gap.
        setFixedHeight(static_cast<int>(std::ceil(
            shown * lineHeight + 2 * document()->documentMargin() + 2 * kFieldPadding + 2)));
    }

    void applyTheme()
    {
        const ::tav::ui::AppTheme theme = ::tav::ui::appThemeOf(this);
        const QString accent = ::tav::ui::effectiveAccentColor(theme).name(QColor::HexArgb);
        // The toolkit's style sheet sets the fonts of text fields, so the font goes here too.
        setStyleSheet(QStringLiteral(
            "QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
            " padding: %5px 6px; selection-background-color: %4; font-family: \"%6\";"
            " font-size: 13px; }"
            "QPlainTextEdit:focus { border: 1.5px solid %4; }")
                          .arg(theme.palette.inputFill.name(QColor::HexArgb),
                              theme.palette.text.name(QColor::HexArgb),
                              theme.palette.border.name(QColor::HexArgb), accent)
                          .arg(kFieldPadding)
                          .arg(QLatin1String(::tav::ui::kBodyFontFamily)));
        // The style sheet has no rule for the placeholder, so its colour is set through the
        // palette.
        QPalette colors = palette();
        colors.setColor(QPalette::PlaceholderText, theme.palette.textMuted);
        colors.setColor(QPalette::Text, theme.palette.text);
        setPalette(colors);
    }
};

// The reply permission: a small box and its text; a click (or Space) on the row flips it.
class ReplyToggle : public ::tav::ui::TapTarget
{
public:
    // Takes over both widgets as children. A tap only calls `onTap`; the tick itself changes when
    // the dialog refreshes, so the box cannot drift from the dialog's own value.
    ReplyToggle(::tav::ui::SmallCheckbox *box, ::tav::ui::TextBlock *text,
        std::function<void()> onTap, QWidget *parent)
        : TapTarget(std::move(onTap), parent)
        , m_box(box)
    {
        setObjectName(QStringLiteral("replyToggle"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(8);
        box->setParent(this);
        text->setParent(this);
        row->addWidget(box, 0, Qt::AlignVCenter);
        row->addWidget(text, 1, Qt::AlignVCenter);
    }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        TapTarget::focusInEvent(event);
        // The row holds the keyboard focus, but the mark for it is drawn on the box.
        m_box->setFocusShown(true);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        TapTarget::focusOutEvent(event);
        m_box->setFocusShown(false);
    }

private:
    ::tav::ui::SmallCheckbox *m_box;
};

} // namespace

// Builds both pages before any signal is connected, and leaves it to the first refresh to hide the
// one not needed.
FeedbackDialog::FeedbackDialog(
    FeedbackSending sending, std::function<void()> close, QWidget *parent)
    : DialogCard(kWidth, 24, parent)
    , m_sending(std::move(sending))
    , m_close(std::move(close))
    , m_form(new QWidget(this))
    , m_sent(new QWidget(this))
{
    setObjectName(QStringLiteral("feedbackDialog"));
    column()->addWidget(m_form);
    column()->addWidget(m_sent);

    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(::tav::ui::dialogTitle(QStringLiteral("Tell us how it's going")));
    form->addSpacing(6);
    form->addWidget(::tav::ui::dialogExplanation(
        QStringLiteral("What you like, what you'd change. Goes straight to us.")));
    form->addSpacing(16);
    m_input = new MessageField(m_form);
    form->addWidget(m_input);
    form->addSpacing(10);
    m_box = new ::tav::ui::SmallCheckbox(m_reply);
    m_toggleText = new ::tav::ui::TextBlock(feedbackReplyText(m_reply, m_sending.accountEmail),
        ::tav::ui::bodyFont(12), 1.3,
        [](const ::tav::ui::AppTheme &theme) { return theme.palette.textSecondary; });
    m_toggle = new ReplyToggle(
        m_box, m_toggleText, [this] { toggleReply(); }, m_form);
    form->addWidget(m_toggle);
    form->addSpacing(10);
    m_error = new ::tav::ui::TextBlock(
        QStringLiteral(
            "That didn't go through. Are you online? Your text is still here, try again."),
        ::tav::ui::bodyFont(11.5), 1.4, [](const ::tav::ui::AppTheme &) { return kErrorRed; });
    m_error->setObjectName(QStringLiteral("feedbackError"));
    form->addWidget(m_error);
    form->addSpacing(6);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_notNow = new UpdateButton(
        QStringLiteral("Not now"), UpdateButton::Style::secondary,
        [this] {
            if (m_close)
                m_close();
        },
        m_form);
    m_notNow->setObjectName(QStringLiteral("notNow"));
    m_send = new UpdateButton(
        feedbackSendLabel(m_status), UpdateButton::Style::primary, [this] { send(); }, m_form);
    m_send->setObjectName(QStringLiteral("send"));
    buttons->addWidget(m_notNow);
    buttons->addWidget(m_send);
    form->addSpacing(4);
    form->addLayout(buttons);

    auto *sent = new QHBoxLayout(m_sent);
    sent->setContentsMargins(0, 8, 0, 8);
    sent->setSpacing(10);
    sent->addStretch(1);
    auto *check = new ::tav::ui::TextBlock(QString::fromUcs4(&kCheckIcon, 1),
        ::tav::ui::iconFont(20), 1.0,
        [](const ::tav::ui::AppTheme &theme) { return ::tav::ui::effectiveAccentColor(theme); });
    check->setObjectName(QStringLiteral("sentIcon"));
    sent->addWidget(check, 0, Qt::AlignVCenter);
    auto *thanks = new ::tav::ui::TextBlock(QStringLiteral("Got it — thank you."),
        ::tav::ui::bodyFont(14, 600), 1.3,
        [](const ::tav::ui::AppTheme &theme) { return theme.palette.text; });
    thanks->setObjectName(QStringLiteral("sentText"));
    sent->addWidget(thanks, 0, Qt::AlignVCenter);
    sent->addStretch(1);

    // Connected once every widget that refresh touches exists. The field's own limit was connected
    // earlier, so refresh finds text that is already cut.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the card goes on to the message field, so typing can start at once.
    setFocusProxy(m_input);
    refresh();
}

QString FeedbackDialog::text() const
{
    return m_input->toPlainText();
}

QString FeedbackDialog::replyText() const
{
    return m_toggleText->text();
}

void FeedbackDialog::toggleReply()
{
    m_reply = !m_reply;
    refresh();
}

// Asks the button's own rule again, here for the trimmed text, since the method can be called
// without the button. A missing sender also ends here, with the status unchanged.
void FeedbackDialog::send()
{
    const QString message = m_input->toPlainText().trimmed();
    if (!feedbackSendEnabled(m_status, message) || !m_sending.send)
        return;
    // Set before the sender is called: if it answers at once, the result must come after this
    // status and not be overwritten by it.
    setStatus(FeedbackStatus::schickt);
    QPointer<FeedbackDialog> self(this);
    // A dialog closed meanwhile only leaves the sender's log line behind.
    m_sending.send(m_reply, message, [self](bool sent) {
        if (!self)
            return;
        self->setStatus(sent ? FeedbackStatus::durch : FeedbackStatus::schiefgegangen);
        if (sent) {
            // The dialog is the timer's context, so its destruction cancels the pending close.
            QTimer::singleShot(self->m_sending.closeAfterSentMs, self.data(), [self] {
                if (self && self->m_close)
                    self->m_close();
            });
        }
    });
}

void FeedbackDialog::setStatus(FeedbackStatus status)
{
    if (status == m_status)
        return;
    // Read before refresh, which hides or disables controls and can thereby move the focus. With
    // no focused widget at all the answer is false, and the keyboard is not pulled in from
    // elsewhere.
    const bool hadFocus = m_form->isAncestorOf(QApplication::focusWidget());
    m_status = status;
    refresh();
    // Back from sending, the keyboard returns to the text for another try.
    if (status == FeedbackStatus::schiefgegangen && hadFocus && !m_input->hasFocus())
        m_input->setFocus(Qt::OtherFocusReason);
}

// Sets every state-dependent widget anew from the fields, so it can be called at any time and any
// number of times. New state belongs here rather than in the handlers.
void FeedbackDialog::refresh()
{
    const bool sent = m_status == FeedbackStatus::durch;
    m_form->setVisible(!sent);
    m_sent->setVisible(sent);
    m_box->setTicked(m_reply);
    m_toggleText->setText(feedbackReplyText(m_reply, m_sending.accountEmail));
    m_error->setVisible(m_status == FeedbackStatus::schiefgegangen);
    m_send->setLabel(feedbackSendLabel(m_status));
    m_send->setEnabled(feedbackSendEnabled(m_status, m_input->toPlainText()));
    // The proxy doubles as a mark that this was not done yet; later calls find none and skip the
    // block.
    if (sent && focusProxy()) {
        // The thanks hold no control; the card keeps the keyboard, so Escape still closes.
        const bool hadFocus = isAncestorOf(QApplication::focusWidget());
        // Removed before setFocus, which would otherwise pass the focus on to the input on the
        // hidden page.
        setFocusProxy(nullptr);
        if (hadFocus)
            setFocus(Qt::OtherFocusReason);
    }
    // The two pages and the error line differ in height, so the surrounding layout has to ask for
    // the size again.
    updateGeometry();
}

::tav::ui::BlurredDialog *openFeedbackDialog(QWidget *context, FeedbackSending sending)
{
    return ::tav::ui::showBlurredDialog(
        context, [sending = std::move(sending)](::tav::ui::BlurredDialog &dialog) {
            // "Not now" and the delayed close after sending both end here, and the presenter may
            // be closed or destroyed by then. The guarded pointer covers the one case, isClosed
            // the other.
            QPointer<::tav::ui::BlurredDialog> presenter(&dialog);
            return new FeedbackDialog(sending, [presenter] {
                if (presenter && !presenter->isClosed())
                    presenter->close();
            });
        });
}

} // namespace tav::update::ui
