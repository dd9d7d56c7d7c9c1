#pragma once

#include "services/update/feedback_rules.h"

#include <QWidget>

#include <functional>

namespace tav {
class Clock;
}

namespace tav::update {
class UpdateController;
}

namespace tav::update::ui {

// The card in the page area's lower right corner that asks once per profile, five days after it
// was first considered, how Tavrino is working out. It shows only while no update is offered or
// prepared (the update card uses the same corner). Either answer hides it for good; "Share your
// thoughts" then opens the feedback dialog.
class FeedbackPrompt : public QWidget
{
    Q_OBJECT
public:
    using OpenDialog = std::function<void(QWidget *context)>;

    FeedbackPrompt(const UpdateController &updates, UiStateAccess uiState, const Clock &clock,
        OpenDialog openDialog, QWidget *parent = nullptr);

    // Whether the profile is due to be asked (the refresh counter's last evaluation).
    bool asks() const { return m_asks; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void evaluate();
    void follow();
    void answer(bool write);

    const UpdateController &m_updates;
    UiStateAccess m_uiState;
    const Clock &m_clock;
    OpenDialog m_openDialog;
    int m_refresh = 0;
    int m_evaluated = -1;
    bool m_asks = false;
};

} // namespace tav::update::ui
