#pragma once

#include "services/update/feedback_rules.h"
#include "ui/dialogs/dialog_card.h"

#include <functional>
#include <optional>

class QPlainTextEdit;

namespace tav::ui {
class BlurredDialog;
class SmallCheckbox;
class TextBlock;
} // namespace tav::ui

namespace tav::update::ui {

class UpdateButton;

// What the feedback dialog needs from outside: the post itself and the signed-in server
// account's address for the reply toggle.
struct FeedbackSending
{
    // Posts the message (trimmed) with the reply permission; done gets true once it arrived.
    // Without the permission the post must go without any token.
    std::function<void(bool reply, const QString &text, std::function<void(bool)> done)> send;
    std::optional<QString> accountEmail;
    // How long the thanks stay before the dialog closes itself.
    int closeAfterSentMs = kFeedbackSentCloseMs;
};

// "Tell us how it's going": a message of up to 4000 characters and the permission to reply,
// sent to the vendor. A failed post keeps the text for another try; a sent one shows the thanks
// and closes the dialog shortly after.
class FeedbackDialog : public ::tav::ui::DialogCard
{
    Q_OBJECT
public:
    FeedbackDialog(FeedbackSending sending, std::function<void()> close, QWidget *parent = nullptr);

    FeedbackStatus status() const { return m_status; }
    bool replyAllowed() const { return m_reply; }
    QString text() const;
    QString replyText() const;

    QPlainTextEdit *input() const { return m_input; }
    QWidget *replyToggle() const { return m_toggle; }
    UpdateButton *sendButton() const { return m_send; }
    UpdateButton *notNowButton() const { return m_notNow; }
    ::tav::ui::TextBlock *errorLine() const { return m_error; }

    void toggleReply();
    void send();

private:
    void setStatus(FeedbackStatus status);
    void refresh();

    FeedbackSending m_sending;
    std::function<void()> m_close;
    FeedbackStatus m_status = FeedbackStatus::schreiben;
    bool m_reply = true;
    QWidget *m_form;
    QWidget *m_sent;
    QPlainTextEdit *m_input;
    QWidget *m_toggle;
    ::tav::ui::SmallCheckbox *m_box;
    ::tav::ui::TextBlock *m_toggleText;
    ::tav::ui::TextBlock *m_error;
    UpdateButton *m_notNow;
    UpdateButton *m_send;
};

// Opens the feedback dialog over the window of the context; a click outside or "Not now"
// closes it and discards the text.
::tav::ui::BlurredDialog *openFeedbackDialog(QWidget *context, FeedbackSending sending);

} // namespace tav::update::ui
