#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tav::app {

class AppState;

// Shown while the profile's data could not be opened: what happened, that nothing was deleted,
// and three ways out (try again, another account, set the profile aside), with the log's path.
class StartupFailureScreen : public QWidget
{
    Q_OBJECT
public:
    StartupFailureScreen(AppState &state, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    QList<QWidget *> actionButtons() const { return m_buttons; }
    // The box of the error text: the card colour with a border, the text at most eight lines
    // of its width (a long line wraps), cut with an ellipsis.
    static QWidget *makeErrorBox(const QString &error, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void runWhileBusy(const std::function<void(std::function<void()>)> &action);

    AppState &m_state;
    QWidget *m_content = nullptr;
    QList<QWidget *> m_buttons;
    bool m_busy = false;
};

} // namespace tav::app
