#pragma once

#include "base/notifier.h"
#include "services/sync/sync_state.h"
#include "ui/dialogs/dialog_card.h"

#include <functional>
#include <optional>

namespace tav::model {
class Stores;
}
namespace tav::sync {
class SyncController;
}
namespace tav::ui {
class BlurredDialog;
class DialogMainButton;
class DialogTextField;
class TextBlock;
class TextLinkButton;
} // namespace tav::ui

namespace tav::accounts::ui {

class AuthActions;

// "Join a team space": an invite link field, "Cancel" and "Join". Without a server connection
// it first offers to connect; while the join runs the field and both buttons are disabled
// ("Join" shows a ring); a failure shows its text in red and the dialog can be submitted again.
class JoinSpaceDialog : public tav::ui::DialogCard
{
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QString> failure)>;
    using Join = std::function<void(const QString &link, Done done)>;
    // Offers the connection to the server; done gets true only when it was made.
    using OfferConnection = std::function<void(std::function<void(bool)> done)>;
    using Close = std::function<void()>;

    static inline const QString kLinkHint = QStringLiteral("http://127.0.0.1:8790/join/k3x9p2qa");

    JoinSpaceDialog(const Notifier<sync::SyncState> &syncState, Join join, OfferConnection offer,
        Close close, QWidget *parent = nullptr);

    // Opens the dialog over the window of the context view: the join of the sync side, the
    // connection dialog of the account side. A click beside it closes it.
    static tav::ui::BlurredDialog *open(
        QWidget *context, sync::SyncController &sync, model::Stores &stores, AuthActions &auth);

    void submit();
    void cancel();

    bool isBusy() const { return m_busy; }
    tav::ui::DialogTextField *linkField() const { return m_link; }
    tav::ui::TextBlock *explanation() const { return m_text; }
    tav::ui::TextBlock *errorText() const { return m_error; }
    tav::ui::TextLinkButton *cancelButton() const { return m_cancel; }
    tav::ui::DialogMainButton *joinButton() const { return m_main; }

    // The line under the title: what to paste, and whether the server connection comes later.
    static QString explanationFor(const sync::SyncState &state);

private:
    void setBusy(bool busy);
    void showError(const QString &text);
    void startJoin();

    const Notifier<sync::SyncState> &m_syncState;
    Join m_join;
    OfferConnection m_offer;
    Close m_close;
    bool m_busy = false;
    bool m_offering = false;
    tav::ui::TextBlock *m_text;
    tav::ui::DialogTextField *m_link;
    tav::ui::TextBlock *m_error;
    tav::ui::TextLinkButton *m_cancel;
    tav::ui::DialogMainButton *m_main;
};

} // namespace tav::accounts::ui
