#pragma once

#include "base/notifier.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tav::accounts::ui {

// Wraps the shell's content and turns the two signals of synchronisation into notices: a
// refused session opens "Please sign in again", a removal from a team space opens "You were
// removed". Each signal is set back before its notice opens, so every new one opens a further
// notice above those already shown. Neither notice closes on a click beside it.
class SessionNoticeListener : public QWidget
{
    Q_OBJECT
public:
    SessionNoticeListener(QWidget *child, Notifier<std::optional<QString>> &removedSpaceName,
        Notifier<bool> &sessionRejected, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

private:
    void onRemoved();
    void onRejected();

    QWidget *m_child;
    Notifier<std::optional<QString>> &m_removedSpaceName;
    Notifier<bool> &m_sessionRejected;
};

} // namespace tav::accounts::ui
