/*
 * Turns the lock status and the update phase into what the screens show: a banner kind, a card
 * form and the texts. The functions keep no state, so the same input gives the same answer.
 */
#include "services/update/ui/update_view_rules.h"

namespace tav::update::ui {

BannerKind bannerFor(const VersionLockStatus &lock, const UpdatePhase &phase)
{
    if (lock.isWarning())
        return BannerKind::expiry;
    // A manual phase without an offer shows no banner.
    if (phase.kind == UpdatePhase::Kind::manual && phase.offer)
        return BannerKind::update;
    return BannerKind::none;
}

QString expiryText(int daysLeft)
{
    // Only exactly 1 is singular; 0 gives "0 days".
    const QString days
        = daysLeft == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(daysLeft);
    return QStringLiteral(
        "This version of Tavrino stops working in %1. Update now to keep using it.")
        .arg(days);
}

bool expiryEmphasised(int daysLeft)
{
    // 7 days left is emphasised, 8 is not.
    return daysLeft < 8;
}

QString updateBannerText(const QString &version)
{
    return QStringLiteral("A new version of Tavrino is out — %1.").arg(version);
}

QString updateRefusedText(const QString &version)
{
    return QStringLiteral("The download of Tavrino %1 could not be verified and was not installed.")
        .arg(version);
}

QString updateReadyText(const QString &version)
{
    return QStringLiteral("%1 is ready to install. It takes a moment, and you come back to exactly "
                          "where you are now.")
        .arg(version);
}

QString updateRequiredText(const QString &minimum)
{
    return QStringLiteral(
        "This version is too old to keep running. The new one is a quick download away — %1 or "
        "newer.")
        .arg(minimum);
}

CardForm cardFor(const UpdatePhase &phase)
{
    // The card's text needs the offer and its install buttons need the prepared update, so ready
    // without either shows no card. Scheduled needs neither.
    if (phase.kind == UpdatePhase::Kind::ready && phase.offer && phase.prepared)
        return CardForm::ready;
    if (phase.kind == UpdatePhase::Kind::scheduled)
        return CardForm::scheduled;
    return CardForm::none;
}

} // namespace tav::update::ui
