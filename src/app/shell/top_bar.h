#pragma once

#include "ui/buttons/tap_target.h"

#include <QWidget>

#include <functional>

namespace tav::ui {
class LogoMark;
}
namespace tav::settings {
class QuickSwitcher;
}

namespace tav::app {

class AppState;

// The "New" button of the top bar: an outlined box with the plus icon and, when there is room,
// the word "New". It takes no room while the user may not edit the current space.
class NewItemButton : public ui::TapTarget
{
    Q_OBJECT
public:
    NewItemButton(std::function<void()> onTap, QWidget *parent = nullptr);
    void setShowLabel(bool show);
    bool showsLabel() const { return m_showLabel; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_showLabel = true;
};

// The 52 px bar at the top of the shell: the logo (and wordmark on wide windows) at the left,
// the quick switcher's box and the "New" button in the middle.
class TopBar : public QWidget
{
    Q_OBJECT
public:
    // releaseFocus: where the keyboard goes when the quick switcher lets go of it.
    TopBar(AppState &state, QWidget *parent = nullptr, std::function<void()> releaseFocus = {});

    NewItemButton *newButton() const { return m_newButton; }
    QWidget *quickSwitcherBox() const;
    settings::QuickSwitcher *quickSwitcher() const { return m_switcher; }
    bool showsWordmark() const { return m_showWordmark; }
    QSize sizeHint() const override;

    // Opens the New menu under the button.
    void showNewItemMenu();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void onMenuChoice(const QString &value);

    AppState &m_state;
    ui::LogoMark *m_logo;
    settings::QuickSwitcher *m_switcher;
    NewItemButton *m_newButton;
    bool m_showWordmark = false;
};

} // namespace tav::app
