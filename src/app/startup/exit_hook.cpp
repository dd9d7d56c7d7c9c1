#include "app/startup/exit_hook.h"

#include "services/update/usage_counter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

namespace tav::app {

ExitHook::ExitHook(QWidget *window, update::UsageCounter *counter, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_counter(counter)
{
    if (!window)
        return;
    window->installEventFilter(this);
    // Ctrl+Q quits as closing the window does. (Named, not the platform's standard quit keys:
    // some platform themes have none.)
    auto *quitKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
    connect(quitKeys, &QShortcut::activated, this, &ExitHook::requestQuit);
}

bool ExitHook::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        event->ignore();
        requestQuit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ExitHook::requestQuit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    if (m_window)
        m_window->hide();
    const auto quit = [] { QCoreApplication::exit(0); };
    if (!m_counter) {
        QTimer::singleShot(0, qApp, quit);
        return;
    }
    // The upload ends within its own 10 seconds; the timer only guards against a reply that
    // never comes back at all.
    QTimer::singleShot(11'000, this, quit);
    m_counter->upload([quit] { QTimer::singleShot(0, qApp, quit); });
}

} // namespace tav::app
