/*
 * Opens a notice when one of two notifiers takes on a value to report. Each slot reads the value,
 * sets the notifier back and then opens the matching dialog, so the listener consumes the signal
 * and other readers cannot count on it staying set.
 */
#include "accounts/ui/session/session_notice_listener.h"

#include "accounts/ui/session/session_notice_dialogs.h"
#include "ui/dialogs/blurred_dialog.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tav::accounts::ui {

namespace {

// The arguments are copied into the builder, so it does not depend on the slot's local variables.
template <typename Notice, typename... Args> void openNotice(QWidget *context, Args... args)
{
    tav::ui::showBlurredDialog(
        context,
        [args...](tav::ui::BlurredDialog &dialog) {
            // A guarded pointer: a press of the button after the presenter is gone does nothing.
            QPointer<tav::ui::BlurredDialog> presenter(&dialog);
            return new Notice(
                args...,
                [presenter] {
                    if (presenter)
                        presenter->close();
                },
                &dialog);
        },
        {}, false);
}

} // namespace

SessionNoticeListener::SessionNoticeListener(QWidget *child,
    Notifier<std::optional<QString>> &removedSpaceName, Notifier<bool> &sessionRejected,
    QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_removedSpaceName(removedSpaceName)
    , m_sessionRejected(sessionRejected)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    // Values set before now are not reported; only changes from here on open notices.
    connect(&m_removedSpaceName, &NotifierBase::changed, this, &SessionNoticeListener::onRemoved);
    connect(&m_sessionRejected, &NotifierBase::changed, this, &SessionNoticeListener::onRejected);
}

void SessionNoticeListener::onRemoved()
{
    const std::optional<QString> name = m_removedSpaceName.value();
    if (!name)
        return;
    // The name was copied above, so it survives this reset. Should the reset itself report a
    // change, the slot runs again, finds no name and returns.
    m_removedSpaceName.set(std::nullopt);
    openNotice<RemovedFromSpaceDialog>(this, *name);
}

void SessionNoticeListener::onRejected()
{
    if (!m_sessionRejected.value())
        return;
    m_sessionRejected.set(false);
    openNotice<SessionEndedDialog>(this);
}

} // namespace tav::accounts::ui
