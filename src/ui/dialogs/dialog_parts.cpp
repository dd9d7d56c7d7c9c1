/*
 * Builds the shared texts and buttons of the dialogs in one style. Text colours are given as
 * functions of the theme instead of fixed values. The widgets are created without a parent, so the
 * caller has to put them into a layout or otherwise own them.
 */
#include "ui/dialogs/dialog_parts.h"

#include "ui/buttons/text_link_button.h"
#include "ui/theme/colors.h"
#include "ui/theme/typography.h"

#include <QBoxLayout>

namespace tav::ui {

TextBlock *dialogTitle(const QString &text)
{
    return new TextBlock(
        text, bodyFont(15, 700), 1.3, [](const AppTheme &theme) { return theme.palette.text; });
}

TextBlock *dialogExplanation(const QString &text, Qt::Alignment alignment)
{
    return new TextBlock(
        text, bodyFont(11.5), 1.5, [](const AppTheme &theme) { return theme.palette.textMuted; },
        alignment);
}

TextBlock *dialogErrorText()
{
    auto *error = new TextBlock(
        QString(), bodyFont(11.5), 1.4, [](const AppTheme &) { return argb(0xFFEF4444); });
    // A hidden widget takes no room in a layout, so no gap shows until the caller makes the text
    // visible.
    error->hide();
    return error;
}

TextLinkButton *dialogCancelButton(std::function<void()> onTap)
{
    auto *cancel = new TextLinkButton(QStringLiteral("Cancel"), std::move(onTap));
    cancel->setColorRole([](const AppTheme &theme) { return theme.palette.textSecondary; });
    return cancel;
}

void addDialogButtons(QBoxLayout *column, QWidget *cancel, QWidget *main)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // The stretch takes all spare width and so pushes both buttons to the right.
    row->addStretch(1);
    row->addWidget(cancel, 0, Qt::AlignVCenter);
    row->addWidget(main, 0, Qt::AlignVCenter);
    column->addLayout(row);
}

} // namespace tav::ui
