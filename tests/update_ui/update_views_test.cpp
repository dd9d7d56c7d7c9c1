/*
 * Checks which update notices appear for a version lock and an update phase, and what their
 * buttons do. Plain rule functions map the two values to a banner and a card, and a table covers
 * them without widgets. The widget tests push whole states into a controller with a fake
 * transport; the banner slot and the card follow it, and a click on their dismiss button travels
 * back through it to the stored version and the phase. The last test drives the screen for a
 * version too old to run, which needs no controller.
 */
#include "../sync/fake_transport.h"
#include "services/update/ui/data_safe_notice.h"
#include "services/update/ui/expiry_banner.h"
#include "services/update/ui/update_banner.h"
#include "services/update/ui/update_banner_slot.h"
#include "services/update/ui/update_button.h"
#include "services/update/ui/update_card.h"
#include "services/update/ui/update_required_screen.h"
#include "services/update/ui/update_view_rules.h"
#include "services/update/update_controller.h"
#include "ui/buttons/text_action_button.h"
#include "ui/text/external_links.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace tav::update::ui {
namespace {

// The default, 1.3, is the version that the expected banner texts and the dismissed values name.
UpdateOffer offer(const QString &version = QStringLiteral("1.3"))
{
    return {version, QStringLiteral("https://tavrino.app/get"),
        QStringLiteral("https://tavrino.app/notes"), std::nullopt};
}

// A scheduled phase gets neither offer nor prepared update, so the views must show it without a
// version to name.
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

TEST(UpdateViewRules, TheBannerSlotAndTheCardFollowLockAndPhase)
{
    using Kind = UpdatePhase::Kind;
    struct Case
    {
        VersionLockStatus lock;
        Kind phase;
        BannerKind banner;
        CardForm card;
    };
    const Case cases[] = {
        {VersionLockStatus::ok(), Kind::idle, BannerKind::none, CardForm::none},
        {VersionLockStatus::ok(), Kind::manual, BannerKind::update, CardForm::none},
        // A warning beats a manual offer.
        {VersionLockStatus::warning(3), Kind::manual, BannerKind::expiry, CardForm::none},
        // Downloading shows nothing anywhere.
        {VersionLockStatus::ok(), Kind::downloading, BannerKind::none, CardForm::none},
        {VersionLockStatus::ok(), Kind::ready, BannerKind::none, CardForm::ready},
        // A prepared update's card shows beside the expiry banner.
        {VersionLockStatus::warning(3), Kind::ready, BannerKind::expiry, CardForm::ready},
        {VersionLockStatus::ok(), Kind::scheduled, BannerKind::none, CardForm::scheduled},
    };
    for (const Case &c : cases) {
        // On failure the phase kind is printed; manual and ready have two rows each, one per lock,
        // so the number may mean either.
        EXPECT_EQ(bannerFor(c.lock, phaseOf(c.phase)), c.banner) << int(c.phase);
        // The card rule takes the phase alone, which is why both ready rows expect the same card
        // whatever the lock.
        EXPECT_EQ(cardFor(phaseOf(c.phase)), c.card) << int(c.phase);
    }
}

TEST(UpdateViewRules, ExpiryTextsAndEmphasis)
{
    EXPECT_EQ(expiryText(1),
        QStringLiteral(
            "This version of Tavrino stops working in 1 day. Update now to keep using it."));
    EXPECT_EQ(expiryText(2),
        QStringLiteral(
            "This version of Tavrino stops working in 2 days. Update now to keep using it."));
    // Seven days is the last value to be stressed; from 8 on the text stays plain.
    EXPECT_TRUE(expiryEmphasised(7));
    EXPECT_FALSE(expiryEmphasised(8));
    EXPECT_EQ(updateRequiredText(QStringLiteral("2.0")),
        QStringLiteral("This version is too old to keep running. The new one is a quick download "
                       "away — 2.0 or newer."));
}

struct ControllerFixture : ::testing::Test
{
    ControllerFixture()
    {
        UpdateSettings settings;
        // Records what the controller wants stored. The settings must be filled before the
        // controller is built from them, so it is made in the constructor's body.
        settings.storeDismissed = [this](const QString &version) { dismissed = version; };
        controller = std::make_unique<UpdateController>(
            settings, std::make_shared<sync::testing::FakeTransport>());
    }
    void show(const VersionLockStatus &lock, const UpdatePhase &phase)
    {
        controller->set(UpdateState {phase, lock});
    }

    std::unique_ptr<UpdateController> controller;
    std::optional<QString> dismissed;
};

TEST_F(ControllerFixture, TheSlotShowsOneBannerAndNotNowDismissesTheVersion)
{
    // Shown inside a window, as the shell shows it.
    QWidget window;
    // The window owns the slot and goes at the end of the test body, before the fixture's
    // controller does.
    auto &slot = *new UpdateBannerSlot(*controller, QStringLiteral("https://tavrino.app"), &window);
    window.resize(900, 40);
    window.show();
    EXPECT_FALSE(slot.isVisible());
    show(VersionLockStatus::warning(8, QStringLiteral("2.0")), phaseOf(UpdatePhase::Kind::manual));
    // This checked cast is what makes the static_cast in the next line valid.
    ASSERT_TRUE(qobject_cast<ExpiryBanner *>(slot.banner()));
    EXPECT_EQ(static_cast<ExpiryBanner *>(slot.banner())->daysLeft(), 8);

    show(VersionLockStatus::ok(), phaseOf(UpdatePhase::Kind::manual));
    // The slot is asked anew after the state change, since the expiry banner has given way to a
    // different widget.
    auto *banner = qobject_cast<UpdateBanner *>(slot.banner());
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->text(), QStringLiteral("A new version of Tavrino is out — 1.3."));
    auto *notNow = banner->findChild<UpdateButton *>(QStringLiteral("notNow"));
    ASSERT_TRUE(notNow);
    QTest::mouseClick(notNow, Qt::LeftButton);
    // One click runs the whole chain: version stored, phase back to idle, slot empty and hidden.
    // The banner pointer is not used again, as the slot has let go of it.
    EXPECT_EQ(dismissed, QStringLiteral("1.3"));
    EXPECT_EQ(controller->value().phase.kind, UpdatePhase::Kind::idle);
    EXPECT_EQ(slot.banner(), nullptr);
    EXPECT_FALSE(slot.isVisible());

    show(VersionLockStatus::ok(), phaseOf(UpdatePhase::Kind::downloading));
    EXPECT_EQ(slot.banner(), nullptr);
}

// After a downloaded package was refused the banner says that it could not be verified and was
// not installed, instead of offering the version as if nothing had happened.
TEST_F(ControllerFixture, ARefusedDownloadSaysSo)
{
    QWidget window;
    auto &slot = *new UpdateBannerSlot(*controller, QStringLiteral("https://tavrino.app"), &window);
    window.resize(900, 40);
    window.show();
    // The order false, true, false tests both directions. The kind stays manual throughout, so the
    // slot has to notice the refused flag by itself.
    const struct
    {
        bool refused;
        const char *text;
    } rows[] {
        {false, "A new version of Tavrino is out — 1.3."},
        {true, "The download of Tavrino 1.3 could not be verified and was not installed."},
        {false, "A new version of Tavrino is out — 1.3."},
    };
    for (const auto &row : rows) {
        UpdatePhase phase = phaseOf(UpdatePhase::Kind::manual);
        phase.refused = row.refused;
        show(VersionLockStatus::ok(), phase);
        auto *banner = qobject_cast<UpdateBanner *>(slot.banner());
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->text(), QString::fromUtf8(row.text));
        EXPECT_TRUE(banner->findChild<UpdateButton *>(QStringLiteral("getIt")));
    }
}

TEST_F(ControllerFixture, TheCardOffersAPreparedUpdateAndThenWaitsForTheQuit)
{
    QWidget window;
    auto &card = *new UpdateCard(*controller, &window);
    window.show();
    EXPECT_FALSE(card.isVisible());
    show(VersionLockStatus::ok(), phaseOf(UpdatePhase::Kind::downloading));
    EXPECT_FALSE(card.isVisible());
    show(VersionLockStatus::ok(), phaseOf(UpdatePhase::Kind::ready));
    EXPECT_TRUE(card.isVisible());
    EXPECT_TRUE(card.findChild<UpdateButton *>(QStringLiteral("installNow")));
    // Nothing reaches past the card's padding, and the text has the height its lines need.
    card.resize(card.sizeHint());
    // Lets pending layout work finish, because the geometry is read next.
    QCoreApplication::processEvents();
    // Direct children only: geometry() is relative to the parent, so deeper widgets would be
    // measured from another origin.
    for (QWidget *child : card.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            // Takes 15 pixels off the left and right: a card 300 wide allows its children x from
            // 15 to 284. Vertically the full height counts.
            EXPECT_TRUE(card.rect().adjusted(15, 0, -15, 0).contains(child->geometry()))
                << child->objectName().toStdString();
        }
    }
    auto *text = card.findChild<QLabel *>(QStringLiteral("text"));
    ASSERT_TRUE(text);
    // heightForWidth is the height the wrapped text needs at this width; a lower label would cut
    // lines off.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    auto *notNow = card.findChild<UpdateButton *>(QStringLiteral("notNow"));
    ASSERT_TRUE(notNow);
    QTest::mouseClick(notNow, Qt::LeftButton);
    EXPECT_EQ(dismissed, QStringLiteral("1.3"));
    EXPECT_FALSE(card.isVisible());
    // Having dismissed 1.3 does not keep the scheduled form away.
    show(VersionLockStatus::ok(), phaseOf(UpdatePhase::Kind::scheduled));
    EXPECT_TRUE(card.isVisible());
    // A widget removed with deleteLater can be found until that event runs, so it is forced before
    // looking for the old button.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(card.findChild<UpdateButton *>(QStringLiteral("installNow")));
}

TEST(UpdateRequired, NamesTheMinimumAndCopiesTheDataPath)
{
    UpdateRequiredScreen screen(QStringLiteral("2.0"), QStringLiteral("/home/ann/.tavrino_data"),
        QStringLiteral("https://tavrino.app"));
    screen.resize(900, 700);
    screen.show();
    EXPECT_TRUE(screen.message().contains(QStringLiteral("2.0 or newer.")));
    DataSafeNotice *notice = screen.notice();
    EXPECT_EQ(notice->rowText(), QStringLiteral("/home/ann/.tavrino_data"));
    // mouseClick aims at the middle by default, but the path row lies near the bottom: in a notice
    // 100 high this hits y 75.
    QTest::mouseClick(notice, Qt::LeftButton, {}, QPoint(40, notice->height() - 25));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/home/ann/.tavrino_data"));
    EXPECT_EQ(notice->rowText(), QStringLiteral("Path copied"));
    // A second click copies again; the row keeps saying so.
    QGuiApplication::clipboard()->setText(QStringLiteral("other"));
    // The clipboard holds other text by now, so finding the path there again proves that this
    // click copied it.
    QTest::mouseClick(notice, Qt::LeftButton, {}, QPoint(40, notice->height() - 25));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/home/ann/.tavrino_data"));
    EXPECT_EQ(notice->rowText(), QStringLiteral("Path copied"));

    // Collects the addresses instead of opening a browser. The opener refers to this local list,
    // so it is reset before the test ends.
    QStringList opened;
    ::tav::ui::setUrlOpenerForTesting([&](const QUrl &url) {
        opened.append(url.toString());
        return true;
    });
    for (auto *button : screen.findChildren<::tav::ui::TextActionButton *>())
        QTest::mouseClick(button, Qt::LeftButton);
    ::tav::ui::setUrlOpenerForTesting({});
    // Both pages are built on the base address given to the screen; the order is that of the child
    // buttons, downloads first.
    EXPECT_EQ(opened,
        (QStringList {QStringLiteral("https://tavrino.app/downloads.php"),
            QStringLiteral("https://tavrino.app/changelog.php")}));
}

} // namespace
} // namespace tav::update::ui
