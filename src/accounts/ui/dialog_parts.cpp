/*
 * Builds the shared pieces of the account dialogs, so that their fonts, colours and button row
 * match. Text colours are passed as functions of the theme, not as fixed values. The pieces are
 * created without a parent, so the caller has to place them in a layout that takes them over.
 */
#include "accounts/ui/dialog_parts.h"

#include "accounts/ui/text_link_button.h"
#include "ui/colors.h"
#include "ui/typography.h"

#include <QBoxLayout>

namespace tav::accounts::ui {

TextBlock *dialogTitle(const QString &text)
{
    return new TextBlock(text, tav::ui::bodyFont(15, 700), 1.3,
        [](const tav::ui::AppTheme &theme) { return theme.palette.text; });
}

TextBlock *dialogExplanation(const QString &text, Qt::Alignment alignment)
{
    return new TextBlock(
        text, tav::ui::bodyFont(11.5), 1.5,
        [](const tav::ui::AppTheme &theme) { return theme.palette.textMuted; }, alignment);
}

TextBlock *dialogErrorText()
{
    auto *error = new TextBlock(QString(), tav::ui::bodyFont(11.5), 1.4,
        [](const tav::ui::AppTheme &) { return tav::ui::argb(0xFFEF4444); });
    // Starts hidden and empty; the dialog must set the text and show it when there is a failure.
    error->hide();
    return error;
}

TextLinkButton *dialogCancelButton(std::function<void()> onTap)
{
    auto *cancel = new TextLinkButton(QStringLiteral("Cancel"), std::move(onTap));
    cancel->setColorRole(
        [](const tav::ui::AppTheme &theme) { return theme.palette.textSecondary; });
    return cancel;
}

void addDialogButtons(QBoxLayout *column, QWidget *cancel, QWidget *main)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // The stretch takes the spare width and pushes both buttons to the right.
    row->addStretch(1);
    row->addWidget(cancel, 0, Qt::AlignVCenter);
    row->addWidget(main, 0, Qt::AlignVCenter);
    column->addLayout(row);
}

} // namespace tav::accounts::ui
