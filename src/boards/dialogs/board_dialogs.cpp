/*
 * Builds three small pieces of window furniture: a confirmation, a one-line text prompt and a
 * short-lived notice. Both dialogs hand ui::showBlurredDialog a function that fills a card, and
 * their buttons reach the dialog through a QPointer. The confirmation only closes with true, and
 * its result handler then runs the caller's callback; the prompt asks its callback first and
 * closes if that agrees. The notice is no dialog but a label laid straight on the window, which
 * deletes itself on a timer.
 */
#include "boards/dialogs/board_dialogs.h"

#include "ui/buttons/text_link_button.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/dialogs/dialog_card.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/text/text_block.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tav::boards {

namespace {

constexpr QRgb kRed = 0xFFEF4444;

// The content of a confirmation: Enter confirms wherever the focus is inside it.
class ConfirmCard : public ui::DialogCard
{
public:
    ConfirmCard(std::function<void()> confirm)
        : ui::DialogCard(380, 24)
        , m_confirm(std::move(confirm))
    {
        // Lets the card itself hold the keyboard focus, which showConfirmDialog gives it, so key
        // presses arrive here before any button has been focused.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Repeats of a held key do not count: an Enter still down from opening the dialog would
        // otherwise confirm it unread.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && !event->isAutoRepeat()) {
            event->accept();
            m_confirm();
            return;
        }
        ui::DialogCard::keyPressEvent(event);
    }

private:
    std::function<void()> m_confirm;
};

// The small key cap of the hint row.
class KeyCap : public QWidget
{
public:
    explicit KeyCap(const QString &text, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_text(text)
    {
        const QFontMetricsF fm(ui::bodyFont(10));
        // Leaves 6 px beside the text and 2 px above and below it, rounded up so that a fractional
        // text width is not cut. The font must stay the one paintEvent draws with.
        setFixedSize(qCeil(fm.horizontalAdvance(m_text) + 12), qCeil(fm.height() + 4));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ui::AppTheme theme = ui::appThemeOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the middle of the 1 px pen on pixel centres, which keeps the
        // straight edges sharp and the whole line inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.setPen(QPen(theme.palette.border, 1));
        painter.drawPath(path);
        painter.setFont(ui::bodyFont(10));
        painter.setPen(theme.palette.textMuted);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

ui::TextLinkButton *button(const QString &label, bool red, std::function<void()> onTap)
{
    // Made without a parent; the layout it is added to gives it one, and with that an owner.
    auto *b = new ui::TextLinkButton(label, std::move(onTap));
    if (red)
        b->setColorRole([](const ui::AppTheme &) { return ui::argb(kRed); });
    else
        b->setColorRole([](const ui::AppTheme &theme) { return theme.palette.textMuted; });
    return b;
}

} // namespace

ui::BlurredDialog *showConfirmDialog(
    QWidget *context, const ConfirmTexts &texts, std::function<void()> onConfirm)
{
    // Held through a shared pointer, so copies of the result handler share one callback instead of
    // copying what it captured.
    auto done = std::make_shared<std::function<void()>>(std::move(onConfirm));
    return ui::showBlurredDialog(
        context,
        [texts](ui::BlurredDialog &dialog) -> QWidget * {
            QPointer<ui::BlurredDialog> presenter(&dialog);
            // Enter does not run onConfirm itself. It closes with true, as the red button does, so
            // the action has a single place to run: the result handler below.
            auto *card = new ConfirmCard([presenter] {
                if (presenter)
                    presenter->close(true);
            });
            QVBoxLayout *column = card->column();
            column->setSpacing(0);
            column->addWidget(ui::dialogTitle(texts.title));
            column->addSpacing(10);
            column->addWidget(new ui::TextBlock(texts.body, ui::bodyFont(13), 1.4,
                [](const ui::AppTheme &theme) { return theme.palette.textSecondary; }));
            if (texts.enterHint) {
                column->addSpacing(12);
                auto *hint = new QHBoxLayout;
                hint->setSpacing(6);
                hint->addWidget(new KeyCap(QStringLiteral("Enter")));
                auto *label = new ui::TextBlock(QStringLiteral("to confirm"), ui::bodyFont(10), 1.2,
                    [](const ui::AppTheme &theme) { return theme.palette.textMuted; });
                hint->addWidget(label, 1);
                column->addLayout(hint);
            }
            column->addSpacing(20);
            auto *buttons = new QHBoxLayout;
            buttons->addStretch(1);
            buttons->setSpacing(16);
            // Closes without a value, so the result handler finds no true and leaves onConfirm
            // alone.
            buttons->addWidget(button(QStringLiteral("Cancel"), false, [presenter] {
                if (presenter)
                    presenter->close();
            }));
            buttons->addWidget(button(texts.confirmLabel, true, [presenter] {
                if (presenter)
                    presenter->close(true);
            }));
            column->addLayout(buttons);
            // Waits for the next turn of the event loop, because the card is only being built here
            // and is not yet in the dialog. With the card as context, the call is dropped if the
            // card is deleted first.
            QTimer::singleShot(0, card, [card] { card->setFocus(Qt::OtherFocusReason); });
            return card;
        },
        [done](std::optional<QVariant> result) {
            // Three conditions: a value was given, it is true, and the caller passed a callback at
            // all. An empty std::function would throw when called.
            if (result && result->toBool() && *done)
                (*done)();
        });
}

ui::BlurredDialog *showTextPrompt(
    QWidget *context, const PromptTexts &texts, std::function<bool(const QString &)> onSubmit)
{
    auto submit = std::make_shared<std::function<bool(const QString &)>>(std::move(onSubmit));
    return ui::showBlurredDialog(context, [texts, submit](ui::BlurredDialog &dialog) {
        QPointer<ui::BlurredDialog> presenter(&dialog);
        auto *card = new ui::DialogCard(380, 24);
        QVBoxLayout *column = card->column();
        column->setSpacing(0);
        column->addWidget(ui::dialogTitle(texts.title));
        column->addSpacing(14);
        // Read from the dialog, since the field has no parent yet. The colours are written into
        // the style sheet once, so a later theme change does not reach an open prompt.
        const ui::AppTheme theme = ui::appThemeOf(&dialog);
        auto *field = new QLineEdit(texts.initialText);
        field->setObjectName(QStringLiteral("promptField"));
        field->setPlaceholderText(texts.hint);
        field->setFont(ui::bodyFont(13));
        field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px "
                                            "solid %3; border-radius: 6px; padding: 6px 8px; }"
                                            "QLineEdit:focus { border-color: %4; }")
                                 .arg(theme.palette.inputFill.name(QColor::HexArgb),
                                     theme.palette.text.name(QColor::HexArgb),
                                     theme.palette.border.name(QColor::HexArgb),
                                     ui::effectiveAccentColor(theme).name(QColor::HexArgb)));
        column->addWidget(field);
        column->addSpacing(20);
        // Shared by Enter and the confirming button. When submit answers false the prompt stays
        // open with its text untouched, so the user can correct it.
        const auto confirm = [presenter, field, submit] {
            if (presenter && (*submit)(field->text()))
                presenter->close(true);
        };
        QObject::connect(field, &QLineEdit::returnPressed, field, confirm);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->setSpacing(16);
        buttons->addWidget(button(QStringLiteral("Cancel"), false, [presenter] {
            if (presenter)
                presenter->close();
        }));
        auto *ok = new ui::TextLinkButton(texts.confirmLabel, confirm);
        buttons->addWidget(ok);
        column->addLayout(buttons);
        // Selecting the initial text means that typing replaces it, while an arrow key keeps it
        // for editing.
        QTimer::singleShot(0, field, [field] {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        });
        return static_cast<QWidget *>(card);
    });
}

QWidget *showCardCopied(QWidget *context)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    // deleteLater leaves an old notice in place until control returns to the event loop; the new
    // one is raised above it meanwhile.
    for (QWidget *old : window->findChildren<QWidget *>(QStringLiteral("cardCopiedNotice")))
        old->deleteLater();
    const ui::AppTheme theme = ui::appThemeOf(context);
    auto *notice = new QLabel(QStringLiteral("Card copied"), window);
    notice->setObjectName(QStringLiteral("cardCopiedNotice"));
    notice->setFont(ui::bodyFont(12));
    notice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    notice->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 8px; padding: 0 14px; }")
            .arg(theme.palette.bar.name(QColor::HexArgb), theme.palette.text.name(QColor::HexArgb),
                theme.palette.border.name(QColor::HexArgb)));
    // Clicks pass through to whatever lies under the notice.
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->resize(220, 40);
    // Centred, 24 px above the bottom edge: in a window of 1000 x 700 it lands at x = (1000 - 220)
    // / 2 = 390 and y = 700 - 40 - 24 = 636. This is worked out once, so the notice does not
    // follow a resize.
    notice->move((window->width() - 220) / 2, window->height() - 40 - 24);
    notice->show();
    notice->raise();
    // The notice is the timer's context too, so nothing fires if a newer notice or the closing
    // window has deleted it before the second is over.
    QTimer::singleShot(1000, notice, &QObject::deleteLater);
    return notice;
}

} // namespace tav::boards
