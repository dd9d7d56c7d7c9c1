#pragma once

#include <QWidget>

#include <functional>

namespace tav::ui {

// The common ground of the kit's buttons: hover tracking and a tap (press and release inside)
// that calls the callback. Subclasses paint and react to hoverChanged/pressChanged. A button
// reached with Tab looks hovered while it has the keyboard and carries an accent ring over its
// own picture (unlike any selected or active look), so that one can see where Enter and Space
// will go.
class TapTarget : public QWidget
{
    Q_OBJECT
public:
    explicit TapTarget(std::function<void()> onTap, QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    // Whether it holds the keyboard after Tab or Backtab (and shows the focus ring).
    bool hasKeyboardFocus() const { return m_keyboardFocus && hasFocus(); }

protected:
    // Whether a tap calls the callback and the pointer hovers at all.
    virtual bool acceptsTaps() const { return true; }
    virtual void hoverChanged() { update(); }
    virtual void pressChanged() { update(); }

    bool event(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setHovered(bool hovered);
    void setPressed(bool pressed);

    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_keyboardFocus = false;
};

} // namespace tav::ui
