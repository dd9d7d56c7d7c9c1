/*
 * Drives the account, connect and session notice dialogs with key and mouse events over one active
 * window. An open dialog is a child of that window, so the fixture finds it among the children and
 * casts its content to the expected type. Calls to the account operations land in a fake that
 * records them as text and holds the completion, so whatever is checked between a call and its
 * answer is the busy state. Notices are triggered by setting notifiers instead, and the badge is
 * tested by moving its animation time by hand.
 */
#include "accounts/ui/account/account_dialog.h"
#include "accounts/ui/account/connect_server_dialog.h"
#include "accounts/ui/session/removed_space_badge.h"
#include "accounts/ui/session/session_notice_dialogs.h"
#include "accounts/ui/session/session_notice_listener.h"
#include "accounts_ui_test_support.h"
#include "fake_auth_actions.h"
#include "ui/buttons/text_action_button.h"
#include "ui/buttons/text_link_button.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/dialogs/dialog_main_button.h"
#include "ui/dialogs/dialog_password_field.h"
#include "ui/text/text_block.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace tav::accounts::ui::test {
namespace {

// gtest builds a new fixture object for each test, so open dialogs and recorded calls do not carry
// over from one test to the next.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Later positions depend on this size: (5, 5) has to hit the barrier outside a dialog's
        // content, and (450, 20) is halfway across, near the top edge.
        window.resize(900, 700);
        window.show();
        QApplication::setActiveWindow(&window);
        // Focus is only reported in an active window. If activation fails, the ASSERT in SetUp()
        // makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The connect dialog quotes this address in its explanation.
        auth.setState(
            AuthStatus::signedIn, 1, false, std::nullopt, QStringLiteral("ann@example.com"));
    }

    // The open dialogs over the window, bottom first.
    QList<tav::ui::BlurredDialog *> openDialogs() const
    {
        // QObject appends new children and QWidget moves a raised one to the end, so the list
        // order is the stacking order. A closed dialog may still be a child, hence the check of
        // isClosed().
        QList<tav::ui::BlurredDialog *> open;
        for (QObject *child : window.children()) {
            auto *dialog = qobject_cast<tav::ui::BlurredDialog *>(child);
            if (dialog && !dialog->isClosed())
                open.append(dialog);
        }
        return open;
    }

    // The dialog must not be null. Content of another type gives null, which the tests catch with
    // an ASSERT.
    template <typename Content> Content *contentOf(tav::ui::BlurredDialog *dialog) const
    {
        return qobject_cast<Content *>(dialog->content());
    }

    QWidget window;
    FakeAuthActions auth;
};

TEST_F(DialogTest, ChangeFormChecksTheRepetitionBeforeAnyCall)
{
    AccountDialog::open(&window, auth, AccountDialogMode::changePassword);
    auto *dialog = contentOf<AccountDialog>(openDialogs().value(0));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->firstField()->hasFocus());
    EXPECT_EQ(dialog->firstField()->placeholderText(), QStringLiteral("Current password"));
    EXPECT_EQ(dialog->mainButton()->label(), QStringLiteral("Save"));
    // The new password and its repetition differ only in the last letter, d against t.
    QTest::keyClicks(dialog->firstField(), QStringLiteral("current-pw"));
    QTest::keyClicks(dialog->newField(), QStringLiteral("new-password"));
    QTest::keyClicks(dialog->repeatField(), QStringLiteral("new-passwort"));
    // Return in the last field submits the form just as the main button does.
    QTest::keyClick(dialog->repeatField(), Qt::Key_Return);
    EXPECT_TRUE(dialog->errorText()->isVisible());
    EXPECT_EQ(dialog->errorText()->text(), QStringLiteral("The two passwords do not match."));
    // An empty list proves that the mismatch was found before the operation was asked.
    EXPECT_TRUE(auth.calls.isEmpty());

    // A short new password is the operation's to refuse; the dialog stays with its fields.
    dialog->newField()->setText(QStringLiteral("short12"));
    // Seven characters, one fewer than the refusal below asks for, yet equal in both fields, so
    // the local check lets them through.
    dialog->repeatField()->setText(QStringLiteral("short12"));
    QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
    // Only the current and the new password are sent, not the repetition. Comparing the whole list
    // also proves that there was a single call.
    EXPECT_EQ(auth.calls, QStringList {QStringLiteral("changePassword current-pw short12")});
    EXPECT_TRUE(dialog->isBusy());
    // The mismatch message from the first attempt goes away as soon as a new attempt is sent.
    EXPECT_FALSE(dialog->errorText()->isVisible());
    // Busy: neither button does anything.
    QTest::mouseClick(dialog->mainButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(auth.calls.size(), 1);
    EXPECT_EQ(openDialogs().size(), 1);
    // A failure text ends the busy state and is shown word for word. The dialog stays open with
    // the current password still typed in, so the user need only correct the new one.
    auth.answer(QStringLiteral("Use at least 8 characters for your password."));
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_EQ(dialog->errorText()->text(),
        QStringLiteral("Use at least 8 characters for your password."));
    EXPECT_EQ(dialog->firstField()->text(), QStringLiteral("current-pw"));

    dialog->newField()->setText(QStringLiteral("long enough"));
    dialog->repeatField()->setText(QStringLiteral("long enough"));
    // Return works from the first field as well. The answer that follows needs an open call, so it
    // also relies on this key press having sent one.
    QTest::keyClick(dialog->firstField(), Qt::Key_Return);
    auth.answer(std::nullopt);
    EXPECT_TRUE(openDialogs().isEmpty());
}

// This form has a single password field, so newField() is null and there is no local comparison to
// make.
TEST_F(DialogTest, DeleteFormCallsOnceAndCancelCloses)
{
    AccountDialog::open(&window, auth, AccountDialogMode::deleteAccount);
    auto *dialog = contentOf<AccountDialog>(openDialogs().value(0));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->newField(), nullptr);
    EXPECT_EQ(dialog->firstField()->placeholderText(), QStringLiteral("Password"));
    EXPECT_EQ(dialog->mainButton()->label(), QStringLiteral("Delete"));
    EXPECT_EQ(dialog->mainButton()->fillColor(), QColor::fromRgba(0xFFEF4444));
    QTest::keyClicks(dialog->firstField(), QStringLiteral("pw"));
    QTest::keyClick(dialog->firstField(), Qt::Key_Return);
    // The second Return arrives while the first call is still unanswered and must not send
    // another: the list below holds one entry.
    QTest::keyClick(dialog->firstField(), Qt::Key_Return);
    EXPECT_EQ(auth.calls, QStringList {QStringLiteral("deleteAccount pw")});
    auth.answer(QStringLiteral("Wrong password."));
    EXPECT_EQ(dialog->errorText()->text(), QStringLiteral("Wrong password."));
    // The refusal ended the busy state, so Cancel works again.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(openDialogs().isEmpty());
}

TEST_F(DialogTest, ConnectDialogAnswersTrueOnlyWhenConnected)
{
    // Empty means that the callback has not run yet, which is not the same as false. The checks
    // during the call and after the failure depend on that difference.
    std::optional<bool> result;
    ConnectServerDialog::open(&window, auth, [&](bool connected) { result = connected; });
    auto *dialog = contentOf<ConnectServerDialog>(openDialogs().value(0));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->explanation()->text(),
        QStringLiteral("Confirm your password for ann@example.com so team spaces can sync."));
    EXPECT_TRUE(dialog->passwordField()->hasFocus());
    QTest::keyClicks(dialog->passwordField(), QStringLiteral("pw"));
    QTest::keyClick(dialog->passwordField(), Qt::Key_Return);
    EXPECT_FALSE(dialog->passwordField()->isEnabled());
    // Cancel is ignored while the call runs: the callback stays silent and the dialog remains to
    // show the answer.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(result.has_value());
    // A failure is not an outcome for the caller. It re-enables the field and shows the text, and
    // the callback waits for a success or a cancel.
    auth.answer(QStringLiteral("No server reachable."));
    EXPECT_TRUE(dialog->passwordField()->isEnabled());
    EXPECT_EQ(dialog->errorText()->text(), QStringLiteral("No server reachable."));
    EXPECT_FALSE(result.has_value());

    // Nothing is typed again here, so the second recorded call shows that the password survived
    // the failure.
    QTest::mouseClick(dialog->connectButton(), Qt::LeftButton);
    auth.answer(std::nullopt);
    EXPECT_EQ(result, true);
    EXPECT_TRUE(openDialogs().isEmpty());
    EXPECT_EQ(auth.calls,
        (QStringList {QStringLiteral("connectProfileToServer pw"),
            QStringLiteral("connectProfileToServer pw")}));

    // Cancelled, or dismissed on the barrier: false.
    for (bool viaBarrier : {false, true}) {
        // Without the reset, the false from the first round would satisfy the second even if its
        // callback never ran.
        result.reset();
        ConnectServerDialog::open(&window, auth, [&](bool connected) { result = connected; });
        // The dialog of the previous round is closed and therefore filtered out, so index 0 is the
        // new one.
        tav::ui::BlurredDialog *presenter = openDialogs().value(0);
        if (viaBarrier)
            QTest::mouseClick(presenter, Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::mouseClick(
                contentOf<ConnectServerDialog>(presenter)->cancelButton(), Qt::LeftButton);
        EXPECT_EQ(result, false);
    }
}

// Setting a notifier is what opens a notice. The listener then puts the value back to none or
// false, and notices pile up instead of replacing each other.
TEST_F(DialogTest, NoticesStackAndOnlyTheirButtonsCloseThem)
{
    Notifier<std::optional<QString>> removed(QStringLiteral("set before"));
    Notifier<bool> rejected(true);
    SessionNoticeListener listener(new QLabel(QStringLiteral("app")), removed, rejected, &window);
    // No layout sizes the listener, so it is given the window's size by hand.
    listener.resize(window.size());
    listener.show();
    // Values from before the listener existed open nothing; nor do none and false.
    EXPECT_TRUE(openDialogs().isEmpty());
    removed.set(std::nullopt);
    rejected.set(false);
    EXPECT_TRUE(openDialogs().isEmpty());

    removed.set(QStringLiteral("Team \"North\" <b>x</b>"));
    // By the time set() returns, the listener has opened the notice and taken the value back.
    EXPECT_EQ(removed.value(), std::nullopt);
    removed.set(QStringLiteral("Second"));
    rejected.set(true);
    EXPECT_FALSE(rejected.value());

    const auto open = openDialogs();
    // An ASSERT, because the lines below index all three entries.
    ASSERT_EQ(open.size(), 3);
    auto *first = contentOf<RemovedFromSpaceDialog>(open[0]);
    auto *second = contentOf<RemovedFromSpaceDialog>(open[1]);
    auto *ended = contentOf<SessionEndedDialog>(open[2]);
    ASSERT_TRUE(first && second && ended);
    // The quotes and tags inside the name appear as typed; they are neither escaped nor read as
    // markup.
    EXPECT_EQ(first->text()->text(),
        QStringLiteral("The owner of \"Team \"North\" <b>x</b>\" removed you from the space. Its "
                       "files are no longer on this computer."));
    EXPECT_TRUE(second->text()->text().contains(QStringLiteral("\"Second\"")));
    // The newest is on top.
    EXPECT_EQ(window.childAt(450, 20), open[2]);

    for (tav::ui::BlurredDialog *dialog : open)
        EXPECT_FALSE(dialog->isDismissible());
    // The same click that dismisses the connect dialog must leave all three notices open.
    QTest::mouseClick(open[2], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(openDialogs().size(), 3);
    EXPECT_EQ(ended->button()->label(), QStringLiteral("Got it"));
    // Escape does not close a notice, and the click on the barrier above left the keyboard on
    // the notice's button: Enter answers the one on top.
    ASSERT_TRUE(QApplication::focusWidget());
    // The key goes to whichever widget has the focus, not to a named button, so this also tests
    // where the focus really is.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(openDialogs().size(), 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(openDialogs().size(), 2);
    EXPECT_EQ(second->button()->label(), QStringLiteral("Okay"));
    // The keyboard goes back to the notice beneath.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(openDialogs().size(), 1);
    // The last notice is closed with the mouse, to show that its button answers clicks as well as
    // Return.
    QTest::mouseClick(first->button(), Qt::LeftButton);
    EXPECT_TRUE(openDialogs().isEmpty());
}

// The label has to stay readable on the accent: dark on light grey and yellow, white on violet.
TEST_F(DialogTest, NoticeButtonLabelFollowsTheAccent)
{
    struct Case
    {
        // Chooses the base theme; the accent is then replaced in a local copy of it.
        bool dark;
        QRgb accent;
        QRgb label;
    };
    // The light grey accent is drawn dark grey on a light palette.
    const Case cases[] = {{true, 0xFFD4D4D4, 0xFF111111}, {false, 0xFFD4D4D4, 0xFFFFFFFF},
        {true, 0xFFFACC15, 0xFF111111}, {true, 0xFF8B5CF6, 0xFFFFFFFF}};
    for (const Case &c : cases) {
        tav::ui::AppTheme theme = c.dark ? darkTheme() : lightTheme();
        theme.accent = QColor::fromRgba(c.accent);
        useTheme(theme);
        // Both dialogs are built after the theme is in use and are never shown, so the label
        // colour must already be right at that point.
        SessionEndedDialog ended({}, &window);
        RemovedFromSpaceDialog removed(QStringLiteral("Team"), {}, &window);
        EXPECT_EQ(ended.button()->labelColor(), QColor::fromRgba(c.label)) << std::hex << c.accent;
        EXPECT_EQ(removed.button()->labelColor(), QColor::fromRgba(c.label));
    }
    // The dialogs pick up the theme without being handed it, so it is shared state that outlasts
    // this test. Later tests start from the dark one.
    useTheme(darkTheme());
}

TEST_F(DialogTest, BadgePlaysOnceFromWhenItIsShown)
{
    RemovedSpaceBadge badge;
    EXPECT_EQ(badge.progress(), 0);
    // Building the badge does not start the animation; showing it does.
    EXPECT_EQ(badge.animation()->state(), QAbstractAnimation::Stopped);
    badge.show();
    EXPECT_EQ(badge.animation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(badge.animation()->duration(), 1400);
    EXPECT_EQ(badge.animation()->loopCount(), 1);

    double previousRing = 0;
    // The times cover the whole 1400 ms. 875 ms is progress 0.625, the moment at which the ring
    // reaches its full size.
    for (int ms : {0, 140, 280, 420, 560, 700, 875, 1400}) {
        // Moves the running animation without waiting for it. Setting the full duration, 1400,
        // ends it, which the state check after the loop relies on.
        badge.animation()->setCurrentTime(ms);
        const BadgeFrame frame = badge.frame();
        // Progress has to be linear in time, with the easing left to removedBadgeFrame(): 700 ms
        // must give the frame for 0.5.
        EXPECT_DOUBLE_EQ(frame.ringDiameter, removedBadgeFrame(ms / 1400.0).ringDiameter);
        // The ring may pause but never shrinks; starting from 0 lets the first sample pass.
        EXPECT_GE(frame.ringDiameter, previousRing);
        previousRing = frame.ringDiameter;
    }
    EXPECT_EQ(badge.animation()->state(), QAbstractAnimation::Stopped);
    const BadgeFrame end = badge.frame();
    EXPECT_DOUBLE_EQ(end.ringDiameter, 96);
    EXPECT_DOUBLE_EQ(end.ringOpacity, 0);
    EXPECT_DOUBLE_EQ(end.iconOffset, 7);
    // Shown again later: it does not start over.
    badge.hide();
    // A second show event must not restart a finished animation, so the progress stays at 1.
    badge.show();
    EXPECT_EQ(badge.animation()->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(badge.progress(), 1);
}

} // namespace
} // namespace tav::accounts::ui::test
