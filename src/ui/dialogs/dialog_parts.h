#pragma once

// Pieces the account dialogs and notices share.

#include "ui/text/text_block.h"

#include <QString>

class QBoxLayout;

namespace tav::ui {

class DialogMainButton;
class TextLinkButton;

// Bold 15 title in the text colour.
TextBlock *dialogTitle(const QString &text);
// 11.5 muted explanation, line height 1.5.
TextBlock *dialogExplanation(const QString &text, Qt::Alignment alignment = Qt::AlignLeft);
// The red failure text (11.5, line height 1.4), hidden until it is set.
TextBlock *dialogErrorText();
// The muted "Cancel" text button.
TextLinkButton *dialogCancelButton(std::function<void()> onTap);
// A right-aligned row of the cancel and main buttons.
void addDialogButtons(QBoxLayout *column, QWidget *cancel, QWidget *main);

} // namespace tav::ui
