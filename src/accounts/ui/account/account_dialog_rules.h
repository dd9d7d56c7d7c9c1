#pragma once

// Texts and checks of the account dialogs that need no window.

#include <QString>

#include <optional>

namespace tav::accounts::ui {

enum class AccountDialogMode { changePassword, deleteAccount };

QString accountDialogTitle(AccountDialogMode mode);
QString accountDialogExplanation(AccountDialogMode mode);
QString accountDialogFirstPlaceholder(AccountDialogMode mode);
QString accountDialogMainLabel(AccountDialogMode mode);

// The dialog's own check before any call; none when it may go on.
std::optional<QString> accountDialogLocalError(
    AccountDialogMode mode, const QString &newPassword, const QString &repeated);

// The explanation of the connect dialog for the signed-in account's e-mail.
QString connectDialogText(const QString &email);

} // namespace tav::accounts::ui
