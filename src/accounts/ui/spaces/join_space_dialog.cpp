/*
 * A dialog that joins a team space by link, with the join, the connection offer and the closing
 * passed in as callbacks. submit goes straight to startJoin when the sync state has a token;
 * otherwise it calls the offer first and joins only if that reports true. m_offering and m_busy
 * keep a second submit from starting during either step. Both steps may finish after the dialog is
 * gone, so their callbacks hold guarded pointers.
 */
#include "accounts/ui/spaces/join_space_dialog.h"

#include "accounts/space_joining.h"
#include "accounts/ui/account/connect_server_dialog.h"
#include "services/sync/sync_controller.h"
#include "ui/buttons/text_link_button.h"
#include "ui/dialogs/blurred_dialog.h"
#include "ui/dialogs/dialog_main_button.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/dialog_text_field.h"
#include "ui/text/text_block.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tav::accounts::ui {

JoinSpaceDialog::JoinSpaceDialog(const Notifier<sync::SyncState> &syncState, Join join,
    OfferConnection offer, Close close, QWidget *parent)
    : tav::ui::DialogCard(420, 24, parent)
    , m_syncState(syncState)
    , m_join(std::move(join))
    , m_offer(std::move(offer))
    , m_close(std::move(close))
{
    QVBoxLayout *layout = column();
    layout->addWidget(tav::ui::dialogTitle(QStringLiteral("Join a team space")));
    layout->addSpacing(6);
    m_text = tav::ui::dialogExplanation(explanationFor(syncState.value()));
    layout->addWidget(m_text);
    // The state can change while the dialog is open, for example once a token arrives, and the
    // other text may need a different height.
    connect(&syncState, &NotifierBase::changed, this, [this] {
        m_text->setText(explanationFor(m_syncState.value()));
        updateGeometry();
    });
    layout->addSpacing(16);
    m_link = new tav::ui::DialogTextField(kLinkHint, true, [this] { submit(); });
    m_link->setObjectName(QStringLiteral("inviteLinkField"));
    layout->addWidget(m_link);
    layout->addSpacing(12);
    m_error = tav::ui::dialogErrorText();
    layout->addWidget(m_error);
    layout->addSpacing(8);
    m_cancel = tav::ui::dialogCancelButton([this] { cancel(); });
    m_main = new tav::ui::DialogMainButton(QStringLiteral("Join"), false, [this] { submit(); });
    tav::ui::addDialogButtons(layout, m_cancel, m_main);
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the card lands in the link field.
    setFocusProxy(m_link);
}

QString JoinSpaceDialog::explanationFor(const sync::SyncState &state)
{
    if (!state.token)
        return QStringLiteral("Paste the link. If there is no server connection yet, Tavrino "
                              "will tell you after you press Join.");
    return QStringLiteral("Paste the invite link you were sent.");
}

tav::ui::BlurredDialog *JoinSpaceDialog::open(
    QWidget *context, sync::SyncController &sync, model::Stores &stores, AuthActions &auth)
{
    return tav::ui::showBlurredDialog(
        context, [&sync, &stores, &auth, context](tav::ui::BlurredDialog &dialog) {
            // Guarded because the callbacks can run after the dialog or the context widget is
            // destroyed. sync, stores and auth are captured by plain reference and must outlive
            // the dialog.
            QPointer<tav::ui::BlurredDialog> presenter(&dialog);
            QPointer<QWidget> where(context);
            return new JoinSpaceDialog(
                sync.state(),
                [&sync, &stores](const QString &link, Done done) {
                    joinSpaceByLink(sync, stores, link, std::move(done));
                },
                [&auth, where](std::function<void(bool)> done) {
                    // Still answers when the context is gone, so that submit's callback can clear
                    // m_offering.
                    if (!where)
                        return done(false);
                    ConnectServerDialog::open(where, auth, std::move(done));
                },
                [presenter] {
                    if (presenter)
                        presenter->close();
                });
        });
}

void JoinSpaceDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_main->setBusy(busy);
    m_link->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_cancel->setHandler(busy ? std::function<void()>() : [this] { cancel(); });
    // Disabling the field took the keyboard from it, so it is handed back for another try.
    if (!busy)
        m_link->setFocus(Qt::OtherFocusReason);
}

void JoinSpaceDialog::showError(const QString &text)
{
    m_error->setText(text);
    m_error->show();
    updateGeometry();
}

void JoinSpaceDialog::cancel()
{
    // A running join cannot be cancelled from here.
    if (!m_busy && m_close)
        m_close();
}

void JoinSpaceDialog::submit()
{
    if (m_busy || m_offering)
        return;
    // Without an offer callback the join starts even when there is no token.
    if (!m_syncState.value().token && m_offer) {
        // Connect first; a refused or dismissed offer leaves the dialog as it was.
        m_offering = true;
        QPointer<JoinSpaceDialog> self(this);
        m_offer([self](bool connected) {
            if (!self)
                return;
            // Cleared for either answer, so a refused offer can be made again.
            self->m_offering = false;
            if (connected)
                self->startJoin();
        });
        return;
    }
    startJoin();
}

void JoinSpaceDialog::startJoin()
{
    // Set before m_join is called, since the callback may run at once; set afterwards, it would
    // leave a failed dialog busy for good.
    setBusy(true);
    m_error->hide();
    QPointer<JoinSpaceDialog> self(this);
    m_join(m_link->text(), [self](std::optional<QString> failure) {
        if (!self)
            return;
        // No text means success: the dialog closes still busy, so it cannot be submitted again on
        // the way out.
        if (!failure) {
            if (self->m_close)
                self->m_close();
            return;
        }
        self->setBusy(false);
        self->showError(*failure);
    });
}

} // namespace tav::accounts::ui
