/*
 * Checks when the feedback card may ask, and how the feedback dialog collects and sends a message.
 * The prompt tests run on state the fixture controls: a fake clock, a map of stored values and an
 * update controller fed with hand-made phases. The dialog tests replace the network with a
 * callback that records the post and keeps its completion function, so the test decides when and
 * how the answer comes. Both fixtures show a real window first, because Qt calls a child visible
 * only while its ancestors are shown.
 */
#include "../sync/fake_transport.h"
#include "base/clock.h"
#include "services/update/ui/feedback_dialog.h"
#include "services/update/ui/feedback_prompt.h"
#include "services/update/ui/update_button.h"
#include "services/update/ui/update_card.h"
#include "services/update/update_controller.h"
#include "store/value.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/text/text_block.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace tav::update::ui {
namespace {

using sync::testing::waitUntil;

// One day in microseconds, 24 * 60 * 60 * 1,000,000. It must be 64 bits wide: six days already
// make 518,400,000,000.
constexpr int64_t kDay = 86'400'000'000;

UpdateOffer offer()
{
    return {QStringLiteral("1.3"), QStringLiteral("https://tavrino.app/get"),
        QStringLiteral("https://tavrino.app/notes"), std::nullopt};
}

// Fills in what the kind calls for: an offer for all kinds but idle and scheduled, a prepared
// update for ready alone.
UpdatePhase phaseOf(UpdatePhase::Kind kind)
{
    UpdatePhase phase;
    phase.kind = kind;
    if (kind != UpdatePhase::Kind::idle && kind != UpdatePhase::Kind::scheduled)
        phase.offer = offer();
    if (kind == UpdatePhase::Kind::ready)
        phase.prepared = PreparedUpdate {};
    return phase;
}

struct PromptFixture : ::testing::Test
{
    PromptFixture()
        : controller(UpdateSettings {}, std::make_shared<sync::testing::FakeTransport>())
        , clock(DateTime::local(2026, 5, 10, 12, 0))
    {
        window.resize(900, 600);
        window.show();
    }

    UiStateAccess access()
    {
        // The callbacks capture the fixture rather than copies, so a test can change open or
        // values after a prompt was made.
        return {[this] { return open; },
            [this](const QString &key) {
                // Unlike operator[], find adds nothing on a miss; a key that was not written reads
                // as a default Value.
                const auto it = values.find(key);
                return it == values.end() ? store::Value() : it->second;
            },
            [this](const QString &key, const store::Value &value) { values[key] = value; }};
    }
    // A profile that first considered the prompt the given days ago.
    void consideredDaysAgo(int days)
    {
        // Counted back from the fake clock: 6 gives noon on 4 May 2026. A later call replaces the
        // earlier date.
        values[QLatin1String(kFeedbackSinceKey)]
            = store::Value(clock.now().addMicroseconds(-days * kDay).toIsoString());
    }
    FeedbackPrompt *prompt()
    {
        // Each call makes another prompt over the same stored values, owned by the window; this is
        // how a test plays the next start. Opening the dialog only records the context widget.
        return new FeedbackPrompt(
            controller, access(), clock, [this](QWidget *context) { opened.append(context); },
            &window);
    }
    void phase(UpdatePhase::Kind kind) { show(phaseOf(kind)); }
    void show(const UpdatePhase &phase)
    {
        controller.set(UpdateState {phase, VersionLockStatus::ok()});
    }

    QWidget window;
    UpdateController controller;
    FakeClock clock;
    bool open = true;
    std::map<QString, store::Value> values;
    QList<QWidget *> opened;
};

TEST_F(PromptFixture, AsksAfterFiveDaysWhileNoUpdateTakesTheCorner)
{
    // Four days is too early, six is late enough. A new prompt is made after the date changes, so
    // nothing depends on an old one rereading it.
    consideredDaysAgo(4);
    EXPECT_FALSE(prompt()->isVisible());
    consideredDaysAgo(6);
    FeedbackPrompt *shown = prompt();
    EXPECT_TRUE(shown->asks());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->width(), 320);
    // Any update in the corner or on its way keeps the prompt away; idle brings it back.
    using Kind = UpdatePhase::Kind;
    for (const Kind kind : {Kind::manual, Kind::downloading, Kind::ready, Kind::scheduled}) {
        phase(kind);
        EXPECT_FALSE(shown->isVisible()) << int(kind);
    }
    phase(Kind::idle);
    EXPECT_TRUE(shown->isVisible());
    // Without an open box there is nothing to ask.
    open = false;
    EXPECT_FALSE(prompt()->isVisible());
}

TEST_F(PromptFixture, EitherAnswerHidesItForGoodAndOnlySharingOpensTheDialog)
{
    for (const char *button : {"notNow", "share"}) {
        // The first round leaves the asked flag behind; without this the second round's prompt
        // would stay hidden.
        values.clear();
        opened.clear();
        consideredDaysAgo(6);
        FeedbackPrompt *shown = prompt();
        ASSERT_TRUE(shown->isVisible());
        auto *tap = shown->findChild<UpdateButton *>(QLatin1String(button));
        ASSERT_TRUE(tap) << button;
        QTest::mouseClick(tap, Qt::LeftButton);
        EXPECT_FALSE(shown->isVisible()) << button;
        EXPECT_TRUE(values[QLatin1String(kFeedbackAskedKey)].asBool()) << button;
        EXPECT_EQ(opened.size(), QLatin1String(button) == QLatin1String("share") ? 1 : 0);
        if (!opened.isEmpty()) {
            EXPECT_EQ(opened.first(), &window);
        }
        // The next shell asks no more.
        EXPECT_FALSE(prompt()->isVisible()) << button;
    }
}

TEST_F(PromptFixture, CornerCardsMadeBeforeTheirPlaceShowOnceThere)
{
    // The shell makes its corner cards first and then places them; they must neither open as
    // windows of their own meanwhile nor stay hidden once placed.
    consideredDaysAgo(6);
    auto *card = new FeedbackPrompt(controller, access(), clock, {});
    EXPECT_TRUE(card->isHidden());
    card->setParent(&window);
    // setParent hides a widget in Qt, so the card has to show itself again; queued events run
    // first to give it the chance.
    QCoreApplication::processEvents();
    EXPECT_TRUE(card->isVisible());

    phase(UpdatePhase::Kind::ready);
    EXPECT_FALSE(card->isVisible());
    auto *update = new UpdateCard(controller);
    EXPECT_TRUE(update->isHidden());
    update->setParent(&window);
    QCoreApplication::processEvents();
    EXPECT_TRUE(update->isVisible());
    EXPECT_FALSE(card->isVisible());
}

struct DialogFixture : ::testing::Test
{
    DialogFixture()
    {
        window.resize(900, 700);
        window.show();
        // QApplication::focusWidget reports the focus within the active window, and the focus
        // checks below rely on it.
        QApplication::setActiveWindow(&window);
    }

    // Opens the dialog whose posts wait for the test to answer them.
    FeedbackDialog *openDialog(std::optional<QString> email = std::nullopt)
    {
        FeedbackSending sending;
        sending.accountEmail = std::move(email);
        sending.closeAfterSentMs = 0;
        sending.send = [this](bool reply, const QString &text, std::function<void(bool)> done) {
            // Keeping done instead of calling it holds the dialog in its sending state until the
            // test calls answer. A second post replaces the first one's callback.
            posts.append({reply, text});
            answer = std::move(done);
        };
        presenter = openFeedbackDialog(&window, std::move(sending));
        return qobject_cast<FeedbackDialog *>(presenter->content());
    }
    // The presenter may be closed and still exist, or be deleted already, when QPointer turns
    // null; both count as closed.
    bool closed() const { return !presenter || presenter->isClosed(); }

    QWidget window;
    QPointer<::tav::ui::BlurredDialog> presenter;
    QList<std::pair<bool, QString>> posts;
    std::function<void(bool)> answer;
};

TEST_F(DialogFixture, BlanksKeepSendOffAndTheTextHasTheKeys)
{
    FeedbackDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(QApplication::focusWidget(), dialog->input());
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
    // Three blanks and a line break: the field is no longer empty but still holds nothing worth
    // sending.
    QTest::keyClicks(dialog->input(), QStringLiteral("   "));
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(posts.isEmpty());
    QTest::keyClicks(dialog->input(), QStringLiteral("Love the canvas"));
    EXPECT_TRUE(dialog->sendButton()->isEnabled());
    EXPECT_EQ(dialog->sendButton()->label(), QStringLiteral("Send it"));
    // Tab leaves the text for the toggle instead of typing a tab.
    QTest::keyClick(dialog->input(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->replyToggle());
    EXPECT_FALSE(dialog->text().contains(u'\t'));
    // Space on the toggle flips the permission; Escape closes the dialog and keeps nothing.
    QTest::keyClick(dialog->replyToggle(), Qt::Key_Space);
    EXPECT_FALSE(dialog->replyAllowed());
    // The key goes to whichever control has the focus, here the toggle, so Escape must work from
    // there too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(closed());
    EXPECT_TRUE(posts.isEmpty());
}

TEST_F(DialogFixture, TheMessageStopsAtFourThousandCharacters)
{
    FeedbackDialog *dialog = openDialog();
    // One insertion with 50 characters too many, like a paste: the part that fits is kept instead
    // of the whole being refused.
    dialog->input()->insertPlainText(QString(kFeedbackMaxLength + 50, u'x'));
    EXPECT_EQ(dialog->text().size(), kFeedbackMaxLength);
    const int high = dialog->input()->height();
    dialog->input()->setPlainText(QStringLiteral("one line"));
    // Four lines high at least, six at most.
    EXPECT_LT(dialog->input()->height(), high);
    EXPECT_GT(dialog->input()->height(), 3 * dialog->input()->fontMetrics().lineSpacing());
}

TEST_F(DialogFixture, SendingWithoutTheNameAndAFailureThatKeepsTheText)
{
    FeedbackDialog *dialog = openDialog(QStringLiteral("ann@example.org"));
    EXPECT_EQ(dialog->replyText(), QStringLiteral("You may reply to me at ann@example.org"));
    QTest::mouseClick(dialog->replyToggle(), Qt::LeftButton);
    EXPECT_EQ(dialog->replyText(), QStringLiteral("Send without my name — no reply possible"));
    QTest::keyClicks(dialog->input(), QStringLiteral("  It crashes on paste "));
    QTest::keyClick(dialog->input(), Qt::Key_Return);
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    ASSERT_EQ(posts.size(), 1);
    // The post carries the text without its outer blanks and the line break from Return; false is
    // the withdrawn permission to reply.
    EXPECT_EQ(posts.first(), std::make_pair(false, QStringLiteral("It crashes on paste")));
    EXPECT_EQ(dialog->status(), FeedbackStatus::schickt);
    EXPECT_EQ(dialog->sendButton()->label(), QStringLiteral("Sending…"));
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
    // A second tap while sending posts nothing.
    dialog->send();
    // send() was called directly, as a disabled button swallows clicks, so the guard against a
    // second post has to sit in send itself.
    EXPECT_EQ(posts.size(), 1);

    answer(false);
    EXPECT_EQ(dialog->status(), FeedbackStatus::schiefgegangen);
    EXPECT_TRUE(dialog->errorLine()->isVisible());
    // Trimming touched only the posted copy; the field keeps its blanks and the line break.
    EXPECT_EQ(dialog->text(), QStringLiteral("  It crashes on paste \n"));
    EXPECT_FALSE(dialog->replyAllowed());
    EXPECT_TRUE(dialog->sendButton()->isEnabled());
    EXPECT_EQ(dialog->sendButton()->label(), QStringLiteral("Send it"));

    // Again, and this time it arrives: the thanks show, then the dialog closes itself.
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    ASSERT_EQ(posts.size(), 2);
    answer(true);
    EXPECT_EQ(dialog->status(), FeedbackStatus::durch);
    EXPECT_FALSE(dialog->input()->isVisible());
    // Even with a delay of 0 the closing need not happen inside answer, so it is awaited.
    EXPECT_TRUE(waitUntil([&] { return closed(); }));
}

TEST_F(DialogFixture, ADialogClosedWhileSendingOnlyHearsNothing)
{
    FeedbackDialog *dialog = openDialog();
    EXPECT_EQ(dialog->replyText(), QStringLiteral("You may reply to me"));
    QTest::keyClicks(dialog->input(), QStringLiteral("hi"));
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->notNowButton(), Qt::LeftButton);
    EXPECT_TRUE(closed());
    // Runs pending deleteLater calls, so whatever the closing queued for deletion is gone before
    // the answer arrives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(answer);
    // Both outcomes reach the callback after the closing. No expectation follows: getting through
    // the calls is the test.
    answer(true);
    answer(false);
}

} // namespace
} // namespace tav::update::ui
