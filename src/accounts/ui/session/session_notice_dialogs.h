#pragma once

#include "ui/dialogs/dialog_card.h"

#include <functional>

namespace tav::ui {
class TextActionButton;
class TextBlock;
} // namespace tav::ui

namespace tav::accounts::ui {

class RemovedSpaceBadge;

// The notice that the server ended the session: syncing pauses, nothing on the computer changes.
class SessionEndedDialog : public tav::ui::DialogCard
{
    Q_OBJECT
public:
    explicit SessionEndedDialog(std::function<void()> close, QWidget *parent = nullptr);

    tav::ui::TextActionButton *button() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    tav::ui::TextActionButton *m_button;
};

// The notice that the owner removed the user from a team space, whose files have gone from
// this computer. The space name is shown as it is, as plain text.
class RemovedFromSpaceDialog : public tav::ui::DialogCard
{
    Q_OBJECT
public:
    RemovedFromSpaceDialog(
        const QString &spaceName, std::function<void()> close, QWidget *parent = nullptr);

    RemovedSpaceBadge *badge() const { return m_badge; }
    tav::ui::TextBlock *text() const { return m_text; }
    tav::ui::TextActionButton *button() const { return m_button; }

private:
    RemovedSpaceBadge *m_badge;
    tav::ui::TextBlock *m_text;
    tav::ui::TextActionButton *m_button;
};

} // namespace tav::accounts::ui
