// Gallery pages of the updater and the feedback views: the update-required screen, the expiry
// and update banners, the update card in its two forms, the feedback prompt, and the feedback
// dialog while writing, sending, after a failure and once sent.

#include "base/clock.h"
#include "gallery.h"
#include "services/sync/client/http_transport.h"
#include "services/update/ui/expiry_banner.h"
#include "services/update/ui/feedback_dialog.h"
#include "services/update/ui/feedback_prompt.h"
#include "services/update/ui/update_banner.h"
#include "services/update/ui/update_card.h"
#include "services/update/ui/update_required_screen.h"
#include "services/update/update_controller.h"
#include "store/value.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/theme/typography.h"
#include "ui/theme/view_context.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <map>

using namespace tav;
using namespace tav::update;
using namespace tav::update::ui;

namespace {

// It has no trailing slash because offer() appends paths that start with one, so "/downloads.php"
// joins with a single slash.
const QString kSite = QStringLiteral("https://tavrino.app");

UpdateOffer offer()
{
    // The last field stays empty here, so each page that shows an offer shows one without that
    // optional value.
    return {QStringLiteral("1.5.0"), kSite + QStringLiteral("/downloads.php"),
        kSite + QStringLiteral("/changelog.php"), std::nullopt};
}

// The page area of the shell with something on it; its corner cards sit 20 from its right and
// bottom edges, as the shell places them.
class PageArea : public QWidget
{
public:
    // The filter has to be installed before the card is shown, because the card's own Show and
    // LayoutRequest events are what lead back to place(). The call to place() at the end skips a
    // card that is still hidden, as a child is right after setParent(), so the first real
    // placement comes with Show.
    void addCornerCard(QWidget *card)
    {
        card->setParent(this);
        card->installEventFilter(this);
        m_cards.append(card);
        place();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ::tav::ui::AppTheme theme = ::tav::ui::appThemeOf(this);
        QPainter painter(this);
        painter.fillRect(rect(), theme.palette.page);
        painter.setPen(theme.palette.textMuted);
        painter.setFont(::tav::ui::headingFont(16, 700));
        for (int i = 0; i < 4; ++i) {
            // The columns start at 24, 254, 484 and 714 and are 210 wide, which leaves gaps of 20.
            // The last one ends at 924: inside the 960 wide pages, but cut off at the right edge
            // of the 860 wide feedback pages.
            const QRect column(24 + i * 230, 24, 210, height() - 48);
            painter.fillRect(column, theme.palette.panel);
            painter.drawText(column.adjusted(14, 12, 0, 0), QStringLiteral("Column %1").arg(i + 1));
        }
    }
    void resizeEvent(QResizeEvent *) override { place(); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A card shows once it is placed; it is put into its corner then.
        if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
            place();
        // The event is passed on rather than swallowed, since the card still has to handle its own
        // show and layout.
        return QWidget::eventFilter(watched, event);
    }

private:
    void place()
    {
        // Every visible card goes to the same corner at its preferred size: on a 960 by 420 page,
        // a card of 300 by 100 lands at (640, 300). With several cards, raise() in list order
        // leaves the one added last on top.
        for (QWidget *card : std::as_const(m_cards)) {
            if (card->isHidden())
                continue;
            const QSize size = card->sizeHint();
            card->setGeometry(width() - 20 - size.width(), height() - 20 - size.height(),
                size.width(), size.height());
            card->raise();
        }
    }

    // The list does not own the cards; addCornerCard() makes them children of the page, which
    // deletes them.
    QList<QWidget *> m_cards;
};

// A controller that shows the phase and never checks: it lives as long as the page.
UpdateController *controllerFor(QWidget *page, UpdatePhase::Kind kind)
{
    auto *controller = new UpdateController(UpdateSettings {}, sync::makeNetworkTransport(), page);
    UpdatePhase phase;
    phase.kind = kind;
    // Only the ready phase carries an offer and a prepared package; scheduled and idle are set
    // with their kind alone.
    if (kind == UpdatePhase::Kind::ready) {
        phase.offer = offer();
        phase.prepared = PreparedUpdate {};
    }
    // The state is put in directly, so no check or download has to run before a page can show the
    // phase.
    controller->set(UpdateState {phase, VersionLockStatus::ok()});
    return controller;
}

QWidget *cardPage(UpdatePhase::Kind kind)
{
    auto *page = new PageArea;
    page->resize(960, 420);
    // controllerFor() returns with the phase already set, so the card is constructed on a
    // controller in its final state. The page owns both: the controller through its parent, the
    // card through addCornerCard().
    page->addCornerCard(new UpdateCard(*controllerFor(page, kind)));
    return page;
}

// A window behind the dialog, with the feedback dialog open over it.
QWidget *feedbackPage(const std::function<void(FeedbackSending &)> &prepare,
    const std::function<void(FeedbackDialog &)> &drive)
{
    auto *window = new PageArea;
    window->resize(860, 560);
    window->show();
    FeedbackSending sending;
    sending.accountEmail = QStringLiteral("ann@example.com");
    // One day, 86,400,000 ms, which still fits a 32-bit int. It keeps the sent dialog from closing
    // itself while its page is on show.
    sending.closeAfterSentMs = 24 * 3600 * 1000;
    // This default never calls its callback, so a send that is started stays unfinished. The
    // sending page relies on that; the failed and sent pages replace it.
    sending.send = [](bool, const QString &, std::function<void(bool)>) {};
    // It runs after the defaults, so a page can override any of them, and before the move below,
    // after which changes to sending would no longer reach the dialog.
    if (prepare)
        prepare(sending);
    ::tav::ui::BlurredDialog *dialog = openFeedbackDialog(window, std::move(sending));
    // The dialog is driven once it is open, through its content widget. If the content is of
    // another type, the cast gives null and the page shows the dialog untouched.
    if (auto *content = qobject_cast<FeedbackDialog *>(dialog->content()); content && drive)
        drive(*content);
    return window;
}

const QString kMessage = QStringLiteral(
    "The week planner is lovely. I'd like to drag an event across two weeks in the month view.");

} // namespace

GALLERY_PAGE(update_required, 900, 700)
{
    return new UpdateRequiredScreen(
        QStringLiteral("2.0.0"), QStringLiteral("/home/ann/.tavrino_data"), kSite);
}

GALLERY_PAGE(expiry_banner, 960, 200)
{
    // 1 day (emphasised) above 8 days (plain), over the page.
    auto *page = new PageArea;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(new ExpiryBanner(1, kSite));
    column->addWidget(new ExpiryBanner(8, kSite));
    // The stretch takes the height that is left, so the banners stay at the top instead of being
    // spread over the page.
    column->addStretch(1);
    return page;
}

GALLERY_PAGE(update_banner, 960, 120)
{
    // The ordinary offer above the one after a downloaded package was refused.
    auto *page = new PageArea;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(new UpdateBanner(offer(), [] {}));
    column->addWidget(new UpdateBanner(
        offer(), [] {}, nullptr, true));
    column->addStretch(1);
    return page;
}

GALLERY_PAGE(update_card_ready, 960, 420)
{
    return cardPage(UpdatePhase::Kind::ready);
}

GALLERY_PAGE(update_card_scheduled, 960, 420)
{
    return cardPage(UpdatePhase::Kind::scheduled);
}

GALLERY_PAGE(feedback_prompt, 960, 420)
{
    auto *page = new PageArea;
    page->resize(960, 420);
    // A profile that first considered the prompt a week ago.
    auto *values = new std::map<QString, store::Value> {{QLatin1String(kFeedbackSinceKey),
        store::Value(systemClock().now().addMicroseconds(-7 * 86'400'000'000LL).toIsoString())}};
    QObject::connect(page, &QObject::destroyed, [values] { delete values; });
    UiStateAccess access {[] { return true; },
        [values](const QString &key) {
            // Looking up with find() keeps a read from adding the key, as operator[] would; an
            // absent key reads as a default Value.
            const auto it = values->find(key);
            return it == values->end() ? store::Value() : it->second;
        },
        [values](const QString &key, const store::Value &value) { (*values)[key] = value; }};
    page->addCornerCard(new FeedbackPrompt(
        *controllerFor(page, UpdatePhase::Kind::idle), access, systemClock(), {}));
    return page;
}

GALLERY_PAGE(feedback_dialog_writing, 860, 560)
{
    return feedbackPage({}, [](FeedbackDialog &dialog) { dialog.input()->setPlainText(kMessage); });
}

GALLERY_PAGE(feedback_dialog_sending, 860, 560)
{
    return feedbackPage({}, [](FeedbackDialog &dialog) {
        dialog.input()->setPlainText(kMessage);
        dialog.toggleReply();
        // With the default send no answer arrives, so the dialog stays in the state it takes on
        // right after this call.
        dialog.send();
    });
}

GALLERY_PAGE(feedback_dialog_failed, 860, 560)
{
    return feedbackPage(
        [](FeedbackSending &sending) {
            // Unlike the other feedback pages, this one has no account address, so it also shows
            // the dialog without one.
            sending.accountEmail.reset();
            // The callback runs inside dialog.send(), so the failure has already been reported
            // when the page is returned.
            sending.send
                = [](bool, const QString &, std::function<void(bool)> done) { done(false); };
        },
        [](FeedbackDialog &dialog) {
            dialog.input()->setPlainText(kMessage);
            dialog.send();
        });
}

GALLERY_PAGE(feedback_dialog_sent, 860, 560)
{
    return feedbackPage(
        [](FeedbackSending &sending) {
            // Success is reported at once, inside dialog.send(); the long closing delay from
            // feedbackPage() then keeps the result visible.
            sending.send
                = [](bool, const QString &, std::function<void(bool)> done) { done(true); };
        },
        [](FeedbackDialog &dialog) {
            dialog.input()->setPlainText(kMessage);
            dialog.send();
        });
}
