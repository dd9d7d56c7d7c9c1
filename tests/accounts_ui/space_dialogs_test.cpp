// The dialogs that join a team space by its invite link and make one on this computer, driven
// with the keyboard and the mouse.

#include "accounts/ui/spaces/join_space_dialog.h"
#include "accounts/ui/spaces/new_space_dialog.h"
#include "base/notifier.h"
#include "services/sync/sync_state.h"
#include "ui/buttons/text_link_button.h"
#include "ui/dialogs/dialog_main_button.h"
#include "ui/dialogs/dialog_text_field.h"
#include "ui/text/text_block.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace tav::accounts::ui::test {
namespace {

// Makes the two states the join dialog tells apart: with a token the phase is idle and "token-1"
// is set, without one the phase is off and the token keeps its default.
sync::SyncState connected(bool withToken)
{
    sync::SyncState state;
    state.phase = withToken ? model::SyncPhase::idle : model::SyncPhase::off;
    if (withToken)
        state.token = QStringLiteral("token-1");
    return state;
}

class SpaceDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A widget has keyboard focus only inside the active window, so the window is shown and
        // activated before a test looks at hasFocus(). If it does not become active, the assertion
        // ends the test here.
        window.resize(900, 700);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // A join dialog whose join and connection offer wait for the test to answer them.
    JoinSpaceDialog *makeJoinDialog()
    {
        auto *dialog = new JoinSpaceDialog(
            syncState,
            [this](const QString &link, JoinSpaceDialog::Done done) {
                joined.append(link);
                // The answer is kept, not given, so the dialog stays busy until the test calls
                // pendingJoin with an error text, or with std::nullopt for success. A second join
                // replaces the stored answer.
                pendingJoin = std::move(done);
            },
            [this](std::function<void(bool)> done) {
                ++offers;
                // Answering true lets the waiting join go on; false drops it and leaves the dialog
                // open.
                pendingOffer = std::move(done);
            },
            [this] { ++closes; }, &window);
        dialog->move(200, 100);
        dialog->show();
        return dialog;
    }

    QWidget window;
    // Connected from the start. A test for the unconnected case sets the other state before it
    // makes the dialog, and later changes reach the open dialog through this notifier.
    Notifier<sync::SyncState> syncState {connected(true)};
    QStringList joined;
    JoinSpaceDialog::Done pendingJoin;
    std::function<void(bool)> pendingOffer;
    int offers = 0;
    int closes = 0;
};

TEST_F(SpaceDialogTest, JoinEnterSubmitsBusyDisablesBothButtonsAndAnErrorIsRed)
{
    JoinSpaceDialog *dialog = makeJoinDialog();
    // Focus arrives through the event loop, so the test waits for it before it reads the field or
    // types.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->linkField()->hasFocus(); }));
    EXPECT_EQ(dialog->explanation()->text(), "Paste the invite link you were sent.");
    EXPECT_EQ(dialog->linkField()->placeholderText(), "http://127.0.0.1:8790/join/k3x9p2qa");
    EXPECT_EQ(dialog->linkField()->echoMode(), QLineEdit::Normal);

    QTest::keyClicks(dialog->linkField(), "http://h/join/abc");
    QTest::keyClick(dialog->linkField(), Qt::Key_Return);
    // QTest delivers the key before it returns, so the join callback has already run and no wait
    // is needed.
    EXPECT_EQ(joined, QStringList {"http://h/join/abc"});
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(dialog->linkField()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    EXPECT_TRUE(dialog->joinButton()->isBusy());
    // Neither a second Enter, a click on Join nor Cancel does anything while it runs.
    QTest::mouseClick(dialog->joinButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // Calling submit() directly goes past the disabled widgets, so this shows that the dialog
    // itself refuses a second run while busy.
    dialog->submit();
    EXPECT_EQ(joined.size(), 1);
    EXPECT_EQ(closes, 0);

    // The failure is answered by hand: the dialog must become usable again, show the text and stay
    // open.
    pendingJoin(QStringLiteral("Server not reachable."));
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(dialog->linkField()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    EXPECT_FALSE(dialog->joinButton()->isBusy());
    EXPECT_TRUE(dialog->errorText()->isVisible());
    EXPECT_EQ(dialog->errorText()->text(), "Server not reachable.");
    EXPECT_EQ(dialog->errorText()->color(), QColor(0xEF, 0x44, 0x44));
    // A field loses focus when it is disabled, so the dialog has to give it back for the user to
    // correct the link and press Enter again.
    EXPECT_TRUE(dialog->linkField()->hasFocus());

    // It can be sent again; the error goes while it runs; success closes.
    QTest::mouseClick(dialog->joinButton(), Qt::LeftButton);
    // Nothing was typed since the failure, so the field still holds its link and that is sent a
    // second time.
    EXPECT_EQ(joined.size(), 2);
    EXPECT_FALSE(dialog->errorText()->isVisible());
    // This answers the second join, since the callback overwrote the first answer when Join was
    // clicked.
    pendingJoin(std::nullopt);
    EXPECT_EQ(closes, 1);
}

TEST_F(SpaceDialogTest, JoinWithoutAConnectionOffersItFirst)
{
    // Set before the dialog is made, so its first explanation is already the one for a missing
    // connection.
    syncState.set(connected(false));
    JoinSpaceDialog *dialog = makeJoinDialog();
    EXPECT_EQ(dialog->explanation()->text(),
        "Paste the link. If there is no server connection yet, Tavrino will tell you after you "
        "press Join.");
    QTest::keyClicks(dialog->linkField(), "abc");
    QTest::keyClick(dialog->linkField(), Qt::Key_Return);
    // Enter leads to the offer, not to the join: joined stays empty until the offer is accepted.
    EXPECT_EQ(offers, 1);
    // Refused: the dialog stays as it was.
    pendingOffer(false);
    EXPECT_TRUE(joined.isEmpty());
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(dialog->linkField()->isEnabled());

    QTest::keyClick(dialog->linkField(), Qt::Key_Return);
    EXPECT_EQ(offers, 2);
    // The connection comes up while the offer is still open. The explanation follows the notifier
    // at once, but the join waits for the offer's own answer.
    syncState.set(connected(true));
    EXPECT_EQ(dialog->explanation()->text(), "Paste the invite link you were sent.");
    // Only now does the link typed at the start, "abc", reach the join callback, without another
    // key press.
    pendingOffer(true);
    EXPECT_EQ(joined, QStringList {"abc"});
    EXPECT_TRUE(dialog->isBusy());
}

TEST_F(SpaceDialogTest, CancelClosesTheJoinDialog)
{
    JoinSpaceDialog *dialog = makeJoinDialog();
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // Cancel only reports through the close callback; no join is started on the way.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(joined.isEmpty());
}

TEST_F(SpaceDialogTest, NewSpaceTrimsIgnoresAnEmptyNameAndCloses)
{
    QStringList created;
    int closed = 0;
    // Unlike the join, creating has no answer to wait for: the callback takes the name and
    // returns, and the dialog then asks to be closed.
    auto *dialog = new NewSpaceDialog(
        [&](const QString &name) { created.append(name); }, [&] { ++closed; }, &window);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->nameField()->hasFocus(); }));
    EXPECT_EQ(dialog->nameField()->placeholderText(), "Team name");

    // An empty name and one of three spaces both trim to nothing. Each is tried with Enter and
    // with the button, so four attempts must create nothing and leave the dialog usable.
    for (const char *blank : {"", "   "}) {
        dialog->nameField()->setText(QString::fromLatin1(blank));
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
        QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    }
    EXPECT_TRUE(created.isEmpty());
    EXPECT_FALSE(dialog->isBusy());
    EXPECT_TRUE(dialog->nameField()->isEnabled());

    dialog->nameField()->clear();
    // Typed with two spaces on each side, "  Crew  " must arrive as "Crew".
    QTest::keyClicks(dialog->nameField(), "  Crew  ");
    QTest::keyClick(dialog->nameField(), Qt::Key_Return);
    EXPECT_EQ(created, QStringList {"Crew"});
    EXPECT_EQ(closed, 1);
    // It stays busy until it is gone: nothing runs twice.
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_FALSE(dialog->nameField()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    EXPECT_TRUE(dialog->createButton()->isBusy());
    // The close callback here only counts, so the dialog is still there to be clicked again after
    // it has finished.
    QTest::mouseClick(dialog->createButton(), Qt::LeftButton);
    EXPECT_EQ(created.size(), 1);
}

} // namespace
} // namespace tav::accounts::ui::test
