#pragma once

#include "ui/dialogs/dialog_text_field.h"

namespace tav::ui {

// The obscured password field of the account dialogs: the dialog field showing "•".
class DialogPasswordField : public DialogTextField
{
    Q_OBJECT
public:
    DialogPasswordField(const QString &placeholder, bool autofocus, std::function<void()> onEnter,
        QWidget *parent = nullptr);
};

} // namespace tav::ui
