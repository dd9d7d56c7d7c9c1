/*
 * A dialog text field with its echo mode set to password, so typed characters appear masked.
 */
#include "ui/dialogs/dialog_password_field.h"

namespace tav::ui {

DialogPasswordField::DialogPasswordField(
    const QString &placeholder, bool autofocus, std::function<void()> onEnter, QWidget *parent)
    : DialogTextField(placeholder, autofocus, std::move(onEnter), parent)
{
    setEchoMode(QLineEdit::Password);
}

} // namespace tav::ui
