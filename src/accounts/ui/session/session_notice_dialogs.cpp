/*
 * Builds two notices, each a card with one button that calls the close function handed in by the
 * creator. The constructors fill the card's column from top to bottom and direct the keyboard to
 * the button. The dialogs neither close themselves nor change any account state: what the button
 * does depends on that function.
 */
#include "accounts/ui/session/session_notice_dialogs.h"

#include "accounts/ui/session/removed_space_badge.h"
#include "accounts/ui/session/session_notice_rules.h"
#include "accounts/ui/sign_in/account_glyphs.h"
#include "ui/buttons/text_action_button.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/text/text_block.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tav::accounts::ui {

namespace {

// The theme is read from owner once, while the button is built. An empty close function is allowed
// and makes the button do nothing.
tav::ui::TextActionButton *accentButton(
    const QString &label, QWidget *owner, std::function<void()> close)
{
    return new tav::ui::TextActionButton(
        label, tav::ui::appThemeOf(owner),
        [close] {
            if (close)
                close();
        },
        true);
}

// A notice has one button, and only it closes the notice: the keyboard starts on it, so that
// Enter or Space answers the notice as soon as it shows.
void takeKeysOnButton(QWidget *card, tav::ui::TextActionButton *button)
{
    // With the proxy in place, focus given to the card goes on to the button, so a presenter needs
    // to focus only the card.
    card->setFocusPolicy(Qt::StrongFocus);
    card->setFocusProxy(button);
}

} // namespace

SessionEndedDialog::SessionEndedDialog(std::function<void()> close, QWidget *parent)
    : tav::ui::DialogCard(400, 24, parent)
{
    QVBoxLayout *layout = column();
    auto *titleRow = new QHBoxLayout;
    // The icon is painted in the space left of the title.
    titleRow->setContentsMargins(28, 0, 0, 0);
    titleRow->addWidget(tav::ui::dialogTitle(QStringLiteral("Please sign in again")));
    layout->addLayout(titleRow);
    layout->addSpacing(10);
    layout->addWidget(new tav::ui::TextBlock(
        QStringLiteral("Your session has ended, so syncing is paused. Everything on this "
                       "computer is untouched — sign in again from the settings and it picks up "
                       "where it left off."),
        tav::ui::bodyFont(12), 1.5,
        [](const tav::ui::AppTheme &theme) { return theme.palette.textSecondary; }));
    layout->addSpacing(20);
    m_button = accentButton(QStringLiteral("Got it"), parent, std::move(close));
    takeKeysOnButton(this, m_button);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_button);
    layout->addLayout(buttons);
}

void SessionEndedDialog::paintEvent(QPaintEvent *event)
{
    // The base class paints first, so the icon lands on top of whatever it draws.
    tav::ui::DialogCard::paintEvent(event);
    QPainter painter(this);
    const tav::ui::AppTheme theme = tav::ui::appThemeOf(this);
    // The square is 20 pixels wide and starts at 24, the number also given to DialogCard, while
    // the title is indented by 28. Change these together, or icon and title may overlap.
    tav::ui::drawGlyph(
        painter, QRectF(24, 24, 20, 20), kLeaveGlyph, 18, tav::ui::effectiveAccentColor(theme));
}

RemovedFromSpaceDialog::RemovedFromSpaceDialog(
    const QString &spaceName, std::function<void()> close, QWidget *parent)
    : tav::ui::DialogCard(440, 28, parent)
    , m_badge(new RemovedSpaceBadge)
{
    QVBoxLayout *layout = column();
    // The layout makes the badge a child of the card, which then deletes it together with its
    // animation.
    layout->addWidget(m_badge, 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    auto *title = new tav::ui::TextBlock(
        QStringLiteral("You were removed"), tav::ui::bodyFont(16, 700), 1.3,
        [](const tav::ui::AppTheme &theme) { return theme.palette.text; }, Qt::AlignHCenter);
    layout->addWidget(title);
    layout->addSpacing(8);
    m_text = new tav::ui::TextBlock(
        removedFromSpaceText(spaceName), tav::ui::bodyFont(12), 1.5,
        [](const tav::ui::AppTheme &theme) { return theme.palette.textSecondary; },
        Qt::AlignHCenter);
    layout->addWidget(m_text);
    layout->addSpacing(22);
    m_button = accentButton(QStringLiteral("Okay"), parent, std::move(close));
    takeKeysOnButton(this, m_button);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
}

} // namespace tav::accounts::ui
