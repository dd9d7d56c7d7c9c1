#pragma once

// The small dialogs of the board page and the sidebar's board list: confirmations, a one-line
// text prompt, and the "Card copied" notice. Each acts through its callbacks only; the caller
// checks its ids against the stored records when the answer comes.

#include <QString>

#include <functional>

class QWidget;

namespace tav::ui {
class BlurredDialog;
}

namespace tav::boards {

struct ConfirmTexts
{
    QString title;
    QString body;
    QString confirmLabel = QStringLiteral("Delete");
    // The "Enter to confirm" hint row under the body.
    bool enterHint = false;
};

// A modal confirmation: "Cancel" before the red confirming button; Enter confirms, Escape and a
// click beside it cancel.
ui::BlurredDialog *showConfirmDialog(
    QWidget *context, const ConfirmTexts &texts, std::function<void()> onConfirm);

struct PromptTexts
{
    QString title;
    QString hint;
    QString initialText;
    QString confirmLabel;
};

// A modal one-line prompt. The submit callback gets the text exactly as typed (on the confirming
// button and on Enter) and answers whether the dialog closes.
ui::BlurredDialog *showTextPrompt(
    QWidget *context, const PromptTexts &texts, std::function<bool(const QString &)> onSubmit);

// The "Card copied" notice: a floating bar 220 px wide near the bottom of the window for one
// second; a notice still showing goes first.
QWidget *showCardCopied(QWidget *context);

} // namespace tav::boards
