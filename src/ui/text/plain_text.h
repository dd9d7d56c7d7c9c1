#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tav::ui {

// Text another person wrote (a member's name, a space's, board's or event's title, a label, a
// comment) shows as typed in every widget, even where the widget reads markup: a name such as
// "<img src=...>" is never an image, "<b>x</b>" never bold, "&amp;" stays five characters.

// The label shows its text as typed, never as markup.
void setPlainText(QLabel *label, const QString &text);
// A new label that shows `text` as typed.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);
// A tooltip that shows `text` as typed. Qt takes a tooltip for markup when it looks like markup,
// so the text is escaped and marked as rich text; an empty text stays empty (no tooltip).
QString plainTooltip(const QString &text);

} // namespace tav::ui
