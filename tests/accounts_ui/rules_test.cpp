/*
 * Tests the plain functions behind the sign-in form, the account dialogs and the session notices,
 * with no widget involved. Most of it compares inputs with expected results, either in tables or
 * line by line. The badge animation is checked in two ways: against an independent easing solver
 * within a tolerance, and exactly at the moments where its phases begin or end.
 */
#include "accounts/ui/account/account_dialog_rules.h"
#include "accounts/ui/session/session_notice_rules.h"
#include "accounts/ui/sign_in/sign_in_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tav::accounts::ui {
namespace {

// An explicit choice wins over the count. Without one, no accounts means sign-up, and one or more
// means sign-in.
TEST(SignInRules, ModeFollowsTheChoiceElseTheAccountCount)
{
    EXPECT_EQ(signInModeFor(std::nullopt, 0), SignInMode::signUp);
    EXPECT_EQ(signInModeFor(std::nullopt, 1), SignInMode::signIn);
    EXPECT_EQ(signInModeFor(std::nullopt, 5), SignInMode::signIn);
    EXPECT_EQ(signInModeFor(SignInMode::signIn, 0), SignInMode::signIn);
    EXPECT_EQ(signInModeFor(SignInMode::signUp, 3), SignInMode::signUp);
    EXPECT_EQ(otherMode(SignInMode::signUp), SignInMode::signIn);
    EXPECT_EQ(otherMode(SignInMode::signIn), SignInMode::signUp);
}

TEST(SignInRules, LocalChecksInTheirOrder)
{
    const QString terms
        = QStringLiteral("Please accept the Terms of Service and the Privacy Policy.");
    const QString mismatch = QStringLiteral("The two passwords do not match.");
    struct Case
    {
        SignInMode mode;
        bool terms;
        const char *password;
        const char *repeated;
        // Empty when the input passes the local checks.
        std::optional<QString> error;
    };
    const Case cases[] = {
        // The terms come first, even when the passwords differ too.
        {SignInMode::signUp, false, "one password", "another", terms},
        {SignInMode::signUp, false, "same", "same", terms},
        {SignInMode::signUp, true, "one password", "another", mismatch},
        // The comparison is exact: no trimming, case counts.
        {SignInMode::signUp, true, "secret ", "secret", mismatch},
        {SignInMode::signUp, true, "Secret", "secret", mismatch},
        {SignInMode::signUp, true, "same", "same", std::nullopt},
        // Short passwords are the controller's to refuse.
        {SignInMode::signUp, true, "", "", std::nullopt},
        // Sign-in has no consent and no repetition.
        {SignInMode::signIn, false, "whatever", "", std::nullopt},
    };
    for (const Case &c : cases) {
        // The cases share one EXPECT line, so the trace is what tells a failing one apart.
        SCOPED_TRACE(std::string(c.password) + "/" + c.repeated);
        EXPECT_EQ(signInLocalError(c.mode, c.terms, QString::fromUtf8(c.password),
                      QString::fromUtf8(c.repeated)),
            c.error);
    }
}

TEST(SignInRules, CodeInputKeepsAtMostSixAsciiDigits)
{
    // Everything but ASCII digits is dropped first and the rest is cut to six, so 1234567 loses
    // its 7. The full-width 1 in the last case is a digit to Unicode, but not here.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("12 34 56"), QStringLiteral("123456")},
        {QStringLiteral("123-456\n"), QStringLiteral("123456")},
        {QStringLiteral("1234567"), QStringLiteral("123456")},
        {QStringLiteral("abc"), QString()},
        {QStringLiteral("12"), QStringLiteral("12")},
        // Digits of other scripts are not code digits.
        {QStringLiteral("١٢٣٤٥٦"), QString()},
        {QStringLiteral("１23"), QStringLiteral("23")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(filterCodeInput(input), expected) << input.toStdString();

    // Unlike the filter, this does not cut: seven digits give nothing instead of the first six.
    // Spaces are still ignored.
    EXPECT_EQ(confirmableCode(QStringLiteral(" 12 34 56 ")), QStringLiteral("123456"));
    EXPECT_EQ(confirmableCode(QStringLiteral("12345")), std::nullopt);
    EXPECT_EQ(confirmableCode(QStringLiteral("1234567")), std::nullopt);
    EXPECT_EQ(confirmableCode(QString()), std::nullopt);
}

TEST(SignInRules, Texts)
{
    EXPECT_EQ(codeSentText(QStringLiteral("ann@example.com")),
        QStringLiteral("We sent a six-digit code to\nann@example.com"));
    // Without an address a different sentence is used, so that no gap is left at its end.
    EXPECT_EQ(codeSentText(QString()), QStringLiteral("We sent you a six-digit code."));
    EXPECT_EQ(signInTitle(SignInMode::signUp), QStringLiteral("Create your account"));
    EXPECT_EQ(signInTitle(SignInMode::signIn), QStringLiteral("Sign in to Tavrino"));
    EXPECT_EQ(signInSwitchLink(SignInMode::signIn), QStringLiteral("Create account"));
    EXPECT_EQ(signInSwitchPrompt(SignInMode::signUp), QStringLiteral("Already have an account?"));
}

TEST(AccountDialogRules, MismatchOnlyInTheChangeForm)
{
    const auto change = AccountDialogMode::changePassword;
    const auto remove = AccountDialogMode::deleteAccount;
    EXPECT_EQ(
        accountDialogLocalError(change, QStringLiteral("abcdefgh"), QStringLiteral("abcdefgX")),
        QStringLiteral("The two passwords do not match."));
    EXPECT_EQ(accountDialogLocalError(change, QStringLiteral("short"), QStringLiteral("short")),
        std::nullopt);
    // The delete form has no repetition, so differing texts are no error there.
    EXPECT_EQ(accountDialogLocalError(remove, QString(), QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(connectDialogText(QStringLiteral("a@b.c")),
        QStringLiteral("Confirm your password for a@b.c so team spaces can sync."));
    // Here an empty address is inserted as it is, which leaves two spaces in a row.
    EXPECT_EQ(connectDialogText(QString()),
        QStringLiteral("Confirm your password for  so team spaces can sync."));
}

TEST(SessionNoticeRules, RemovalTextKeepsTheNameAsItIs)
{
    EXPECT_EQ(removedFromSpaceText(QStringLiteral("Team \"A\" <b>")),
        QStringLiteral("The owner of \"Team \"A\" <b>\" removed you from the space. Its files are "
                       "no longer on this computer."));
}

// The CSS-style cubic Bézier easing, solved by bisection, as an independent reference.
double cubicBezier(double x1, double y1, double x2, double y2, double x)
{
    // One coordinate of a Bézier curve that runs from 0 to 1. The start point contributes nothing,
    // and the end point gives the last term, s cubed.
    auto at = [](double a, double b, double s) {
        return 3 * a * s * (1 - s) * (1 - s) + 3 * b * s * s * (1 - s) + s * s * s;
    };
    // x grows with s as long as x1 and x2 lie between 0 and 1, which is what makes bisection
    // valid. Sixty halvings narrow the range to about 1e-18, finer than a double can resolve near
    // 1.
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        // If the curve's x at the midpoint is still below the target, the lower bound moves up,
        // otherwise the upper bound moves down.
        const double mid = (lo + hi) / 2;
        (at(x1, x2, mid) < x ? lo : hi) = mid;
    }
    // The result may exceed 1 when y2 does, as with the 1.275 used for the icon.
    return at(y1, y2, (lo + hi) / 2);
}

TEST(SessionNoticeRules, BadgeFramesOverTime)
{
    // Includes the moments where a phase changes: 0.25 when the icon starts, 0.625 when the ring
    // is done and 0.85 when the icon arrives.
    for (double t : {0.0, 0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.625, 0.7, 0.85, 0.9, 1.0}) {
        SCOPED_TRACE(t);
        const BadgeFrame frame = removedBadgeFrame(t);
        // The ring runs 1.6 times as fast as the animation and then holds: t = 0.5 gives 0.8, and
        // from 0.625 on the input stays at 1.
        const double d = cubicBezier(0.215, 0.61, 0.355, 1.0, std::min(1.6 * t, 1.0));
        // The icon waits until 0.25 and then takes 0.6 of the time: t = 0.4 gives 0.25, and t =
        // 0.85 gives 1.
        const double f
            = cubicBezier(0.175, 0.885, 0.32, 1.275, std::clamp((t - 0.25) / 0.6, 0.0, 1.0));
        EXPECT_NEAR(frame.ringDiameter, 96 * (0.6 + 0.4 * d), 0.05);
        EXPECT_NEAR(frame.ringOpacity, 0.5 * (1 - d), 0.002);
        // f goes above 1 on the way, so the opacity is capped. The offset below is not, which is
        // how the icon passes its resting place.
        EXPECT_NEAR(frame.iconOpacity, std::min(1.0, 0.35 + 0.65 * f), 0.002);
        EXPECT_NEAR(frame.iconOffset, 7 * f, 0.02);
    }
    // With both easings at 0 the diameter is 96 * 0.6 = 57.6, and the opacities are at their
    // starting values.
    const BadgeFrame start = removedBadgeFrame(0);
    EXPECT_DOUBLE_EQ(start.ringDiameter, 57.6);
    EXPECT_DOUBLE_EQ(start.ringOpacity, 0.5);
    EXPECT_DOUBLE_EQ(start.iconOpacity, 0.35);
    EXPECT_DOUBLE_EQ(start.iconOffset, 0);
    // The ring is done at t = 1 / 1.6; the icon settles at 7 to the right after passing it.
    const BadgeFrame ringDone = removedBadgeFrame(0.625);
    EXPECT_DOUBLE_EQ(ringDone.ringDiameter, 96);
    EXPECT_DOUBLE_EQ(ringDone.ringOpacity, 0);
    // Looks for the peak in steps of 0.01. More than 7.3 proves a visible overshoot beyond the
    // final 7.
    double furthest = 0;
    for (int i = 0; i <= 100; ++i)
        furthest = std::max(furthest, removedBadgeFrame(i / 100.0).iconOffset);
    EXPECT_GT(furthest, 7.3);
    const BadgeFrame end = removedBadgeFrame(1);
    EXPECT_DOUBLE_EQ(end.iconOffset, 7);
    EXPECT_DOUBLE_EQ(end.iconOpacity, 1);
    // (0.85 - 0.25) / 0.6 is 1, so the icon is back at exactly 7 well before the animation ends.
    EXPECT_DOUBLE_EQ(removedBadgeFrame(0.85).iconOffset, 7);
}

} // namespace
} // namespace tav::accounts::ui
