/*
 * Maps the dialog mode to fixed texts and makes the one check that needs no server, in functions
 * without state. The choices compare with changePassword alone, so a mode added to the enum would
 * get the delete-account texts until it has a branch of its own.
 */
#include "accounts/ui/account/account_dialog_rules.h"

namespace tav::accounts::ui {

QString accountDialogTitle(AccountDialogMode mode)
{
    return mode == AccountDialogMode::changePassword ? QStringLiteral("Change password")
                                                     : QStringLiteral("Delete account");
}

QString accountDialogExplanation(AccountDialogMode mode)
{
    if (mode == AccountDialogMode::changePassword)
        return QStringLiteral("You will stay signed in on this device.");
    // Tells the user what finishDeletion in AccountOperations does: the profile directory gets a
    // new path.
    return QStringLiteral("Your boards, brainstorms and events stay on this computer in a folder "
                          "next to the new one. Nothing is erased.");
}

QString accountDialogFirstPlaceholder(AccountDialogMode mode)
{
    return mode == AccountDialogMode::changePassword ? QStringLiteral("Current password")
                                                     : QStringLiteral("Password");
}

QString accountDialogMainLabel(AccountDialogMode mode)
{
    return mode == AccountDialogMode::changePassword ? QStringLiteral("Save")
                                                     : QStringLiteral("Delete");
}

std::optional<QString> accountDialogLocalError(
    AccountDialogMode mode, const QString &newPassword, const QString &repeated)
{
    // The comparison is exact, so "abcd" and "Abcd" are refused. Two empty texts are equal and
    // pass.
    if (mode == AccountDialogMode::changePassword && newPassword != repeated)
        return QStringLiteral("The two passwords do not match.");
    return std::nullopt;
}

QString connectDialogText(const QString &email)
{
    return QStringLiteral("Confirm your password for ") + email
        + QStringLiteral(" so team spaces can sync.");
}

} // namespace tav::accounts::ui
