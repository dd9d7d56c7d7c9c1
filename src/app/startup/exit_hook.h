#pragma once

// Every way of quitting (closing the window, the quit keys, installing an update now) goes
// through here: the window hides at once, the day's usage counts are sent (the request ends
// within 10 seconds, sent or not), and then the application quits.

#include <QObject>
#include <QPointer>

class QWidget;

namespace tav::update {
class UsageCounter;
}

namespace tav::app {

class ExitHook : public QObject
{
    Q_OBJECT
public:
    ExitHook(QWidget *window, update::UsageCounter *counter, QObject *parent = nullptr);

    void requestQuit();
    bool quitting() const { return m_quitting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    update::UsageCounter *m_counter;
    bool m_quitting = false;
};

} // namespace tav::app
